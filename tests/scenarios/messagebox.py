"""The message box and what the user set up, on a real X desktop: Up and Down through the sent lines, Tab
completing a name, a pasted block of three lines, and a restart that keeps the window's size and the
log's lines: python3 messagebox.py BINARY SCENARIO."""
import contextlib
import json
import os
import subprocess
import sys
import time

from desktop_session import Checks, Desktop, count_colour, crop, wait_until
from scenarios import joined_peer, scale, started_hidden_and_logged_in, wait_window

NOTICE_GREY = (128, 128, 128)  # colour 6 of the log's table: earlier lines
SYSTEM_BLUE = (0, 0, 255)


def shown(desk, c):
    desk.host.send(b"OPTI\r\n")
    wid = wait_window(desk)
    c.require(wid, "the host shows the window")
    time.sleep(0.4)
    return wid


@contextlib.contextmanager
def typing_session(binary, name, members=()):
    """The program logged in with bob (and members) in the channel, its window shown and the message
    box clicked: yields (checks, desk, bob, window)."""
    c = Checks()
    with Desktop(binary, name) as desk:
        bob = joined_peer(b"bob")
        started_hidden_and_logged_in(desk, c, bob)
        others = [joined_peer(m) for m in members]
        wid = shown(desk, c)
        click_box(desk, wid)
        yield c, desk, bob, wid
        for peer in others:
            peer.close()
    c.finish()


def click_box(desk, wid):
    s = scale(desk, wid)
    _, _, w, h = desk.geometry(wid)
    desk.click_window(wid, w // 2, h - int((195 + 135) * s))


def said(peer, timeout=5):
    """The text of the next channel line from alice that the peer sees, or None."""
    line = peer.wait_containing(b"PRIVMSG #Ostrova :", timeout)
    if line is None:
        return None
    return line.split(b" :", 1)[1].decode("iso2022_jp", "replace")


def up_down(binary):
    with typing_session(binary, "box-keys") as (c, desk, bob, wid):
        for line in ("first line", "second line"):
            desk.type_text(line)
            desk.key("Return")
            c.expect(said(bob) == line, f"{line!r} goes out")
        desk.type_text("half")
        desk.key("Up")
        desk.key("Return")
        c.expect(said(bob) == "second line", "Up recalls the last line sent")
        desk.type_text("half")
        desk.key("Up", "Up", "Down", "Down")
        desk.screenshot("half-typed-back", wid)
        desk.key("Return")
        c.expect(said(bob) == "half", "down again, the half-typed line is back as it was")
        desk.key("Up", "Up", "Up")
        desk.key("Return")
        c.expect(said(bob) == "first line", "Up three times reaches the first line")


def tab_completes(binary):
    with typing_session(binary, "box-tab", members=(b"hanako", b"hamada")) as (c, desk, bob, wid):
        desk.type_text("ha")
        desk.key("Tab")
        time.sleep(0.3)
        desk.screenshot("tab-completed", wid)
        desk.key("Tab")
        desk.type_text("hi")
        desk.key("Return")
        c.expect(said(bob) == "hanako: hi", "Tab completes a member's name, Tab again the next one")
        desk.type_text("so hana")
        desk.key("Tab")
        desk.type_text("and you")
        desk.key("Return")
        c.expect(said(bob) == "so hanako and you", "inside the line the name is followed by a space")


def put_on_clipboard(desk, text):
    clip = subprocess.Popen(["xclip", "-selection", "clipboard", "-i", "-loops", "1"], env=desk.env,
                            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    clip.stdin.write(text.encode())
    clip.stdin.close()
    time.sleep(0.3)


def pasted_block(binary):
    with typing_session(binary, "box-paste") as (c, desk, bob, wid):
        put_on_clipboard(desk, "一行目です\n二行目 two\nthird 三行目\n")
        desk.key("ctrl+v")
        time.sleep(0.5)
        desk.screenshot("block-in-box", wid)
        desk.key("Return")
        got = [said(bob) for _ in range(3)]
        c.expect(got == ["一行目です", "二行目 two", "third 三行目"], f"each line is its own message, in order: {got}")
        c.expect(said(bob, 1) is None, "and nothing more")
        time.sleep(0.4)
        desk.screenshot("block-sent", wid)

        # Seven lines ask first: Esc keeps the block in the box, Yes sends it.
        put_on_clipboard(desk, "\n".join(f"行{i}" for i in range(1, 8)))
        desk.key("ctrl+v")
        desk.key("Return")
        time.sleep(0.8)
        path = desk.screenshot("block-question")
        c.expect(said(bob, 1) is None, f"nothing goes out while the question is open: {path}")
        desk.key("Escape")
        c.expect(said(bob, 1) is None, "Esc sends nothing")
        desk.key("Return")
        time.sleep(0.5)
        desk.key("alt+y")
        got = [said(bob) for _ in range(7)]
        c.expect(got == [f"行{i}" for i in range(1, 8)], f"Yes sends the seven lines: {got}")


def restart_keeps(binary):
    c = Checks()
    with Desktop(binary, "box-restart") as desk:
        bob = joined_peer(b"bob")
        started_hidden_and_logged_in(desk, c, bob)
        for i in range(5):
            bob.send(f"privmsg #Ostrova :前回の話 その{i + 1}".encode("iso2022_jp"))
        wid = shown(desk, c)
        desk.x(["xdotool", "windowsize", "--sync", str(wid), "700", "420"], check=False)
        desk.x(["xdotool", "windowmove", "--sync", str(wid), "60", "40"], check=False)
        time.sleep(0.6)
        before = desk.geometry(wid)
        desk.screenshot("before-restart", wid)
        desk.host.close_link()  # the host going away ends the program at once
        c.require(desk.wait_program_end(5), "the host's end ends the program")
        session = os.path.join(desk.env["XDG_STATE_HOME"], "parlavo", "session.json")
        c.require(os.path.exists(session), f"the session file is there: {session}")
        c.expect(oct(os.stat(session).st_mode & 0o777) == "0o600", f"readable by the user alone: {oct(os.stat(session).st_mode)}")
        with open(session, encoding="utf-8") as f:
            texts = [line["text"].rstrip("\0") for line in json.load(f)["lines"]]
        c.expect("前回の話 その5" in texts, f"with the last lines: {texts[-3:]}")

        started_hidden_and_logged_in(desk, c, bob)
        wid = shown(desk, c)
        after = desk.geometry(wid)
        c.expect(after[2:] == before[2:], f"the window comes back at its size: {before} then {after}")
        c.expect(abs(after[0] - before[0]) <= 2 and abs(after[1] - before[1]) <= 2, f"and its place: {before} then {after}")
        time.sleep(0.5)
        path = desk.screenshot("after-restart", wid)
        width, height, pixels = desk.grab(wid)
        s = scale(desk, wid)
        log = crop(width, pixels, 4, int(300 * s) + 4, width - 20, height - int((195 + 270) * s) - 4)
        grey = count_colour(log, NOTICE_GREY, 20)
        blue = count_colour(log, SYSTEM_BLUE, 30)
        c.expect(grey >= 100, f"the last session's lines are in the log in the notice colour: {grey} pixels in {path}")
        c.expect(blue >= 20, f"below them the separating line and this run's system lines: {blue} pixels")
    c.finish()


def mention_attention(binary):
    c = Checks()
    with Desktop(binary, "box-attention", window_manager=True) as desk:
        bob = joined_peer(b"bob")
        started_hidden_and_logged_in(desk, c, bob)
        wid = shown(desk, c)
        # Another window in front: the program's window is shown but not active.
        other = desk._start(["xev", "-name", "other-window"], "xev")
        front = wait_until(lambda: desk.search("--onlyvisible", "--name", "^other-window$"), 5, 0.1)
        c.require(front and desk.activate(front[0]), "another window takes the focus")
        bob.send(b"privmsg #Ostrova :nobody in particular")
        time.sleep(0.8)
        c.expect("DEMANDS_ATTENTION" not in desk.wm_state(wid), f"a line for nobody asks nothing: {desk.wm_state(wid)}")
        bob.send(b"privmsg #Ostrova :alice: are you there?")
        asked = wait_until(lambda: "DEMANDS_ATTENTION" in desk.wm_state(wid), 5, 0.1)
        c.expect(asked, f"a line naming the user asks the window manager for attention: {desk.wm_state(wid)}")
        c.expect(desk.activate(wid), "the window is brought to the front")
        gone = wait_until(lambda: "DEMANDS_ATTENTION" not in desk.wm_state(wid), 5, 0.1)
        c.expect(gone, f"and the request ends once the window is active: {desk.wm_state(wid)}")
        other.terminate()
    c.finish()


SCENARIOS = {f.__name__: f for f in (up_down, tab_completes, pasted_block, restart_keeps, mention_attention)}

if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[2] not in SCENARIOS:
        sys.exit(f"usage: {sys.argv[0]} BINARY {{{','.join(SCENARIOS)}}}")
    SCENARIOS[sys.argv[2]](sys.argv[1])
