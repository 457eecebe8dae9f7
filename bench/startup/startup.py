"""Start-up benchmark: time to a shown window (first run, host present) and resident memory idle and after 10,000
channel lines, parlavo next to irssi in the same run.

usage: startup.py BINARY [--runs R]
"""
import argparse
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "irc-flood"))
from floodlib import (Desktop, FakeIrcServer, IrssiClient, ParlavoClient, flood_lines, in_namespace,  # noqa: E402
                      median, memory_kib, wait_until)

IDLE_SECONDS = 2
FLOOD_LINES = 10000


def parlavo_first_window(desk):
    """Seconds from spawning the program (no settings file) until its window is mapped and visible."""
    if os.path.exists(desk.ini_path()):
        os.remove(desk.ini_path())
    proc = desk.start_program()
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
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()

    server = FakeIrcServer()
    with Desktop(os.path.abspath(args.binary), "bench-startup", irc=False) as desk:
        parlavo_start = median([parlavo_first_window(desk) for _ in range(args.runs)])
        irssi_start = median([irssi_first_screen() for _ in range(args.runs)])
        p_idle, p_after, p_peak = memory(ParlavoClient(desk, server, shown=False))
        i_idle, i_after, i_peak = memory(IrssiClient(server))
    server.close()

    print(f"median of {args.runs} runs; memory in MiB (resident)")
    print(f"{'':<10} {'start-up s':>11} {'idle MiB':>9} {f'after {FLOOD_LINES} MiB':>16} {'peak MiB':>9}")
    print(f"{'parlavo':<10} {parlavo_start:11.3f} {p_idle / 1024:9.1f} {p_after / 1024:16.1f} {p_peak / 1024:9.1f}")
    print(f"{'irssi':<10} {irssi_start:11.3f} {i_idle / 1024:9.1f} {i_after / 1024:16.1f} {i_peak / 1024:9.1f}")
    print("start-up: parlavo until its window is visible (first run, host present); irssi until its screen is drawn")


if __name__ == "__main__":
    main()
