"""Desktop scenarios on Wayland: sway headless, waybar's tray as the StatusNotifierItem host, the program as a
native Wayland client. Run inside a user namespace as an ordinary uid that has a passwd entry (dbus-daemon
refuses one without), as ctest runs them as nobody: python3 wayland.py BINARY SCENARIO."""
import sys
import time

from desktop_session import CAPTION, Checks, WaylandDesktop, count_colour, crop, wait_until
from scenarios import SENDER, SYSTEM_LINE, TIMESTAMP, joined_peer, started_hidden_and_logged_in
from sni import MENU, item_looks, menu_entries, menu_id

TIP = "Quivera 雑談P(Rev3)\n動作しています."
RETRY_S = 5  # the tray's later tries, this often


def wait_window(desk, timeout=10):
    return wait_until(lambda: desk.main_window(), timeout)


def wayland_window(binary):
    c = Checks()
    with WaylandDesktop(binary, "wayland-window") as desk:
        desk.start_program()
        wid = wait_window(desk)
        c.require(wid, f'the first run shows the window, found in sway\'s tree by its caption "{CAPTION}"')
        node = desk.window_node(wid)
        c.expect(node["app_id"] == "parlavo", f"as a native Wayland client: app_id {node['app_id']!r}")
        c.expect(node["name"] == CAPTION, f"with the caption: {node['name']!r}")
        c.require(wait_until(desk.sni_item, 10), f"the item is registered with waybar's watcher: {desk.sni_items()}")
        c.expect(item_looks(desk, normal=True), "waybar shows the icon with the normal picture")
        time.sleep(0.3)
        desk.screenshot("screen")
        tip = desk.sni_get("ToolTip")
        c.expect(tip is not None and tip[2] == TIP, f"the tooltip: {tip and tip[2]!r}")
        c.expect(desk.close_window(wid), "sway closes the window as its close box does")
        c.expect(wait_until(lambda: desk.main_window() is None, 5), "the close box hides the window")
        time.sleep(0.5)
        c.expect(desk.program.poll() is None, "the program keeps running")
        c.expect(desk.sni_item() is not None, "and its item stays")
        c.expect(desk.sni_call("ContextMenu", "ii", "10", "10"), "a host asking for the menu is answered")
        time.sleep(0.5)
        c.expect(desk.windows() == [], f"without a stray menu window: {[n['name'] for n in desk.windows()]}")
        c.expect(desk.sni_call("Activate", "ii", "0", "0"), "Activate is answered")
        back = wait_window(desk)
        c.expect(back, "Activate brings the window back")
        c.expect(menu_entries(desk) == MENU, f"the exported menu: {menu_entries(desk)}")
        c.expect(desk.sni_menu_click(menu_id(desk, "終了(_X)")), '"終了(&X)" is chosen from the exported menu')
        c.expect(desk.wait_program_end(5), "and ends the process")
        c.expect(desk.program.returncode == 0, f"with exit code 0 (got {desk.program.returncode})")
        c.expect(wait_until(lambda: desk.sni_items() == [], 5), f"the item left the watcher: {desk.sni_items()}")
    c.finish()


def wayland_conversation(binary):
    c = Checks()
    with WaylandDesktop(binary, "wayland-conversation") as desk:
        peer = joined_peer(b"taro")
        started_hidden_and_logged_in(desk, c, peer, icon=False)
        c.require(wait_until(desk.sni_item, 10), "the item is registered")
        hanako = joined_peer(b"hanako")
        for who, text in ((peer, "こんにちは、皆さん。"), (hanako, "今日はいい天気ですね。"),
                          (peer, "ＩＲＣからも参加できます。")):
            who.send(b"privmsg #Ostrova :" + text.encode("iso2022_jp"))
        peer.send(b"notice #Ostrova :" + "お知らせです".encode("iso2022_jp"))
        c.expect(item_looks(desk, normal=False), "messages while hidden give waybar the new-message picture")
        desk.screenshot("new-message")
        c.expect(desk.sni_menu_click(menu_id(desk, "表示(_V)")), '"表示(&V)" is chosen from the exported menu')
        wid = wait_window(desk)
        c.require(wid, "it shows the window")
        c.expect(item_looks(desk, normal=True), "and gives the normal picture")
        c.expect(desk.window_name(wid) == CAPTION + "(3人)", f"the caption with the member count: {desk.window_name(wid)}")
        time.sleep(0.5)
        path = desk.screenshot("conversation", wid)
        width, height, pixels = desk.grab(wid)
        scale = width / 534  # the window at its design size, 8010 twips at 15 twips a pixel
        log = crop(width, pixels, 4, int(20 * scale) + 4, width - 20, height - int(31 * scale) - 4)
        for colour, what in ((TIMESTAMP, "time stamps in green"), (SENDER, "senders in dark blue"),
                             (SYSTEM_LINE, "system lines in blue"), ((0, 0, 0), "messages in black")):
            n = count_colour(log, colour, 30)
            c.expect(n >= 20, f"{what}: {n} pixels in {path}")
    c.finish()


def wayland_late_tray(binary):
    c = Checks()
    with WaylandDesktop(binary, "wayland-late-tray", tray=None) as desk:
        peer = joined_peer()
        desk.start_program(nick="alice")
        c.require(peer.wait_containing(b":alice!~USERNAME@127.0.0.1 JOIN", 20),
                  "with no tray, start-up goes on after the five tries")
        c.expect("parlavo: no system tray; " in desk.program_log(), "and says why")
        wid = wait_window(desk)
        c.expect(wid, "sway cannot minimise: the window stays in view, where a user can reach it")
        desk.start_waybar()
        started = time.monotonic()
        c.require(wait_until(desk.sni_item, 10), "waybar started late gets the item")
        took = time.monotonic() - started
        c.expect(took <= RETRY_S + 1.5, f"within the retry interval ({took:.1f} s)")
        c.expect(item_looks(desk, normal=True), "and shows the icon")
        c.expect(menu_entries(desk) == MENU, f"with its menu: {menu_entries(desk)}")
        if wid:
            desk.close_window(wid)
            c.expect(wait_until(lambda: desk.main_window() is None, 5), "now the close box hides the window")
        c.expect(desk.sni_call("Activate", "ii", "0", "0") and wait_window(desk), "and Activate brings it back")
    c.finish()


SCENARIOS = {f.__name__: f for f in (wayland_window, wayland_conversation, wayland_late_tray)}

if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[2] not in SCENARIOS:
        sys.exit(f"usage: {sys.argv[0]} BINARY {{{','.join(SCENARIOS)}}}")
    SCENARIOS[sys.argv[2]](sys.argv[1])
