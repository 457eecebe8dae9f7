"""Desktop scenarios without any system tray (Xvfb and openbox alone): python3 notray.py BINARY SCENARIO."""
import contextlib
import re
import sys
import time

from desktop_session import CAPTION, CAPTION_MARK, NEW_MESSAGE_LINE, Checks, Desktop, wait_until
from scenarios import icon_looks, joined_peer, wait_icon

TRAY_TRIES_S = 8  # five tries, two seconds apart
RETRY_S = 5       # one more try this often afterwards


def wm_state(desk, wid):
    """"Normal", "Iconic" or "Withdrawn" (no WM_STATE at all) as the window manager set it."""
    out = desk.x(["xprop", "-id", str(wid), "WM_STATE"], check=False).stdout.decode()
    m = re.search(r"window state:\s+(\w+)", out)
    return m.group(1) if m else "Withdrawn"


def any_window(desk):
    """The main window, mapped or not."""
    return desk.main_window(visible=False)


def state_becomes(desk, wid, state, timeout=5):
    return wait_until(lambda: wm_state(desk, wid) == state, timeout)


@contextlib.contextmanager
def trayless_session(binary, name):
    """The program started from a stored nickname on a desktop with no tray, bob in the channel:
    yields (checks, desk, bob, window) once it has logged in."""
    c = Checks()
    with Desktop(binary, name, window_manager=True, tray=None) as desk:
        peer = joined_peer()
        desk.start_program(nick="alice")
        joined = peer.wait_containing(b":alice!~USERNAME@127.0.0.1 JOIN", TRAY_TRIES_S + 10)
        took = time.monotonic() - desk.program_started
        c.require(joined, f"start-up goes on after the tray's tries and logs in ({took:.1f} s)")
        c.expect(took >= TRAY_TRIES_S, f"after the five tries, not before ({took:.1f} s)")
        wid = wait_until(lambda: any_window(desk), 5)
        c.require(wid, "the window exists")
        lines = [l for l in desk.program_log().splitlines() if "no system tray; " in l]
        c.expect(len(lines) == 1 and lines[0].startswith("parlavo: no system tray; "),
                 f"one line on stderr says why: {lines}")
        yield c, desk, peer, wid
    c.finish()


def no_tray_minimises(binary):
    with trayless_session(binary, "no-tray") as (c, desk, peer, wid):
        c.expect(state_becomes(desk, wid, "Iconic"), f"a stored nickname leaves it minimised: {wm_state(desk, wid)}")
        peer.send(b"privmsg #Ostrova :\x1b$B$3$s$K$A$O\x1b(B")
        c.expect(wait_until(lambda: desk.window_name(wid).startswith(CAPTION_MARK + CAPTION), 5),
                 f"a message while minimised marks the caption: {desk.window_name(wid)}")
        desk.activate(wid)
        c.expect(state_becomes(desk, wid, "Normal"), "the minimised window can be raised")
        c.expect(wait_until(lambda: desk.window_name(wid) == CAPTION + "(2人)", 5),
                 f"and showing it clears the mark: {desk.window_name(wid)}")
        time.sleep(0.3)
        desk.screenshot("shown", wid)
        c.expect(desk.close_box(wid, lambda: wm_state(desk, wid) == "Iconic"),
                 f"the close box minimises: {wm_state(desk, wid)}")
        time.sleep(0.5)
        c.expect(wm_state(desk, wid) == "Iconic", "and it stays minimised")
        desk.screenshot("screen")
        c.expect(desk.program.poll() is None, "the program runs on")
        c.expect(peer.wait_containing(b"QUIT", 0.5) is None, "and so does the IRC link")


def no_tray_late_tray(binary):
    with trayless_session(binary, "late-tray") as (c, desk, peer, wid):
        peer.send(b"privmsg #Ostrova :unseen")
        c.expect(wait_until(lambda: desk.window_name(wid).startswith(CAPTION_MARK), 5), "the caption is marked")
        desk.start_trayer()
        started = time.monotonic()
        icon = wait_icon(desk, RETRY_S + 5)
        took = time.monotonic() - started
        c.require(icon, f"a tray started late gets the icon ({took:.1f} s)")
        c.expect(took <= RETRY_S + 1.5, f"within the retry interval ({took:.1f} s)")
        c.expect(wait_until(lambda: not desk.window_name(wid).startswith(CAPTION_MARK), 5),
                 f"the icon takes over from the caption mark: {desk.window_name(wid)}")
        c.expect(icon_looks(desk, NEW_MESSAGE_LINE), "and shows the new-message picture")
        desk.screenshot("icon")
        desk.activate(wid)
        c.require(state_becomes(desk, wid, "Normal"), "the window is raised")
        c.expect(desk.close_box(wid, lambda: desk.main_window() is None), "now the close box hides the window again")
        c.expect(wm_state(desk, wid) == "Withdrawn", f"to the tray, not the taskbar: {wm_state(desk, wid)}")


SCENARIOS = {f.__name__: f for f in (no_tray_minimises, no_tray_late_tray)}

if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[2] not in SCENARIOS:
        sys.exit(f"usage: {sys.argv[0]} BINARY {{{','.join(SCENARIOS)}}}")
    SCENARIOS[sys.argv[2]](sys.argv[1])
