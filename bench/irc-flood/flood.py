"""Flood benchmark: N channel lines in one burst, then PING :bench; time until PONG, parlavo (hidden, shown) next to
irssi, WeeChat, HexChat and the floor (a C++ reader that only splits lines), and, with --before, another build of
parlavo in the same run. Then each client's memory after joining (resident, proportional, unique) and parlavo's
resident memory by group of mappings.

usage: flood.py BINARY [--floor FLOOR_BINARY] [--before OTHER_BINARY] [--runs R] [--lines N,N,...]
                [--text ascii,japanese] [--peers irssi,weechat,hexchat] [--mappings]
"""
import argparse
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from floodlib import (Desktop, FakeIrcServer, HexchatClient, IrssiClient, ParlavoClient, flood_lines,  # noqa: E402
                      in_namespace, median, memory_kib)
from peers import FloorClient, WeechatClient  # noqa: E402
from procmem import grouped_kib, mappings_kib, rollup_kib, thread_names  # noqa: E402


SETTLE_S = 3


class Figures:
    """What one client gave over all its runs: memory after joining, and after each flood."""

    def __init__(self):
        self.joined, self.mappings, self.threads, self.threads_later = [], {}, 0, None
        self.rss, self.peak = 0, 0


def measure(client, figures, lines, runs):
    """Median seconds over fresh clients; the memory figures go into figures."""
    times = []
    for _ in range(runs):
        pid = client.start()
        try:
            figures.joined.append(rollup_kib(pid))
            for name, kib in mappings_kib(pid).items():
                figures.mappings.setdefault(name, []).append(kib)
            times.append(client.server.flood(lines))
            now, high = memory_kib(pid)
            figures.rss, figures.peak = max(figures.rss, now), max(figures.peak, high)
            figures.threads = max(figures.threads, len(thread_names(pid)))
            if isinstance(client, ParlavoClient):
                # Worker threads that a flood started should not stay for good.
                time.sleep(SETTLE_S)
                figures.threads_later = max(figures.threads_later or 0, len(thread_names(pid)))
        finally:
            client.stop()
    return median(times)


def mib(kib):
    return f"{kib / 1024:.1f}"


def print_memory(clients, figures, show_mappings):
    print("\nmemory after joining, before any flood (median over runs, MiB), and after the floods "
          f"(largest resident / peak resident, MiB; most threads at once and {SETTLE_S} s on)")
    print(f"{'client':<16} {'RSS':>6} {'PSS':>6} {'USS':>6}   {'after':>13} {'threads':>7} {'later':>5}")
    for name, _ in clients:
        f = figures[name]
        rss, pss, uss = (median([j[k] for j in f.joined]) for k in ("rss", "pss", "uss"))
        print(f"{name:<16} {mib(rss):>6} {mib(pss):>6} {mib(uss):>6}   {mib(f.rss) + '/' + mib(f.peak):>13} "
              f"{f.threads:>7} {'' if f.threads_later is None else f.threads_later:>5}")
    parlavo = [name for name, c in clients if isinstance(c, ParlavoClient)]
    if not parlavo:
        return
    sizes = {name: {m: median(v) for m, v in figures[name].mappings.items()} for name in parlavo}
    groups = {name: grouped_kib(s) for name, s in sizes.items()}
    print("\nparlavo resident after joining by mapping group (median over runs, MiB)")
    print(f"{'group':<16} " + " ".join(f"{name:>14}" for name in parlavo))
    for group in sorted({g for gs in groups.values() for g in gs}, key=lambda g: -groups[parlavo[0]].get(g, 0)):
        print(f"{group:<16} " + " ".join(f"{mib(groups[name].get(group, 0)):>14}" for name in parlavo))
    if show_mappings:
        print("\nparlavo resident after joining by mapping (median over runs, KiB)")
        names = sorted({m for s in sizes.values() for m in s}, key=lambda m: -sizes[parlavo[0]].get(m, 0))
        for m in names:
            print(" ".join(f"{sizes[name].get(m, 0):>8.0f}" for name in parlavo) + f"  {m}")


def main():
    in_namespace(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--floor", help="the floor reader (bench/irc-flood/floor.cpp, built as flood_floor)")
    parser.add_argument("--before", help="an earlier build, measured in the same run")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--lines", default="1000,10000,50000")
    parser.add_argument("--text", default="ascii,japanese")
    parser.add_argument("--peers", default="irssi,weechat,hexchat")
    parser.add_argument("--mappings", action="store_true", help="parlavo's resident memory mapping by mapping")
    args = parser.parse_args()
    counts = [int(n) for n in args.lines.split(",")]
    texts = [t for t in args.text.split(",") if t]
    peers = [p for p in args.peers.split(",") if p]

    server = FakeIrcServer()
    with Desktop(os.path.abspath(args.binary), "bench-flood", irc=False) as desk:
        clients = []
        if args.floor:
            clients.append(("floor", FloorClient(server, os.path.abspath(args.floor))))
        if "irssi" in peers:
            clients.append(("irssi", IrssiClient(server)))
        if "weechat" in peers:
            clients.append(("weechat", WeechatClient(server)))
        if "hexchat" in peers:
            clients.append(("hexchat", HexchatClient(desk, server)))
        if args.before:
            before = os.path.abspath(args.before)
            clients += [("before hidden", ParlavoClient(desk, server, shown=False, binary=before)),
                        ("before shown", ParlavoClient(desk, server, shown=True, binary=before))]
        clients += [("hidden", ParlavoClient(desk, server, shown=False)),
                    ("shown", ParlavoClient(desk, server, shown=True))]
        figures = {name: Figures() for name, _ in clients}
        print(f"median of {args.runs} fresh runs; time from the start of the burst until PONG :bench, in microseconds "
              "per line", flush=True)
        print(f"{'lines':>6} {'text':<9} " + " ".join(f"{name:>14}" for name, _ in clients), flush=True)
        for n in counts:
            for text in texts:
                lines = flood_lines(n, text == "japanese")
                results = [measure(c, figures[name], lines, args.runs) for name, c in clients]
                print(f"{n:>6} {text:<9} " + " ".join(f"{t / n * 1e6:14.2f}" for t in results), flush=True)
                named = {name: t for (name, _), t in zip(clients, results)}
                ratios = [f"{a}/{b} {named[a] / named[b]:.2f}x"
                          for a, b in (("hidden", "shown"), ("before hidden", "before shown"), ("hidden", "floor"))
                          if a in named and b in named]
                ratios += [f"{peer}/{name} {named[peer] / named[name]:.1f}x"
                           for peer in ("irssi", "weechat", "hexchat") if peer in named for name in ("hidden", "shown")]
                print(f"{'':>16} " + "  ".join(ratios), flush=True)
        print_memory(clients, figures, args.mappings)
    server.close()


if __name__ == "__main__":
    main()
