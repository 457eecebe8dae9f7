"""The log as a daily user reads it, on a real X desktop: reading back while lines arrive, a long
wrapped line, finding, a dark theme, and what a screen reader is told: python3 logview.py BINARY SCENARIO."""
import json
import os
import shutil
import subprocess
import sys
import time

from desktop_session import CAPTION, Checks, Desktop, count_colour, crop, wait_until
from scenarios import joined_peer, scale, started_hidden_and_logged_in, wait_window

PINK = (0xFF, 0x00, 0xFF)  # IRC colour 13: the newest line stands out by it
CURRENT_MATCH = (0xFF, 0x96, 0x32)  # LogFindBar::CurrentBackground
WHITE = (0xFF, 0xFF, 0xFF)
QT6CT_CONF = """[Appearance]
color_scheme_path=/usr/share/qt6ct/colors/darker.conf
custom_palette=true
style=Fusion
"""
# Dumps the program's accessibility tree as JSON lines: depth, role, name.
ATSPI_DUMP = r"""
import json, sys, pyatspi
def walk(node, depth):
    try:
        print(json.dumps([depth, node.getRoleName(), node.name]), flush=True)
        for i in range(node.childCount):
            walk(node.getChildAtIndex(i), depth + 1)
    except Exception as e:
        print(json.dumps([depth, "error", str(e)]), flush=True)
for app in pyatspi.Registry.getDesktop(0):
    if app is not None and app.name == "parlavo":
        walk(app, 0)
"""


def colour_line(text):
    return b"privmsg #Ostrova :\x0313" + text.encode("iso2022_jp") + b"\x03"


def log_box(desk, wid):
    """(left, top, right, bottom) of the log's text in the window, without its frame and scroll bar."""
    s = scale(desk, wid)
    _, _, w, h = desk.geometry(wid)
    return 4, int(300 * s) + 4, w - 22, h - int((195 + 270) * s) - 4


def log_pixels(desk, wid):
    width, _, pixels = desk.grab(wid)
    return crop(width, pixels, *log_box(desk, wid))


def shown_with_lines(desk, c, peer, lines):
    started_hidden_and_logged_in(desk, c, peer)
    for line in lines:
        peer.send(line)
    time.sleep(0.5)
    desk.host.send(b"OPTI\r\n")
    wid = wait_window(desk)
    c.require(wid, "the host shows the window")
    c.require(desk.activate(wid), "the window is active")
    time.sleep(0.8)
    return wid


def keep_place(binary):
    c = Checks()
    with Desktop(binary, "log-keep-place", window_manager=True) as desk:
        peer = joined_peer()
        wid = shown_with_lines(desk, c, peer, [f"privmsg #Ostrova :読み返す行 {i}".encode("iso2022_jp")
                                               for i in range(80)])
        left, top, right, bottom = log_box(desk, wid)
        # Back up with the wheel, as a reader does.
        desk.click_window(wid, (left + right) // 2, (top + bottom) // 2, button=4, repeat=6)
        time.sleep(0.6)
        box_width = right - left
        mark_rows = 40  # the mark sits in the bottom rows
        before = log_pixels(desk, wid)
        desk.screenshot("scrolled-back", wid)
        for i in range(4):
            peer.send(f"privmsg #Ostrova :新しい行 {i}".encode("iso2022_jp"))
        peer.send(colour_line("いちばん新しい行"))
        time.sleep(1.2)
        after = log_pixels(desk, wid)
        path = desk.screenshot("lines-arrived", wid)
        reading = box_width * 3 * ((bottom - top) - mark_rows)
        c.expect(after[:reading] == before[:reading], f"the text the reader is on stays where it was: {path}")
        c.expect(after[reading:] != before[reading:], f"a mark shows at the bottom edge: {path}")
        c.expect(count_colour(after, PINK, 30) == 0, "the newest line is not in sight yet")
        # A click on the mark goes down to the newest line.
        desk.click_window(wid, (left + right) // 2, bottom - 10)
        down = wait_until(lambda: count_colour(log_pixels(desk, wid), PINK, 30) >= 10, 5, 0.2)
        path = desk.screenshot("mark-clicked", wid)
        c.expect(down, f"a click on the mark shows the newest line: {path}")
        # Following again: a new line shows at once.
        peer.send(colour_line("さらに新しい行"))
        time.sleep(0.8)
        c.expect(count_colour(log_pixels(desk, wid)[-box_width * 3 * 60:], PINK, 30) >= 10,
                 "at the bottom the view follows new lines")
        # Back up again, and End goes down.
        desk.click_window(wid, (left + right) // 2, (top + bottom) // 2, button=4, repeat=8)
        time.sleep(0.6)
        c.expect(count_colour(log_pixels(desk, wid), PINK, 30) == 0, "backed up again")
        desk.key("End")
        down = wait_until(lambda: count_colour(log_pixels(desk, wid), PINK, 30) >= 10, 5, 0.2)
        c.expect(down, f"End shows the newest line: {desk.screenshot('end-pressed', wid)}")
    c.finish()


def long_line(binary):
    c = Checks()
    with Desktop(binary, "log-long-line", window_manager=True) as desk:
        peer = joined_peer()
        wid = shown_with_lines(desk, c, peer, [f"privmsg #Ostrova :前の行 {i}".encode("iso2022_jp") for i in range(30)])
        # 3,000 characters go in through the clipboard, as a pasted text does.
        text = ("長い長い一行の文章がここに続きます。" * 200)[:3000]
        clip = subprocess.Popen(["xclip", "-selection", "clipboard", "-i", "-loops", "1"], env=desk.env,
                                stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        clip.stdin.write(text.encode())
        clip.stdin.close()
        time.sleep(0.3)
        s = scale(desk, wid)
        _, _, w, h = desk.geometry(wid)
        desk.click_window(wid, w // 2, h - int((195 + 135) * s))
        desk.key("ctrl+v")
        time.sleep(0.3)
        # The short lines come right behind the long one, before it was laid out.
        desk.key("Return")
        for i in range(2):
            peer.send(f"privmsg #Ostrova :短い行 {i}".encode("iso2022_jp"))
        peer.send(colour_line("最新の短い行はここまで見えます"))
        # The JIS bytes of the words, without the escapes around them.
        c.expect(peer.wait_containing("長い長い".encode("iso2022_jp")[3:-3], 10) is not None, "the long line goes out")
        shown = wait_until(lambda: count_colour(log_pixels(desk, wid), PINK, 30) >= 10, 5, 0.2)
        path = desk.screenshot("after-long-line", wid)
        c.expect(shown, f"after a long wrapped line the newest short line is in sight: {path}")
        # Made smaller and larger again, the view still ends on the newest line.
        for size in ((420, 230), (640, 330)):
            desk.x(["xdotool", "windowsize", str(wid), *map(str, size)])
            time.sleep(0.8)
            path = desk.screenshot(f"resized-{size[0]}", wid)
            c.expect(count_colour(log_pixels(desk, wid), PINK, 30) >= 10,
                     f"resized to {size}, the newest line is in sight: {path}")
        clip.kill()
        clip.wait()
    c.finish()


def find_in_log(binary):
    c = Checks()
    with Desktop(binary, "log-find", window_manager=True) as desk:
        peer = joined_peer()
        lines = ["privmsg #Ostrova :忘れ物は駅の窓口です".encode("iso2022_jp")]
        lines += [f"privmsg #Ostrova :ほかの話 {i}".encode("iso2022_jp") for i in range(60)]
        wid = shown_with_lines(desk, c, peer, lines)
        c.expect(count_colour(log_pixels(desk, wid), CURRENT_MATCH, 20) == 0, "nothing is highlighted before")
        desk.key("ctrl+f")
        time.sleep(0.4)
        desk.type_text("忘れ物")
        time.sleep(0.3)
        desk.key("Return")
        found = wait_until(lambda: count_colour(log_pixels(desk, wid), CURRENT_MATCH, 20) >= 50, 5, 0.2)
        path = desk.screenshot("found", wid)
        c.expect(found, f"Ctrl+F, Japanese typed and Enter bring the match into sight, highlighted: {path}")
        desk.key("Escape")
        gone = wait_until(lambda: count_colour(log_pixels(desk, wid), CURRENT_MATCH, 20) == 0, 5, 0.2)
        c.expect(gone, f"Esc closes the field and the highlight goes: {desk.screenshot('closed', wid)}")
        # The box has the focus back: typing goes there.
        desk.type_text("ok")
        desk.key("Return")
        c.expect(peer.wait_containing(b"PRIVMSG #Ostrova :ok", 5) is not None, "after Esc the message box has the focus")
    c.finish()


def luminance(rgb):
    def channel(v):
        v /= 255
        return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4
    r, g, b = rgb
    return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b)


def contrast(a, b):
    la, lb = luminance(a), luminance(b)
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05)


def commonest(pixels):
    counts = {}
    for i in range(0, len(pixels) - 2, 3):
        key = bytes(pixels[i:i + 3])
        counts[key] = counts.get(key, 0) + 1
    return tuple(max(counts, key=counts.get))


# The colours of the log's kinds, as the log's RTF gives them.
KINDS = {"message": (0, 0, 0), "system line": (0, 0, 255), "notice": (128, 128, 128),
         "time stamp": (12, 142, 30), "sender": (21, 58, 93)}


def log_contrasts(desk, c, peer, label):
    """Shows lines of every kind; (window ground, log ground, {kind: contrast}) from a screenshot.
    A kind's contrast is that of its pixel nearest to the colour the log gives it: the core of its
    strokes, where anti-aliasing leaves the colour as drawn."""
    wid = shown_with_lines(desk, c, peer, ["privmsg #Ostrova :黒い文字の発言です。黒い文字の発言です。".encode("iso2022_jp"),
                                           "notice #Ostrova :灰色のお知らせです。".encode("iso2022_jp")])
    path = desk.screenshot(label, wid)
    width, _, pixels = desk.grab(wid)
    log = log_pixels(desk, wid)
    ground = commonest(log)
    window_ground = commonest(crop(width, pixels, 0, 0, width, 4))
    found = {}
    for kind, colour in KINDS.items():
        near = near_pixels(log, colour, 40)
        c.expect(len(near) >= 30, f"{kind} drawn near {colour}: {len(near) // 3} pixels in {path}")
        if near:
            drawn = min((tuple(near[i:i + 3]) for i in range(0, len(near), 3)),
                        key=lambda p: sum(abs(a - b) for a, b in zip(p, colour)))
            found[kind] = contrast(drawn, ground)
    print(f"{label}: window {window_ground}, log {ground}, contrasts "
          + ", ".join(f"{k} {v:.2f}:1" for k, v in found.items()), flush=True)
    desk.key("ctrl+comma")  # the settings panel in the theme, for the eye
    time.sleep(0.5)
    desk.screenshot(f"{label}-panel", wid)
    return window_ground, ground, found


def near_pixels(pixels, colour, tolerance):
    r0, g0, b0 = colour
    out = bytearray()
    for i in range(0, len(pixels) - 2, 3):
        if abs(pixels[i] - r0) <= tolerance and abs(pixels[i + 1] - g0) <= tolerance and abs(pixels[i + 2] - b0) <= tolerance:
            out += pixels[i:i + 3]
    return bytes(out)


def dark_theme(binary):
    c = Checks()
    with Desktop(binary, "log-theme", window_manager=True) as desk:
        peer = joined_peer()
        light_window, light_ground, light = log_contrasts(desk, c, peer, "light")
        desk.program.terminate()
        c.require(desk.wait_program_end(10), "the program ends on a termination request")
        # The same lines, not the last session's as well.
        shutil.rmtree(desk.env["XDG_STATE_HOME"], ignore_errors=True)
        folder = os.path.join(desk.env["XDG_CONFIG_HOME"], "qt6ct")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "qt6ct.conf"), "w") as f:
            f.write(QT6CT_CONF)
        desk.env["QT_QPA_PLATFORMTHEME"] = "qt6ct"
        dark_window, dark_ground, dark = log_contrasts(desk, c, peer, "dark")
    c.expect(luminance(light_window) > 0.5, f"the light desktop's window is light: {light_window}")
    c.expect(luminance(dark_window) < 0.1, f"qt6ct's darker scheme makes the window dark: {dark_window}")
    c.expect(dark_ground == WHITE, f"the log keeps its white ground on the dark desktop: {dark_ground}")
    for kind in KINDS:
        if kind in light and kind in dark:
            # Anti-aliasing leaves thin strokes a little off their colour, in either picture: the
            # small digits of a time stamp by up to about 0.25 between two starts. A log that took
            # the dark theme's colours would be off by 2 or more.
            c.expect(abs(dark[kind] - light[kind]) < 0.4,
                     f"{kind}: {dark[kind]:.2f}:1 on the dark desktop as on the light one ({light[kind]:.2f}:1)")
    c.expect(all(dark.get(kind, 0) >= 4.5 for kind in ("message", "system line", "sender")),
             "messages, system lines and senders read at 4.5:1 or better")
    c.finish()


def atspi_tree(desk):
    # pyatspi comes with Debian's own Python, which may not be the one running this.
    python = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
    out = subprocess.run([python, "-c", ATSPI_DUMP], env=desk.env, capture_output=True, timeout=60)
    return [tuple(json.loads(line)) for line in out.stdout.decode().splitlines() if line.startswith("[")]


def screen_reader(binary):
    c = Checks()
    with Desktop(binary, "log-screen-reader", window_manager=True) as desk:
        desk.env.pop("NO_AT_BRIDGE", None)
        desk.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        # Qt joins the accessibility bus once it is there, but does not start it itself.
        c.require(desk.busctl("call", "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress") is not None,
                  "the session's accessibility bus starts")
        desk.start_program()  # the first start: the settings panel is open
        wid = wait_window(desk)
        c.require(wid, "the first start shows the window")
        c.require(desk.activate(wid), "the window is active")
        time.sleep(1.0)
        tree = wait_until(lambda: [n for n in atspi_tree(desk) if n[1] != "error"] or None, 15, 1.0) or []
        c.require(tree, "the program's accessibility tree can be read")
        named = {(role, name) for _, role, name in tree}
        for role, name in (("text", "発言の入力"), ("text", "チャットログ"), ("text", "名前（日本語不可）"),
                           ("text", "フォント名"), ("text", "フォントサイズ"), ("push button", "接続する"),
                           ("push button", "選択"), ("link", "設定")):
            c.expect((role, name) in named, f"a {role} named {name}")
        c.expect(not any(name == "接続設定" and role == "text" for _, role, name in tree),
                 "no box is named after the panel")
        # Ctrl+, closes the panel; the log's menu speaks Japanese and offers the find.
        desk.key("ctrl+comma")
        time.sleep(0.5)
        s = scale(desk, wid)
        desk.click_window(wid, int(2000 * s), int(1500 * s), button=3)
        time.sleep(0.8)
        menu = wait_until(lambda: next((w for w in desk.search("--onlyvisible", "--class", "parlavo")
                                        if w != wid and "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE" not in desk.window_type(w)
                                        and not desk.window_name(w).startswith(CAPTION)), None), 5, 0.2)
        # Qt leaves popups out of the tree a screen reader walks, so the menu's texts are the
        # screenshot's (and the unit tests'); here, that it opens.
        path = desk.screenshot("log-menu")
        c.expect(menu is not None, f"a right click on the log opens its menu: {path}")
        desk.key("Escape")
    c.finish()


SCENARIOS = {f.__name__: f for f in (keep_place, long_line, find_in_log, dark_theme, screen_reader)}

if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[2] not in SCENARIOS:
        sys.exit(f"usage: {sys.argv[0]} BINARY {{{','.join(SCENARIOS)}}}")
    SCENARIOS[sys.argv[2]](sys.argv[1])
