"""What the log's view draws beyond plain lines, on a real X desktop: IRC formatting, an action, links
and a mention; a link clicked with xdotool asks the desktop to open it: python3 chatmarkup.py BINARY SCENARIO."""
import os
import stat
import sys
import time

from desktop_session import Checks, Desktop, crop, wait_until
from scenarios import joined_peer, scale, started_hidden_and_logged_in, wait_window

# Behind the text of a line that names the user (RichTextView::MentionBackground).
MENTION_BACKGROUND = (0xFF, 0xF3, 0xB0)
PINK = (0xFF, 0x00, 0xFF)  # IRC colour 13
RED_ON_YELLOW = ((0xFF, 0x00, 0x00), (0xFF, 0xFF, 0x00))
LINK = "https://example.jp/ostrova?page=1"
# The desktop's opener as Qt finds it on PATH; this one only writes down what it was asked to open.
XDG_OPEN = """#!/bin/sh
printf '%s\\n' "$*" >> "{log}"
"""


def bounding_box(width, pixels, colour, tolerance=40):
    """(left, top, right, bottom) of the pixels of one colour, or None."""
    r0, g0, b0 = colour
    xs, ys = [], []
    for i in range(0, len(pixels) - 2, 3):
        if abs(pixels[i] - r0) <= tolerance and abs(pixels[i + 1] - g0) <= tolerance and abs(pixels[i + 2] - b0) <= tolerance:
            xs.append((i // 3) % width)
            ys.append((i // 3) // width)
    return (min(xs), min(ys), max(xs), max(ys)) if xs else None


def opened(path):
    try:
        with open(path) as f:
            return f.read().splitlines()
    except OSError:
        return []


def log_markup(binary):
    c = Checks()
    with Desktop(binary, "log-markup") as desk:
        bin_folder = os.path.join(desk.folder, "bin")
        os.makedirs(bin_folder)
        record = os.path.join(desk.folder, "opened.txt")
        opener = os.path.join(bin_folder, "xdg-open")
        with open(opener, "w") as f:
            f.write(XDG_OPEN.format(log=record))
        os.chmod(opener, stat.S_IRWXU | stat.S_IRGRP | stat.S_IXGRP | stat.S_IROTH | stat.S_IXOTH)
        desk.env["PATH"] = bin_folder + os.pathsep + desk.env.get("PATH", "")
        desk.env.pop("BROWSER", None)

        peer = joined_peer()
        started_hidden_and_logged_in(desk, c, peer)
        for line in ("\x02太字\x02と\x0304,08赤に黄\x03と\x1d斜体\x1dと\x1f下線\x1fと\x16反転\x0fです",
                     "\x01ACTION 手を振る\x01",
                     f"資料は {LINK} です。",
                     f"色つきのリンク（\x0313{LINK}\x03）",
                     "alice: 見えますか？"):
            peer.send(b"privmsg #Ostrova :" + line.encode("iso2022_jp"))
        time.sleep(0.5)
        desk.host.send(b"OPTI\r\n")
        wid = wait_window(desk)
        c.require(wid, "the host shows the window")
        time.sleep(0.8)
        path = desk.screenshot("log", wid)
        width, height, pixels = desk.grab(wid)
        s = scale(desk, wid)
        log = crop(width, pixels, 0, int(300 * s), width, height - int((195 + 270) * s))
        mention = bounding_box(width, log, MENTION_BACKGROUND, 8)
        c.expect(mention is not None and mention[2] - mention[0] > 40,
                 f"the line that names the user has its light background: {mention} in {path}")
        red = bounding_box(width, log, RED_ON_YELLOW[0], 30)
        yellow = bounding_box(width, log, RED_ON_YELLOW[1], 30)
        c.expect(red is not None and yellow is not None and yellow[0] <= red[0] and red[2] <= yellow[2] + 1,
                 f"red text on a yellow background: red {red}, yellow {yellow}")

        pink = bounding_box(width, pixels, PINK)
        c.require(pink, f"the coloured link is drawn: {path}")
        left, top, right, bottom = pink
        c.expect(right - left > 100, f"as one stretch of text: {pink}")
        # A click on the line's plain text opens nothing.
        desk.click_window(wid, max(0, left - 40), (top + bottom) // 2)
        time.sleep(0.8)
        c.expect(opened(record) == [], f"a click beside the link opens nothing: {opened(record)}")
        desk.click_window(wid, (left + right) // 2, (top + bottom) // 2)
        c.expect(wait_until(lambda: opened(record), 5, 0.1), "a click on the link asks the desktop to open it")
        c.expect(opened(record) == [LINK], f"with the whole address and nothing else: {opened(record)}")
        time.sleep(0.5)
        desk.screenshot("after-click", wid)
        c.expect(desk.main_window() == wid, "the window stays as it was")
    c.finish()


SCENARIOS = {f.__name__: f for f in (log_markup,)}

if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[2] not in SCENARIOS:
        sys.exit(f"usage: {sys.argv[0]} BINARY {{{','.join(SCENARIOS)}}}")
    SCENARIOS[sys.argv[2]](sys.argv[1])
