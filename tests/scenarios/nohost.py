"""A start with no host on 127.0.0.1:6918, under Xvfb: the program says why on the screen before it ends,
with a desktop notification (dunst) or, with no notification service, a message box:
python3 nohost.py BINARY SCENARIO."""
import os
import sys
import time

from desktop_session import CAPTION, Checks, Desktop, count_colour, wait_until
from notifications import Dunst

NO_HOST_LINE = "parlavo: no host answered on 127.0.0.1:6918 within 2000 ms; ending"
SUMMARY = "ホストアプリケーションが見つかりません"
BODY = "ホストアプリケーションが見つからないため、雑談プラグインを終了します。"
STATUS_NO_HOST = 1


def shown_windows(desk):
    """The program's visible windows but its tray icon, as (id, is a dialog)."""
    found = []
    for wid in desk.search("--onlyvisible", "--class", "parlavo"):
        kind = desk.window_type(wid)
        if "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE" not in kind:
            found.append((wid, "_NET_WM_WINDOW_TYPE_DIALOG" in kind))
    return found


class DesktopWithoutNotifications(Desktop):
    """A session bus that starts no service by itself, so that no notification daemon installed on the
    machine (dunst's D-Bus activation file, say) answers for org.freedesktop.Notifications."""

    def _start_bus(self):
        path = os.path.join(self.folder, "bus")
        conf = os.path.join(self.folder, "bus.conf")
        with open(conf, "w") as f:
            f.write(f"<busconfig><type>session</type><listen>unix:path={path}</listen><auth>EXTERNAL</auth>"
                    '<policy context="default"><allow send_destination="*" eavesdrop="true"/>'
                    '<allow eavesdrop="true"/><allow own="*"/></policy></busconfig>')
        bus = self._start(["dbus-daemon", f"--config-file={conf}", "--nofork", "--nopidfile"], "dbus-daemon")
        if not wait_until(lambda: os.path.exists(path) or bus.poll() is not None, 5) or bus.poll() is not None:
            raise RuntimeError("no session bus")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = f"unix:path={path}"


def no_host_notification(binary):
    c = Checks()
    with Desktop(binary, "no-host-notification", host=False) as desk:
        dunst = Dunst(desk)
        desk.start_program()
        seen = []
        ended = wait_until(lambda: seen.extend(shown_windows(desk)) or desk.program.poll() is not None, 10, 0.01)
        took = time.monotonic() - desk.program_started
        c.require(ended, "with no host the process ends")
        c.expect(2.0 < took < 5.0, f"a little more than 2000 ms after start ({took:.3f} s)")
        c.expect(desk.program.returncode == STATUS_NO_HOST, f"with status 1 (got {desk.program.returncode})")
        c.expect(NO_HOST_LINE in desk.program_log(), "and its line on standard error")
        c.expect(seen == [], f"without ever showing a window: {seen}")
        got = dunst.received()
        c.expect(len(got) == 1, f"after one desktop notification: {got}")
        if got:
            c.expect(got[0].get("summary") == SUMMARY, f"that says the host was not found: {got[0].get('summary')!r}")
            c.expect(got[0].get("body") == BODY, f"and that the plug-in ends: {got[0].get('body')!r}")
            c.expect(got[0]["actions"] == [], f"with nothing to click for: {got[0]['actions']}")
        popup = wait_until(dunst.window, 5)
        c.expect(popup, "dunst shows it after the program has gone")
        desk.screenshot("notification")
    c.finish()


def no_host_message_box(binary):
    c = Checks()
    with DesktopWithoutNotifications(binary, "no-host-box", window_manager=True, host=False) as desk:
        desk.start_program()
        box = wait_until(lambda: next((w for w, dialog in shown_windows(desk) if dialog), None), 10)
        c.require(box, "with no notification service, a message box shows")
        took = time.monotonic() - desk.program_started
        c.expect(2.0 < took < 5.0, f"a little more than 2000 ms after start ({took:.3f} s)")
        c.expect(desk.window_name(box) == CAPTION, f"under the program's caption: {desk.window_name(box)!r}")
        c.expect([w for w, dialog in shown_windows(desk) if not dialog] == [], "and no other window")
        c.expect(NO_HOST_LINE in desk.program_log(), "the line on standard error comes first")
        time.sleep(0.5)
        path = desk.screenshot("box", box)
        width, height, pixels = desk.grab(box)
        c.expect(200 < width < 700 and 80 < height < 400, f"a small box: {width}x{height} ({path})")
        c.expect(count_colour(pixels, (0, 0, 0), 60) > 200, f"with its text drawn: {path}")
        c.expect(desk.program.poll() is None, "the program waits while the box is up")
        c.expect(desk.activate(box), "the box takes the focus")
        desk.key("Return")
        c.expect(desk.wait_program_end(5), "its button ends the program")
        c.expect(desk.program.returncode == STATUS_NO_HOST, f"with status 1 (got {desk.program.returncode})")
    c.finish()


SCENARIOS = {f.__name__: f for f in (no_host_notification, no_host_message_box)}

if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[2] not in SCENARIOS:
        sys.exit(f"usage: {sys.argv[0]} BINARY {{{','.join(SCENARIOS)}}}")
    SCENARIOS[sys.argv[2]](sys.argv[1])
