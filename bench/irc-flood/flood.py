"""Flood benchmark: N channel lines in one burst, then PING :bench; seconds until PONG, parlavo (hidden, shown) next to irssi.

usage: flood.py BINARY [--runs R] [--lines N,N,...]
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from floodlib import (Desktop, FakeIrcServer, IrssiClient, ParlavoClient, flood_lines, in_namespace,  # noqa: E402
                      median, memory_kib)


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
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--lines", default="1000,10000,50000")
    args = parser.parse_args()
    counts = [int(n) for n in args.lines.split(",")]

    server = FakeIrcServer()
    with Desktop(os.path.abspath(args.binary), "bench-flood", irc=False) as desk:
        clients = [IrssiClient(server), ParlavoClient(desk, server, shown=False), ParlavoClient(desk, server, shown=True)]
        print(f"median of {args.runs} fresh runs; time from the start of the burst until PONG :bench; "
              "memory of the client after the flood (resident / peak resident, MiB)")
        print(f"{'lines':>6} {'text':<9} {'irssi s':>8} {'hidden s':>9} {'ratio':>6} {'shown s':>8} {'ratio':>6}   "
              f"{'irssi MiB':>11} {'hidden MiB':>11} {'shown MiB':>11}", flush=True)
        for n in counts:
            for japanese in (False, True):
                lines = flood_lines(n, japanese)
                (ti, ri, pi), (th, rh, ph), (ts, rs, ps) = (measure(c, lines, args.runs) for c in clients)
                mib = lambda r, p: f"{r / 1024:5.1f}/{p / 1024:5.1f}"
                print(f"{n:>6} {'Japanese' if japanese else 'ASCII':<9} {ti:8.3f} {th:9.3f} {th / ti:6.2f} "
                      f"{ts:8.3f} {ts / ti:6.2f}   {mib(ri, pi):>11} {mib(rh, ph):>11} {mib(rs, ps):>11}", flush=True)
    server.close()


if __name__ == "__main__":
    main()
