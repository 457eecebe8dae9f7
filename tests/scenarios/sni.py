"""Desktop scenarios with a StatusNotifierItem host (xfce4-panel's notification area) under Xvfb: python3 sni.py BINARY SCENARIO."""
import contextlib
import sys
import time

from desktop_session import CAPTION, Checks, Desktop, wait_until
from scenarios import joined_peer, started_hidden_and_logged_in, wait_window

TIP = "Quivera 雑談P(Rev3)\n動作しています."
MENU = [("表示(_V)", "standard"), (None, "separator"), ("終了(_X)", "standard")]


@contextlib.contextmanager
def sni_session(binary, name):
    """A session whose program started from a stored nickname with bob in the channel: yields (checks, desk, bob)."""
    c = Checks()
    with Desktop(binary, name, tray="xfce") as desk:
        peer = joined_peer()
        started_hidden_and_logged_in(desk, c, peer, icon=False)
        c.require(wait_until(desk.sni_item, 10), f"the item is registered with the watcher: {desk.sni_items()}")
        yield c, desk, peer
    c.finish()


def looks(colours, normal):
    """True when the counts show one picture's line and none of the other's."""
    if colours is None:
        return False
    mine, theirs = colours if normal else colours[::-1]
    return mine >= 4 and theirs == 0


def item_looks(desk, normal, timeout=5):
    """Both what the item gives a host and what the panel draws show this picture."""
    return wait_until(lambda: looks(desk.sni_icon_colours(), normal) and looks(desk.panel_icon_colours(), normal),
                      timeout, 0.1)


def menu_entries(desk):
    entries = desk.sni_menu()
    return None if entries is None else [(label, kind) for _, label, kind in entries]


def menu_id(desk, label):
    return next((ident for ident, text, _ in desk.sni_menu() or [] if text == label), None)


def open_panel_menu(desk, c):
    """Right-clicks the item in the panel, as a user would; the panel's own menu for it opens."""
    x, y = panel_icon_position(desk)
    desk.click(x, y, button=3)
    menu = wait_until(desk.panel_menu, 5)
    c.require(menu, "a right click on the item opens its menu in the panel")
    return menu


def panel_icon_position(desk):
    """The centre of the item in the panel: where its picture's line colours are."""
    width, _, pixels = desk.grab()
    xs = [i // 3 % width for i in range(0, width * 28 * 3, 3)
          if max(abs(pixels[i] - 0), abs(pixels[i + 1] - 0), abs(pixels[i + 2] - 255)) <= 40
          or max(abs(pixels[i] - 255), abs(pixels[i + 1] - 64), abs(pixels[i + 2] - 0)) <= 40]
    return (sum(xs) // len(xs), 14) if xs else (12, 14)


def choose_in_panel_menu(desk, menu, first):
    x, y, w, h = menu
    desk.click(x + w // 2, y + 14 if first else y + h - 14)


# --- scenarios

def sni_item(binary):
    with sni_session(binary, "sni-item") as (c, desk, peer):
        c.expect(item_looks(desk, normal=True), "the panel shows the item with the normal picture")
        desk.screenshot("panel")
        tip = desk.sni_get("ToolTip")
        c.expect(tip is not None and tip[2] == TIP, f"the tooltip names the program and the status: {tip and tip[2]!r}")
        c.expect(desk.sni_get("ItemIsMenu") is False, "a left click activates rather than opening the menu")
        c.expect(desk.sni_call("Activate", "ii", "0", "0"), "Activate is answered")
        wid = wait_window(desk)
        c.require(wid, "Activate shows the hidden window")
        c.expect(desk.window_name(wid) == CAPTION + "(2人)", f"with the member count: {desk.window_name(wid)}")
        c.expect(desk.close_box(wid, lambda: desk.main_window() is None), "the close box hides it again")
        c.expect(desk.sni_item() is not None, "and the item stays")
        c.expect(desk.sni_call("SecondaryActivate", "ii", "0", "0"), "a middle click is answered")
        time.sleep(0.5)
        c.expect(desk.main_window() is None, "and does nothing")


def sni_menu(binary):
    with sni_session(binary, "sni-menu") as (c, desk, peer):
        c.expect(menu_entries(desk) == MENU, f"the item exports the menu, in order: {menu_entries(desk)}")
        peer.send(b"privmsg #Ostrova :\x1b$B$3$s$K$A$O\x1b(B")
        c.expect(item_looks(desk, normal=False), "a message while hidden gives the host the new-message picture")
        desk.screenshot("panel-new-message")
        menu = open_panel_menu(desk, c)
        time.sleep(0.2)
        desk.screenshot("panel-menu")
        choose_in_panel_menu(desk, menu, first=True)
        wid = wait_window(desk)
        c.expect(wid, '"表示(&V)" from the panel\'s menu shows the window')
        c.expect(item_looks(desk, normal=True), "and the picture is normal again")
        if wid:
            c.expect(desk.close_box(wid, lambda: desk.main_window() is None), "the close box hides it")
        peer.send(b"privmsg #Ostrova :again")
        c.expect(item_looks(desk, normal=False), "the next message while hidden changes the picture again")
        c.expect(desk.sni_menu_click(menu_id(desk, "表示(_V)")), "the exported menu takes a click")
        c.expect(wait_window(desk), '"表示(&V)" through the exported menu shows the window')
        c.expect(item_looks(desk, normal=True), "and gives the normal picture")


def sni_exit(binary):
    with sni_session(binary, "sni-exit") as (c, desk, peer):
        service, _ = desk.sni_item()
        menu = open_panel_menu(desk, c)
        choose_in_panel_menu(desk, menu, first=False)
        c.expect(desk.wait_program_end(5), '"終了(&X)" from the panel\'s menu ends the process')
        c.expect(desk.program.returncode == 0, f"with exit code 0 (got {desk.program.returncode})")
        c.expect(wait_until(lambda: desk.sni_items() == [], 5), f"the item left the watcher: {desk.sni_items()}")
        c.expect(desk.busctl("status", service) is None, f"and the bus ({service})")
        c.expect(wait_until(lambda: looks(desk.panel_icon_colours(), True) is False
                            and looks(desk.panel_icon_colours(), False) is False, 5), "and the panel")
        quit_line = peer.wait_containing(b":alice!~USERNAME@127.0.0.1 QUIT", 5)
        c.expect(quit_line is not None, f"the server saw the link drop: {quit_line!r}")


SCENARIOS = {f.__name__: f for f in (sni_item, sni_menu, sni_exit)}

if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[2] not in SCENARIOS:
        sys.exit(f"usage: {sys.argv[0]} BINARY {{{','.join(SCENARIOS)}}}")
    SCENARIOS[sys.argv[2]](sys.argv[1])
