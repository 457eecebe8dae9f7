"""Flood benchmark: N channel lines in one burst, then PING :bench; time until PONG, parlavo (hidden, shown) next to
irssi and HexChat, and, with --before, another build of parlavo in the same run.

usage: flood.py BINARY [--before OTHER_BINARY] [--runs R] [--lines N,N,...] [--peers irssi,hexchat]
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from floodlib import (Desktop, FakeIrcServer, HexchatClient, IrssiClient, ParlavoClient, flood_lines,  # noqa: E402
                      in_namespace, median, memory_kib)


def measure(client, lines, runs):
    """Median seconds over fresh clients, and the largest resident and peak resident memory (KiB) seen after a flood."""
    times, rss, peak = [], 0, 0
    for _ in range(runs):
        pid = client.start()
        try:
            times.append(client.server.flood(lines))
            now, high = memory_kib(pid)
            rss, peak = max(rss, now), max(peak, high)
        finally:
            client.stop()
    return median(times), rss, peak


def main():
    in_namespace(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--before", help="an earlier build, measured in the same run")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--lines", default="1000,10000,50000")
    parser.add_argument("--peers", default="irssi,hexchat")
    args = parser.parse_args()
    counts = [int(n) for n in args.lines.split(",")]
    peers = [p for p in args.peers.split(",") if p]

    server = FakeIrcServer()
    with Desktop(os.path.abspath(args.binary), "bench-flood", irc=False) as desk:
        clients = []
        if "irssi" in peers:
            clients.append(("irssi", IrssiClient(server)))
        if "hexchat" in peers:
            clients.append(("hexchat", HexchatClient(desk, server)))
        if args.before:
            before = os.path.abspath(args.before)
            clients += [("before hidden", ParlavoClient(desk, server, shown=False, binary=before)),
                        ("before shown", ParlavoClient(desk, server, shown=True, binary=before))]
        clients += [("hidden", ParlavoClient(desk, server, shown=False)),
                    ("shown", ParlavoClient(desk, server, shown=True))]
        print(f"median of {args.runs} fresh runs; time from the start of the burst until PONG :bench, in microseconds "
              "per line; the client's memory after the flood (resident / peak resident, MiB)")
        print(f"{'lines':>6} {'text':<9} " + " ".join(f"{name:>14}" for name, _ in clients) +
              "   " + " ".join(f"{name + ' MiB':>18}" for name, _ in clients), flush=True)
        for n in counts:
            for japanese in (False, True):
                lines = flood_lines(n, japanese)
                results = [measure(c, lines, args.runs) for _, c in clients]
                times = " ".join(f"{t / n * 1e6:14.2f}" for t, _, _ in results)
                mib = " ".join(f"{f'{r / 1024:5.1f}/{p / 1024:5.1f}':>18}" for _, r, p in results)
                print(f"{n:>6} {'Japanese' if japanese else 'ASCII':<9} {times}   {mib}", flush=True)
                named = {name: t for (name, _), (t, _, _) in zip(clients, results)}
                ratios = [f"{peer}/{name} {named[peer] / named[name]:.1f}x" for peer in ("irssi", "hexchat")
                          if peer in named for name in ("hidden", "shown")]
                if ratios:
                    print(f"{'':>16} " + "  ".join(ratios), flush=True)
    server.close()


if __name__ == "__main__":
    main()
