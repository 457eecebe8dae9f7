"""Desktop scenarios for the real binary under Xvfb with a real tray host: python3 scenarios.py BINARY SCENARIO."""
import contextlib
import re
import signal
import sys
import time

from desktop_session import (CAPTION, NEW_MESSAGE_LINE, NORMAL_LINE, Checks, Desktop, IrcPeer,
                             count_colour, crop, wait_until)

TWIPS_PER_PIXEL = 15  # at 96 dpi
DESIGN_WIDTH_TWIPS = 8010
# Centres of controls in twips, from the window's design (the panel's controls are relative to it at 0, 300).
CONNECT_BUTTON = (3000 + 975 / 2, 300 + 180 + 375 / 2)
FONT_BUTTON = (3000 + 975 / 2, 300 + 660 + 615 / 2)
SETTINGS_LINK_FROM_RIGHT = 555 / 2
TIMESTAMP = (12, 142, 30)
SENDER = (21, 58, 93)
SYSTEM_LINE = NORMAL_LINE
REGISTRATION = "JOIN BBS 雑談プラグイン\r\n".encode("cp932")


def scale(desk, wid):
    """Pixels per twip of the window, from its inner width at design size."""
    return desk.geometry(wid)[2] / DESIGN_WIDTH_TWIPS


def click_twips(desk, wid, x, y, button=1):
    s = scale(desk, wid)
    desk.click_window(wid, int(x * s), int(y * s), button)


def wait_window(desk, timeout=10):
    return wait_until(lambda: desk.main_window(), timeout)


def wait_icon(desk, timeout=10):
    return wait_until(lambda: desk.tray_icon(), timeout)


def icon_looks(desk, colour, timeout=5):
    """True once the icon shows the zig-zag line in this colour and not in the other one."""
    other = NEW_MESSAGE_LINE if colour == NORMAL_LINE else NORMAL_LINE

    def looks():
        counts = desk.icon_colours()
        if counts is None:
            return False
        normal, new = counts
        mine, theirs = (normal, new) if colour == NORMAL_LINE else (new, normal)
        return mine >= 4 and theirs == 0
    return wait_until(looks, timeout, 0.1)


def open_tray_menu(desk, c):
    icon = wait_icon(desk)
    c.require(icon, "the tray icon is there")
    desk.click_centre(icon, button=3)
    menu = wait_until(desk.tray_popup, 5)
    c.require(menu, "a right-button press opens the tray menu")
    return menu


def choose(desk, menu, item):
    """Clicks an item of the open tray menu: 0 is 表示(&V), 1 is 終了(&X) (below the separator)."""
    x, y, w, h = desk.geometry(menu)
    row_y = y + 12 if item == 0 else y + h - 12
    desk.click(x + w // 2, row_y)


def joined_peer(nick=b"bob"):
    peer = IrcPeer(nick)
    peer.join()
    return peer


def started_hidden_and_logged_in(desk, c, peer, nick=b"alice", icon=True):
    desk.start_program(nick=nick.decode())
    c.require(peer.wait_containing(b":" + nick + b"!~USERNAME@127.0.0.1 JOIN", 10),
              "a stored nickname connects at once and joins")
    if icon:
        c.expect(wait_icon(desk), "the tray icon appears")
    c.expect(desk.main_window() is None, "a stored nickname starts hidden")
    c.expect(desk.host.received == REGISTRATION, "the host got the registration line")


@contextlib.contextmanager
def hidden_session(binary, name, **desktop_options):
    """A session whose program started from a stored nickname, with bob in the channel: yields (checks, desk, bob)."""
    c = Checks()
    with Desktop(binary, name, **desktop_options) as desk:
        peer = joined_peer()
        started_hidden_and_logged_in(desk, c, peer)
        yield c, desk, peer
    c.finish()


# --- scenarios

def frame(binary):
    c = Checks()
    with Desktop(binary, "frame", window_manager=True) as desk:
        desk.start_program()
        wid = wait_window(desk)
        c.require(wid, f'the window is found by its caption "{CAPTION}"')
        c.expect(desk.window_name(wid) == CAPTION, "the caption before any login")
        time.sleep(0.3)
        desk.screenshot("window", wid)
        desk.screenshot("screen")
        size = desk.geometry(wid)[2:]
        desk.x(["xdotool", "windowminimize", "--sync", str(wid)], check=False)
        c.expect(wait_until(lambda: desk.main_window() is None, 5), "minimising hides the window")
        time.sleep(0.5)
        c.expect(desk.main_window() is None, "the minimised window stays hidden")
        c.expect(desk.program.poll() is None, "the program runs on in the tray")
        desk.click_centre(wait_icon(desk), repeat=2)
        back = wait_window(desk)
        c.expect(back, "a double click on the icon shows it again")
        if back:
            c.expect(desk.geometry(back)[2:] == size, f"at its normal size {size}")
    c.finish()


def maximised_then_minimised(binary):
    """Maximised or full-screen, then minimised, then shown from the tray: back at the normal size, in the normal state."""
    c = Checks()
    with Desktop(binary, "maximised", window_manager=True) as desk:
        desk.start_program()
        wid = wait_window(desk)
        c.require(wid, "the first run shows the window")
        time.sleep(0.3)
        normal = desk.geometry(wid)[2:]
        for label, states in (("maximised", ("MAXIMIZED_VERT", "MAXIMIZED_HORZ")), ("full-screen", ("FULLSCREEN",))):
            desk.change_wm_state(wid, True, *states)
            big = wait_until(lambda: set(states) <= desk.wm_state(wid) and desk.geometry(wid)[2:] != normal, 5)
            c.require(big, f"{label}: the window manager enlarges the window ({desk.geometry(wid)[2:]})")
            desk.screenshot(label, wid)
            desk.x(["xdotool", "windowminimize", "--sync", str(wid)], check=False)
            c.expect(wait_until(lambda: desk.main_window() is None, 5), f"{label}: minimising hides the window")
            time.sleep(0.5)
            c.expect(desk.main_window() is None, f"{label}: and it stays hidden")
            desk.click_centre(wait_icon(desk), repeat=2)
            back = wait_window(desk)
            c.require(back, f"{label}: a double click on the icon shows it again")
            time.sleep(0.5)
            path = desk.screenshot(f"{label}-shown-again", back)
            state = desk.wm_state(back) & {"MAXIMIZED_VERT", "MAXIMIZED_HORZ", "FULLSCREEN", "HIDDEN"}
            c.expect(not state, f"{label}: shown again in the normal state (left: {sorted(state)})")
            size = desk.geometry(back)[2:]
            c.expect(size == normal, f"{label}: at its normal size {normal} (got {size}, {path})")
            wid = back
    c.finish()


def font_dialog(binary):
    """The font button's dialog as a user meets it: a half size typed, Enter, and the log and the INI file follow."""
    with hidden_session(binary, "font-dialog", window_manager=True) as (c, desk, peer):
        for i in range(8):
            peer.send(b"privmsg #Ostrova :" + f"フォントを選んでください。その{i + 1}".encode("iso2022_jp"))
        desk.host.send(b"OPTI\r\n")
        wid = wait_window(desk)
        c.require(wid, "the host shows the window")
        s = scale(desk, wid)
        w = desk.geometry(wid)[2]
        desk.click_window(wid, w - int(SETTINGS_LINK_FROM_RIGHT * s), int((60 + 195 / 2) * s))
        time.sleep(0.3)
        click_twips(desk, wid, *FONT_BUTTON)
        dialog = wait_until(lambda: next(iter(desk.search("--onlyvisible", "--name", "^フォント$")), None), 5)
        c.require(dialog, "the font button opens a dialog titled フォント")
        time.sleep(0.3)
        path = desk.screenshot("dialog", dialog)
        # The size box has the focus with its text selected.
        desk.type_text("10.5")
        time.sleep(0.2)
        desk.screenshot("dialog-10.5", dialog)
        desk.key("Return")
        c.expect(wait_until(lambda: not desk.search("--onlyvisible", "--name", "^フォント$"), 5), "Enter takes the choice")
        expected = b"[Parlavo]\r\nNick=alice\r\nFontName=" + "ＭＳ ゴシック".encode("cp932") + b"\r\nFontSize=10.5\r\n"
        saved = wait_until(lambda: open(desk.ini_path(), "rb").read() == expected, 5)
        c.expect(saved, f"and saves FontSize=10.5 with the name as it was: {open(desk.ini_path(), 'rb').read()!r}")
        desk.click_window(wid, w - int(SETTINGS_LINK_FROM_RIGHT * s), int((60 + 195 / 2) * s))
        time.sleep(0.5)
        desk.screenshot("log-10.5", wid)


def tray_exit(binary):
    with hidden_session(binary, "tray-exit") as (c, desk, peer):
        c.expect(icon_looks(desk, NORMAL_LINE), "the icon shows the normal picture")
        desk.screenshot("icon")
        menu = open_tray_menu(desk, c)
        desk.screenshot("menu")
        choose(desk, menu, 1)
        c.expect(desk.wait_program_end(5), '"終了(&X)" ends the process')
        c.expect(desk.program.returncode == 0, f"with exit code 0 (got {desk.program.returncode})")
        c.expect(desk.tray_icon() is None, "and the icon is gone")
        quit_line = peer.wait_containing(b":alice!~USERNAME@127.0.0.1 QUIT", 5)
        c.expect(quit_line is not None and b"closed connection" in quit_line.lower(),
                 f"the server saw the link drop without a QUIT line: {quit_line!r}")


def double_click_shows(binary):
    with hidden_session(binary, "double-click") as (c, desk, peer):
        desk.click_centre(wait_icon(desk), repeat=2)
        wid = wait_window(desk)
        c.expect(wid, "a double click on the icon shows the hidden window")
        if wid:
            c.expect(desk.window_name(wid) == CAPTION + "(2人)", f"with the member count: {desk.window_name(wid)}")


def new_message_picture(binary):
    with hidden_session(binary, "new-message") as (c, desk, peer):
        c.expect(icon_looks(desk, NORMAL_LINE), "the icon starts with the normal picture")
        peer.send(b"privmsg #Ostrova :\x1b$B$3$s$K$A$O\x1b(B")
        c.expect(icon_looks(desk, NEW_MESSAGE_LINE), "a channel message while hidden gives the new-message picture")
        desk.screenshot("icon-new-message", desk.tray_icon())
        menu = open_tray_menu(desk, c)
        choose(desk, menu, 0)
        c.expect(wait_window(desk), '"表示(&V)" shows the window')
        c.expect(icon_looks(desk, NORMAL_LINE), "and the picture is normal again")
        peer.send(b"privmsg #Ostrova :shown")
        time.sleep(0.5)
        c.expect(icon_looks(desk, NORMAL_LINE, 0.5), "a message while shown leaves the picture alone")


def close_box_hides(binary):
    with hidden_session(binary, "close-box", window_manager=True) as (c, desk, peer):
        desk.host.send(b"OPTI\r\n")
        wid = wait_window(desk)
        c.require(wid, "OPTI from the host shows the window")
        c.expect(desk.close_box(wid, lambda: desk.main_window() is None), "the close command hides the window")
        time.sleep(0.5)
        c.expect(desk.program.poll() is None, "the program keeps running")
        c.expect(desk.tray_icon() is not None, "the icon stays")
        c.expect(peer.wait_containing(b"QUIT", 1) is None, "the IRC connection stays up")
        desk.host.send(b"OPTI\r\n")
        c.expect(wait_window(desk), "and the host can show it again")


def host_opti(binary):
    with hidden_session(binary, "host-opti") as (c, desk, peer):
        desk.host.send(b"opti\r\nOPT")
        time.sleep(0.5)
        c.expect(desk.main_window() is None, "lower case and a partial line do nothing")
        desk.host.send(b"IONS\r\n")
        c.expect(wait_window(desk), "a line beginning with OPTI shows the window")
        c.expect(icon_looks(desk, NORMAL_LINE), "the icon keeps its picture")


def host_close_ends(binary):
    with hidden_session(binary, "host-close") as (c, desk, peer):
        t = time.monotonic()
        desk.host.close_link()
        ended = desk.wait_program_end(5)
        took = time.monotonic() - t
        c.expect(ended and took < 1.0, f"the host closing the link ends the process at once ({took:.3f} s)")
        c.expect(peer.wait_containing(b":alice!~USERNAME@127.0.0.1 QUIT", 5) is not None,
                 "the IRC link drops with it")


def first_run_connect(binary):
    c = Checks()
    with Desktop(binary, "first-run") as desk:
        peer = joined_peer()
        desk.start_program()
        wid = wait_window(desk)
        c.require(wid, "the first run shows the window")
        time.sleep(0.3)
        desk.screenshot("first-run", wid)
        c.expect(peer.wait_containing(b" JOIN", 1) is None, "and connects to nobody")
        click_twips(desk, wid, *CONNECT_BUTTON)
        joined = peer.wait_line(lambda l: re.match(rb":user_\d{4}!~USERNAME@127\.0\.0\.1 JOIN", l), 10)
        c.require(joined, f"the connect button logs in with the proposed nickname: {joined!r}")
        nick = joined[1:10]
        number = int(nick[5:])
        c.expect(1000 <= number <= 9998, f"proposed number in range: {number}")
        expected = b"[Parlavo]\r\nNick=" + nick + b"\r\nFontName=" + "ＭＳ ゴシック".encode("cp932") + b"\r\nFontSize=9\r\n"
        with open(desk.ini_path(), "rb") as f:
            ini = f.read()
        c.expect(ini == expected, f"and writes Parlavo.ini beside the executable: {ini!r}")
        c.expect(desk.main_window() is not None, "the window stays shown")
    c.finish()


def conversation(binary):
    c = Checks()
    with Desktop(binary, "conversation") as desk:
        peer = joined_peer(b"taro")
        started_hidden_and_logged_in(desk, c, peer)
        hanako = joined_peer(b"hanako")
        for who, text in ((peer, "こんにちは、皆さん。"), (hanako, "今日はいい天気ですね。"),
                          (peer, "ＩＲＣからも参加できます。")):
            who.send(b"privmsg #Ostrova :" + text.encode("iso2022_jp"))
        peer.send(b"notice #Ostrova :" + "お知らせです".encode("iso2022_jp"))
        desk.host.send(b"OPTI\r\n")
        wid = wait_window(desk)
        c.require(wid, "the host shows the window")
        s = scale(desk, wid)
        _, _, w, h = desk.geometry(wid)
        # The message box sits above the join hint at the bottom.
        desk.click_window(wid, w // 2, h - int((195 + 135) * s))
        desk.type_text("hello from parlavo")
        desk.key("Return")
        line = peer.wait_containing(b"PRIVMSG #Ostrova :hello from parlavo", 5)
        c.expect(line is not None, "a line typed into the message box reaches the channel")
        time.sleep(0.5)
        path = desk.screenshot("conversation", wid)
        width, height, pixels = desk.grab(wid)
        # Inside the log view's frame: from 300 twips down to the message box.
        log = crop(width, pixels, 4, int(300 * s) + 4, width - 20, h - int((195 + 270) * s) - 4)
        for colour, what in ((TIMESTAMP, "time stamps in green"), (SENDER, "senders in dark blue"),
                             (SYSTEM_LINE, "system lines in blue"), ((0, 0, 0), "messages in black")):
            n = count_colour(log, colour, 30)
            c.expect(n >= 20, f"{what}: {n} pixels in {path}")
        for i in range(30):
            peer.send(b"privmsg #Ostrova :" + f"ログがいっぱいになるまで話します。その{i + 1}".encode("iso2022_jp"))
        log_bottom = h - int((195 + 270) * s) - 4
        full = wait_until(lambda: count_colour(crop(width, desk.grab(wid)[2], 4, log_bottom - int(600 * s),
                                                    width - 20, log_bottom), TIMESTAMP, 30) >= 20, 5, 0.2)
        path = desk.screenshot("full-log", wid)
        c.expect(full, f"the log is full down to the message box: {path}")
        desk.click_window(wid, w - int(SETTINGS_LINK_FROM_RIGHT * s), int((60 + 195 / 2) * s))
        time.sleep(0.5)
        path = desk.screenshot("panel-over-log", wid)
        width, height, pixels = desk.grab(wid)
        panel = crop(width, pixels, 0, int(300 * s), width, h - int((195 + 270) * s))
        for colour, what in ((TIMESTAMP, "time stamps"), (SENDER, "senders")):
            n = count_colour(panel, colour, 30)
            c.expect(n == 0, f"the settings panel hides the log's {what}: {n} pixels in {path}")
    c.finish()


def term_during_start(binary):
    """SIGTERM half a second in, while start-up waits up to 5000 ms for an IRC server that is not there."""
    c = Checks()
    with Desktop(binary, "term-start", irc=False) as desk:
        desk.start_program(nick="alice")
        c.require(wait_until(lambda: desk.host.received == REGISTRATION, 5), "the program registers with the host")
        c.require(wait_icon(desk), "the tray icon appears")
        time.sleep(max(0.0, 0.5 - (time.monotonic() - desk.program_started)))
        c.require(desk.program.poll() is None, "the program is still starting up")
        t = time.monotonic()
        desk.program.send_signal(signal.SIGTERM)
        shown = []
        ended = wait_until(lambda: shown.append(desk.main_window()) or desk.program.poll() is not None, 10, 0.01)
        took = time.monotonic() - t
        c.expect(ended and took < 3.0, f"a termination request during the connect wait ends the process soon ({took:.3f} s)")
        c.expect(desk.program.returncode == 0, f"with exit code 0 (got {desk.program.returncode})")
        c.expect(not any(shown), "without showing its window")
        c.expect(desk.tray_icon() is None, "and takes its tray icon with it")
    c.finish()


SCENARIOS = {f.__name__: f for f in (frame, maximised_then_minimised, font_dialog, tray_exit, double_click_shows, new_message_picture, close_box_hides,
                                      host_opti, host_close_ends, first_run_connect, conversation,
                                      term_during_start)}

if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[2] not in SCENARIOS:
        sys.exit(f"usage: {sys.argv[0]} BINARY {{{','.join(SCENARIOS)}}}")
    SCENARIOS[sys.argv[2]](sys.argv[1])
