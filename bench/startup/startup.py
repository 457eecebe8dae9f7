"""Start-up benchmark: time to a shown window (first run, host present), warm (the user's caches in place) and for a new
user (empty caches), and resident memory idle and after 10,000 channel lines, parlavo next to irssi in the same run;
with --before, an earlier build of parlavo as well.

usage: startup.py BINARY [--before OTHER_BINARY] [--runs R]
"""
import argparse
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "irc-flood"))
from floodlib import (Desktop, FakeIrcServer, IrssiClient, ParlavoClient, flood_lines, in_namespace,  # noqa: E402
                      median, memory_kib, wait_until)

IDLE_SECONDS = 2
FLOOD_LINES = 10000


def parlavo_first_window(desk, cache_home, binary=None):
    """Seconds from spawning the program (no settings file, the user's caches in cache_home) until its window is
    mapped and visible."""
    if os.path.exists(desk.ini_path()):
        os.remove(desk.ini_path())
    desk.env["XDG_CACHE_HOME"] = cache_home
    if binary is None:
        proc = desk.start_program()
    else:
        folder = os.path.join(desk.folder, "other")
        exe = os.path.join(folder, "parlavo")
        if not os.path.exists(exe):
            os.makedirs(folder, exist_ok=True)
            shutil.copy2(binary, exe)
        desk.program_started = time.monotonic()
        proc = desk._start([exe], "parlavo-other")
    start = desk.program_started
    visible = lambda: desk.x(["xdotool", "search", "--onlyvisible", "--name", "^Quivera"], check=False).returncode == 0
    if not wait_until(visible, 20, 0.005):
        raise RuntimeError("no window")
    took = time.monotonic() - start
    proc.terminate()
    proc.wait(5)
    return took


def irssi_first_screen():
    """Seconds from spawning irssi (fresh home) until tmux shows its drawn screen."""
    client = IrssiClient(None)
    start = time.monotonic()
    client.spawn(connect=False)
    drawn = wait_until(lambda: "[(status)]" in client.screen(), 20, 0.005)
    took = time.monotonic() - start
    client.stop()
    if not drawn:
        raise RuntimeError("irssi drew nothing")
    return took


def memory(client):
    """Resident KiB idle after login, resident and peak resident KiB after the flood."""
    pid = client.start()
    try:
        time.sleep(IDLE_SECONDS)
        idle, _ = memory_kib(pid)
        client.server.flood(flood_lines(FLOOD_LINES, japanese=False))
        after, peak = memory_kib(pid)
    finally:
        client.stop()
    return idle, after, peak


def main():
    in_namespace(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--before", help="an earlier build, measured in the same run")
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()

    builds = [("parlavo", None)]
    if args.before:
        builds.insert(0, ("before", os.path.abspath(args.before)))
    server = FakeIrcServer()
    rows = []
    with Desktop(os.path.abspath(args.binary), "bench-startup", irc=False) as desk:
        caches = tempfile.mkdtemp(prefix="parlavo-bench-caches-")
        try:
            for name, binary in builds:
                warm_home = os.path.join(caches, name + "-warm")
                parlavo_first_window(desk, warm_home, binary)  # fills the caches a user has after a first start
                warm = median([parlavo_first_window(desk, warm_home, binary) for _ in range(args.runs)])
                first = median([parlavo_first_window(desk, tempfile.mkdtemp(dir=caches), binary)
                                for _ in range(args.runs)])
                rows.append((name, warm, first))
            irssi_start = median([irssi_first_screen() for _ in range(args.runs)])
            desk.env["XDG_CACHE_HOME"] = os.path.join(caches, "parlavo-warm")
            p_idle, p_after, p_peak = memory(ParlavoClient(desk, server, shown=False))
            i_idle, i_after, i_peak = memory(IrssiClient(server))
        finally:
            shutil.rmtree(caches, ignore_errors=True)
    server.close()

    print(f"median of {args.runs} runs; memory in MiB (resident)")
    print(f"{'':<10} {'warm s':>8} {'x irssi':>8} {'new user s':>11} {'x warm':>7} {'idle MiB':>9} "
          f"{f'after {FLOOD_LINES} MiB':>16} {'peak MiB':>9}")
    for name, warm, first in rows:
        memory_columns = (f" {p_idle / 1024:9.1f} {p_after / 1024:16.1f} {p_peak / 1024:9.1f}"
                          if name == "parlavo" else "")
        print(f"{name:<10} {warm:8.3f} {warm / irssi_start:8.2f} {first:11.3f} {first / warm:7.2f}{memory_columns}")
    print(f"{'irssi':<10} {irssi_start:8.3f} {'':>8} {'':>11} {'':>7} {i_idle / 1024:9.1f} {i_after / 1024:16.1f} "
          f"{i_peak / 1024:9.1f}")
    print("start-up: parlavo until its window is visible (first run, host present; warm: the user's caches from an "
          "earlier start; new user: empty caches); irssi until its screen is drawn")


if __name__ == "__main__":
    main()
