"""Desktop notifications under Xvfb with a real notification daemon (dunst) on a session bus of the
session's own: python3 notifications.py BINARY SCENARIO."""
import contextlib
import os
import re
import subprocess
import sys
import time

from desktop_session import CAPTION, NEW_MESSAGE_LINE, NORMAL_LINE, Checks, Desktop, wait_until
from scenarios import icon_looks, joined_peer

# The program's interval between two notifications (NotifyIntervalMs).
INTERVAL = 5.0
# Notifications stay until clicked, and a left click runs their default action.
DUNSTRC = """[global]
    width = 360
    height = 200
    origin = top-right
    offset = 10x50
    font = IPAGothic 11
    format = "<b>%s</b>\\n%b"
    markup = full
    stack_duplicates = false
    mouse_left_click = do_action, close_current
    mouse_middle_click = close_current
    mouse_right_click = close_all
    show_indicators = no
[urgency_low]
    timeout = 0
[urgency_normal]
    timeout = 0
    background = "#285577"
    foreground = "#ffffff"
[urgency_critical]
    timeout = 0
"""


class Dunst:
    """dunst -print on the session's bus; what it logs is parsed into one dict per notification."""

    def __init__(self, desk):
        self.desk = desk
        self._ensure_bus()
        conf = os.path.join(desk.folder, "dunstrc")
        with open(conf, "w") as f:
            f.write(DUNSTRC)
        self.log = os.path.join(desk.folder, "dunst.log")
        desk._start(["dunst", "-print", "-config", conf], "dunst")
        if not wait_until(self._owns_name, 10, 0.05):
            raise RuntimeError("dunst did not take org.freedesktop.Notifications")

    def _ensure_bus(self):
        """A private session bus, unless the session brought its own."""
        address = self.desk.env.get("DBUS_SESSION_BUS_ADDRESS", "")
        if address.startswith("unix:path=" + self.desk.folder):
            return
        path = os.path.join(self.desk.folder, "notify-bus")
        bus = self.desk._start(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                f"--address=unix:path={path}"], "dbus-daemon")
        if not wait_until(lambda: os.path.exists(path) or bus.poll() is not None, 5) or bus.poll() is not None:
            raise RuntimeError("no session bus")
        self.desk.env["DBUS_SESSION_BUS_ADDRESS"] = f"unix:path={path}"

    def _owns_name(self):
        out = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/",
                              "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.Notifications"],
                             env=self.desk.env, capture_output=True)
        return b"boolean true" in out.stdout

    def received(self):
        """The program's notifications so far, oldest first: dicts with summary, body, urgency, actions."""
        try:
            with open(self.log, "rb") as f:
                text = f.read().decode("utf-8", "replace")
        except OSError:
            return []
        shown = []
        for block in re.findall(r"^\{\n(.*?)^\}", text, re.S | re.M):
            fields = dict(re.findall(r"^\t(\w+): '(.*?)'$", block, re.M))
            fields["urgency"] = (re.search(r"^\turgency: (\w+)", block, re.M) or [None, ""])[1]
            fields["actions"] = re.findall(r'^\t\t"(.*?)": "(.*?)"', block, re.M)
            if fields.get("appname") == CAPTION:
                shown.append(fields)
        return shown

    def window(self):
        found = self.desk.search("--onlyvisible", "--class", "Dunst")
        return found[0] if found else None


@contextlib.contextmanager
def hidden_with_dunst(binary, name, ini_extra=b""):
    """dunst, bob in the channel, and the program started hidden from a stored nickname (with what
    ini_extra adds to its INI file): yields (checks, desk, dunst, bob)."""
    c = Checks()
    with Desktop(binary, name) as desk:
        dunst = Dunst(desk)
        peer = joined_peer()
        desk.write_ini("alice")
        with open(desk.ini_path(), "ab") as f:
            f.write(ini_extra)
        desk.start_program()
        c.require(peer.wait_containing(b":alice!~USERNAME@127.0.0.1 JOIN", 10),
                  "a stored nickname connects at once and joins")
        c.require(wait_until(lambda: desk.tray_icon(), 10), "the tray icon appears")
        c.expect(desk.main_window() is None, "and the window starts hidden")
        yield c, desk, dunst, peer
    c.finish()


def notify_while_hidden(binary):
    with hidden_with_dunst(binary, "notify-hidden") as (c, desk, dunst, peer):
        peer.send(b"privmsg #Ostrova :" + "こんにちは、<b>carol</b> & みんな".encode("iso2022_jp"))
        c.require(wait_until(lambda: dunst.received(), 5), "a channel line while hidden is notified")
        time.sleep(0.5)
        got = dunst.received()
        c.expect(len(got) == 1, f"once: {len(got)}")
        n = got[0]
        c.expect(n.get("summary") == "bob", f"with the sender as its summary: {n.get('summary')!r}")
        c.expect(n.get("body") == "こんにちは、&lt;b&gt;carol&lt;/b&gt; &amp; みんな",
                 f"and the line as its body, escaped for a daemon that reads markup: {n.get('body')!r}")
        c.expect(("default", "表示") in n["actions"], f"a click on it is its default action: {n['actions']}")
        c.expect(n["urgency"] == "NORMAL", f"at normal urgency: {n['urgency']}")
        c.expect(icon_looks(desk, NEW_MESSAGE_LINE), "besides the new-message picture")
        popup = wait_until(dunst.window, 5)
        c.require(popup, "dunst shows it")
        desk.screenshot("notification")
        desk.click_centre(popup)
        wid = wait_until(lambda: desk.main_window(), 5)
        c.expect(wid, "clicking it shows the window")
        c.expect(icon_looks(desk, NORMAL_LINE), "and the picture is normal again")
        time.sleep(INTERVAL + 0.5)  # past the interval, so only the shown window holds it back
        peer.send(b"privmsg #Ostrova :while shown")
        time.sleep(0.8)
        c.expect(len(dunst.received()) == 1, "lines while the window is shown are not notified")


def notify_burst(binary):
    with hidden_with_dunst(binary, "notify-burst") as (c, desk, dunst, peer):
        start = time.monotonic()
        for i in range(100):
            peer.send(b"privmsg #Ostrova :line %d" % i)
        c.require(wait_until(lambda: dunst.received(), 5), "the burst is notified")
        time.sleep(1.0)
        got = dunst.received()
        c.expect(len(got) == 1 and got[0].get("body") == "line 0",
                 f"a burst of 100 lines gives one notification, for its first line: {[n.get('body') for n in got]}")
        wait_until(lambda: time.monotonic() - start >= INTERVAL - 1.5, INTERVAL)
        peer.send(b"privmsg #Ostrova :too soon")
        time.sleep(0.5)
        c.expect(len(dunst.received()) == 1, "a line within the interval is not notified")
        wait_until(lambda: time.monotonic() - start >= INTERVAL + 0.5, INTERVAL)
        peer.send(b"privmsg #Ostrova :next interval")
        c.expect(wait_until(lambda: len(dunst.received()) == 2, 5), "the next interval gives the next one")
        got = dunst.received()
        c.expect(got[-1].get("body") == "next interval", f"for the line that opened it: {got[-1].get('body')!r}")
        desk.screenshot("burst")


def notify_off(binary):
    with hidden_with_dunst(binary, "notify-off", b"Notify=0\r\n") as (c, desk, dunst, peer):
        peer.send(b"privmsg #Ostrova :nobody is told")
        c.expect(icon_looks(desk, NEW_MESSAGE_LINE), "the line arrives: the new-message picture")
        time.sleep(1.0)
        c.expect(dunst.received() == [], f"Notify=0 in [Parlavo] sends no notification: {dunst.received()}")
        with open(desk.ini_path(), "rb") as f:
            c.expect(b"Notify=0\r\n" in f.read(), "and the key stays in the file")


SCENARIOS = {f.__name__: f for f in (notify_while_hidden, notify_burst, notify_off)}

if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[2] not in SCENARIOS:
        sys.exit(f"usage: {sys.argv[0]} BINARY {{{','.join(SCENARIOS)}}}")
    SCENARIOS[sys.argv[2]](sys.argv[1])
