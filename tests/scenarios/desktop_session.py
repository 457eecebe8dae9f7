"""One desktop session for the real binary: Xvfb, a tray host, ngircd, a stand-in host, raw IRC peers, xdotool."""
import contextlib
import ctypes
import json
import os
import random
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time

IRC_PORT = 6667
HOST_PORT = 6918
CAPTION = "Quivera 雑談プラグイン"
CAPTION_MARK = "＊"  # before the caption while a message waits unseen and there is no tray icon
# The two tray looks differ only in the colour of the zig-zag line.
NORMAL_LINE = (0, 0, 255)
NEW_MESSAGE_LINE = (255, 64, 0)

NGIRCD_CONF = """[Global]
Name = irc.test.local
Info = parlavo test server
AdminInfo1 = test
AdminInfo2 = test
AdminEMail = test@test.local
Listen = 127.0.0.1
Ports = 6667
MotdPhrase = test
PidFile = {folder}/ngircd.pid
[Limits]
MaxConnectionsIP = 0
MaxPenaltyTime = 0
[Options]
DNS = no
Ident = no
PAM = no
"""

# A panel with nothing but its notification area, so that no first-start dialog asks for a layout.
XFCE_PANEL_XML = """<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="28"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
"""
XFCONFD = "/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd"
WATCHER = ("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher")
ITEM_INTERFACE = "org.kde.StatusNotifierItem"


def wait_until(done, timeout, step=0.02):
    end = time.monotonic() + timeout
    while True:
        result = done()
        if result or time.monotonic() >= end:
            return result
        time.sleep(step)


def port_open(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=0.2):
            return True
    except OSError:
        return False


def start_ngircd(folder):
    """ngircd in the foreground; as root it drops to nobody, so its folder is world-writable."""
    os.makedirs(folder, exist_ok=True)
    os.chmod(folder, 0o777)
    conf = os.path.join(folder, "ngircd.conf")
    text = NGIRCD_CONF.format(folder=folder)
    if os.getuid() != 0:
        # It would try to change to nobody and fail in a user namespace: stay who we are.
        text = text.replace("[Global]\n", f"[Global]\nServerUID = {os.getuid()}\nServerGID = {os.getgid()}\n", 1)
    with open(conf, "w") as f:
        f.write(text)
    log = open(os.path.join(folder, "ngircd.log"), "ab")
    proc = subprocess.Popen(["ngircd", "-n", "-f", conf], stdout=log, stderr=log)
    if not wait_until(lambda: port_open(IRC_PORT), 5):
        raise RuntimeError("ngircd did not come up")
    return proc


class LineReader:
    """Reads CR LF lines from a socket in a thread; lines are bytes without CR LF."""

    def __init__(self, sock):
        self.sock = sock
        self.lines = []
        self.pos = 0
        self.closed = False
        self.lock = threading.Lock()
        threading.Thread(target=self._run, daemon=True).start()

    def _run(self):
        pending = b""
        while True:
            try:
                data = self.sock.recv(65536)
            except OSError:
                data = b""
            if not data:
                self.closed = True
                return
            pending += data
            *done, pending = pending.split(b"\r\n")
            with self.lock:
                self.lines.extend(done)

    def wait_line(self, match, timeout=5):
        """The first line from the read position on for which match(line) holds; None on time-out."""
        found = []

        def look():
            with self.lock:
                while self.pos < len(self.lines):
                    line = self.lines[self.pos]
                    self.pos += 1
                    if match(line):
                        found.append(line)
                        return True
            return False

        wait_until(look, timeout, 0.005)
        return found[0] if found else None

    def wait_containing(self, piece, timeout=5):
        return self.wait_line(lambda l: piece in l, timeout)


class IrcPeer(LineReader):
    """A second client speaking raw IRC to ngircd."""

    def __init__(self, nick):
        super().__init__(socket.create_connection(("127.0.0.1", IRC_PORT), timeout=5))
        self.sock.settimeout(None)
        self.nick = nick
        self.send(b"NICK " + nick)
        self.send(b"USER peer 0 * :raw peer")
        if self.wait_containing(b" 376 ") is None:
            raise RuntimeError("peer login failed")

    def send(self, line):
        self.sock.sendall(line + b"\r\n")

    def join(self, channel=b"#Ostrova"):
        self.send(b"JOIN " + channel)
        return self.wait_containing(b" 366 ") is not None

    def close(self):
        self.sock.close()


class StandinHost:
    """The host application: the standin-host program built beside the binary, on 127.0.0.1:6918; records
    what the program registers, can ask for the window."""

    def __init__(self, program, log_path):
        self.link = None  # the newest link's peer address, once a program has linked
        self.received = b""  # what the newest link has sent
        self.lock = threading.Lock()
        self.log = open(log_path, "ab")
        self.proc = subprocess.Popen([program, "--port", str(HOST_PORT), "--bytes"], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=self.log)
        listening = threading.Event()
        threading.Thread(target=self._run, args=(listening,), daemon=True).start()
        if not listening.wait(10):
            self.stop()
            raise RuntimeError("the stand-in host did not come up")

    def _run(self, listening):
        # A program started later in the same session links anew; the newest link is the one recorded.
        for raw in self.proc.stdout:
            self.log.write(raw)
            self.log.flush()
            line = raw.decode("utf-8", "replace").rstrip("\n")
            with self.lock:
                if line.startswith("listening on "):
                    listening.set()
                elif line.startswith("connected: "):
                    self.link, self.received = line[len("connected: "):], b""
                elif line.startswith("bytes: "):
                    self.received += bytes.fromhex(line[len("bytes: "):])

    def _command(self, line):
        self.proc.stdin.write(line + b"\n")
        self.proc.stdin.flush()

    def send(self, data):
        """Any bytes, to the linked program: the host's console takes them escaped."""
        self._command(b"send " + b"".join(bytes([c]) if 0x21 <= c <= 0x7E and c != 0x5C else b"\\x%02x" % c
                                            for c in data))

    def close_link(self):
        self._command(b"close")

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(3)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.log.close()


def lock_pid(n):
    """The process id in /tmp/.X<n>-lock, or None."""
    try:
        with open(f"/tmp/.X{n}-lock") as f:
            return int(f.read().strip())
    except (OSError, ValueError):
        return None

def free_display():
    """A display number with no lock and no socket; /tmp is shared by every namespace."""
    while True:
        n = random.randint(100, 899)
        if not os.path.exists(f"/tmp/.X{n}-lock") and not os.path.exists(f"/tmp/.X11-unix/X{n}"):
            return n


def read_ppm(data):
    """(width, height, bytes) of a binary PPM (P6, maxval 255)."""
    tokens = []
    pos = 0
    while len(tokens) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        tokens.append(data[pos:end])
        pos = end
    assert tokens[0] == b"P6" and tokens[3] == b"255", tokens
    return int(tokens[1]), int(tokens[2]), data[pos + 1:]


def crop(width, pixels, left, top, right, bottom):
    """The rgb bytes of the rectangle [left, right) x [top, bottom) of a picture width pixels wide."""
    return b"".join(pixels[(y * width + left) * 3:(y * width + right) * 3] for y in range(top, bottom))


def count_colour(pixels, colour, tolerance=24):
    r0, g0, b0 = colour
    n = 0
    for i in range(0, len(pixels) - 2, 3):
        if abs(pixels[i] - r0) <= tolerance and abs(pixels[i + 1] - g0) <= tolerance and abs(pixels[i + 2] - b0) <= tolerance:
            n += 1
    return n


def icon_pixmap_colours(pixmaps):
    """(normal, new-message) line pixels over the pictures of a StatusNotifierItem IconPixmap (ARGB32, network order)."""
    normal = new = 0
    for width, height, data in pixmaps:
        rgb = b"".join(bytes(data[i + 1:i + 4]) for i in range(0, len(data) - 3, 4) if data[i] > 128)
        normal += count_colour(rgb, NORMAL_LINE, 40)
        new += count_colour(rgb, NEW_MESSAGE_LINE, 40)
    return normal, new


class Desktop:
    """Xvfb with a session bus and a tray host (and openbox when asked), ngircd, a stand-in host, and the
    program copied into a folder of its own. tray: "trayer" (XEmbed), "xfce" (xfce4-panel's notification
    area, a StatusNotifierItem host) or None."""

    def __init__(self, binary, name, window_manager=False, irc=True, host=True, tray="trayer"):
        self.binary = binary
        self.name = name
        self.procs = []  # started here, stopped in reverse order
        self.folder = tempfile.mkdtemp(prefix=f"parlavo-{name}-")
        self.shots = os.path.join(os.path.dirname(os.path.abspath(binary)), "desktop-shots")
        os.makedirs(self.shots, exist_ok=True)
        self.env = dict(os.environ)
        runtime = os.path.join(self.folder, "runtime")
        os.makedirs(runtime, mode=0o700)
        self.env["XDG_RUNTIME_DIR"] = runtime
        self.env["QT_QPA_PLATFORM"] = "xcb"
        self.env["XDG_CONFIG_HOME"] = os.path.join(self.folder, "config")
        self.env["XDG_STATE_HOME"] = os.path.join(self.folder, "state")
        self.env["NO_AT_BRIDGE"] = "1"  # no accessibility bus that would outlive the session
        self.tray_kind = tray
        self.trayer = None
        self.panel = None
        # On a busy machine a client now and then cannot open a display that xdpyinfo reaches,
        # again and again on that display: then the whole display is started anew.
        for attempt in range(3):
            try:
                self._start_display(window_manager or tray == "xfce")
                break
            except RuntimeError:
                self._stop_procs()
                if attempt == 2:
                    raise
        try:
            self.ngircd = start_ngircd(os.path.join(self.folder, "irc")) if irc else None
            if self.ngircd:
                self.procs.append(("ngircd", self.ngircd))
            self.host = StandinHost(os.path.join(os.path.dirname(os.path.abspath(binary)), "standin-host"),
                                    os.path.join(self.folder, "standin-host.log")) if host else None
        except BaseException:
            self.host = None
            self.close()
            raise
        self.program = None
        self.program_started = None

    # --- processes

    def _start(self, argv, label, **kw):
        log = open(os.path.join(self.folder, f"{label}.log"), "ab")
        proc = subprocess.Popen(argv, env=self.env, stdout=log, stderr=log, **kw)
        self.procs.append((label, proc))
        return proc

    def _start_bus(self):
        """A session bus of the session's own, so that no outside bus or watcher is ever seen."""
        path = os.path.join(self.folder, "bus")
        bus = self._start(["dbus-daemon", "--session", "--nofork", "--nopidfile", f"--address=unix:path={path}"],
                          "dbus-daemon")
        if not wait_until(lambda: os.path.exists(path) or bus.poll() is not None, 5) or bus.poll() is not None:
            raise RuntimeError("no session bus")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = f"unix:path={path}"

    def _start_display(self, window_manager):
        self._start_bus()
        self._start_x()
        if window_manager:
            self._start_x_client(["openbox", "--sm-disable"], "openbox",
                                 lambda: self._root_has("_NET_SUPPORTING_WM_CHECK"))
        if self.tray_kind == "trayer":
            self.start_trayer()
        elif self.tray_kind == "xfce":
            self.start_xfce_panel()

    def start_trayer(self):
        # The program adds its icon first thing and waits 2 s a try when no tray owns the
        # selection yet, so the tray must be really up before any program starts.
        self.trayer = self._start_x_client(
            ["trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120",
             "--heighttype", "pixel", "--height", "28", "--transparent", "false", "--SetDockType", "true",
             "--SetPartialStrut", "false"], "trayer", self._tray_selection_owned)
        return self.trayer

    def start_xfce_panel(self):
        """xfce4-panel with one notification-area plugin; up once its watcher reports a host."""
        channel = os.path.join(self.env["XDG_CONFIG_HOME"], "xfce4", "xfconf", "xfce-perchannel-xml")
        os.makedirs(channel, exist_ok=True)
        with open(os.path.join(channel, "xfce4-panel.xml"), "w") as f:
            f.write(XFCE_PANEL_XML)
        if not any(label == "xfconfd" for label, _ in self.procs):
            self._start([XFCONFD], "xfconfd")
        self.panel = self._start_x_client(["xfce4-panel", "--disable-wm-check"], "xfce4-panel",
                                          lambda: self.watcher("IsStatusNotifierHostRegistered") is True)
        return self.panel

    def _start_x_client(self, argv, label, ready, tries=3):
        """Starts an X client and waits until ready() holds; on a busy machine a client now and
        then fails to open a display that is up, so one that exits early is started again."""
        for _ in range(tries):
            proc = self._start(argv, label)
            if wait_until(lambda: ready() or proc.poll() is not None, 15) and proc.poll() is None and ready():
                return proc
            proc.kill()
            proc.wait()
        with open(os.path.join(self.folder, f"{label}.log"), "rb") as f:
            raise RuntimeError(f"{label} did not come up: {f.read().decode(errors='replace')!r}")

    def _start_x(self):
        for _ in range(20):
            n = free_display()
            proc = subprocess.Popen(["Xvfb", f":{n}", "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=self.env)
            if wait_until(lambda: os.path.exists(f"/tmp/.X11-unix/X{n}") or proc.poll() is not None, 5) \
                    and proc.poll() is None:
                self.env["DISPLAY"] = f":{n}"
                # Sessions in other namespaces share /tmp: one that picked the same number at the
                # same moment owns the display when the lock file names its server, not ours.
                if wait_until(lambda: self.x(["xdpyinfo"], check=False).returncode == 0, 5) \
                        and lock_pid(n) == proc.pid and proc.poll() is None:
                    self.procs.append(("Xvfb", proc))
                    return
            proc.kill()
            proc.wait()
        raise RuntimeError("no Xvfb display")

    def start_program(self, nick=None, font_name="ＭＳ ゴシック", font_size="9"):
        """Copies the binary beside its own Parlavo.ini (written when nick is given) and starts it."""
        exe = os.path.join(self.folder, "parlavo")
        if not os.path.exists(exe):
            shutil.copy2(self.binary, exe)
        if nick is not None:
            self.write_ini(nick, font_name, font_size)
        self.program_started = time.monotonic()
        self.program = self._start([exe], "parlavo")
        return self.program

    def write_ini(self, nick, font_name="ＭＳ ゴシック", font_size="9"):
        text = f"[Parlavo]\r\nNick={nick}\r\nFontName={font_name}\r\nFontSize={font_size}\r\n"
        with open(self.ini_path(), "wb") as f:
            f.write(text.encode("cp932"))

    def ini_path(self):
        return os.path.join(self.folder, "Parlavo.ini")

    def program_log(self):
        with open(os.path.join(self.folder, "parlavo.log"), "rb") as f:
            return f.read().decode("utf-8", "replace")

    def wait_program_end(self, timeout):
        try:
            self.program.wait(timeout)
            return True
        except subprocess.TimeoutExpired:
            return False

    def _stop_procs(self):
        for label, proc in reversed(self.procs):
            if proc.poll() is None:
                proc.send_signal(signal.SIGTERM)
                try:
                    proc.wait(3)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
        self.procs = []

    def close(self):
        if self.host:
            self.host.stop()
        self._stop_procs()
        shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # --- D-Bus

    def busctl(self, *args, check=False):
        """busctl on the session's bus; the JSON it prints, or None when the call failed."""
        out = subprocess.run(["busctl", "--user", "--json=short", *args], env=self.env, capture_output=True,
                             timeout=20)
        if out.returncode != 0:
            if check:
                raise RuntimeError(f"busctl {args}: {out.stderr.decode(errors='replace')}")
            return None
        text = out.stdout.decode()
        try:
            return json.loads(text) if text.strip() else {}
        except ValueError:  # a command that answers in text whatever --json says
            return {"text": text}

    def watcher(self, prop):
        reply = self.busctl("get-property", *WATCHER, prop)
        return None if reply is None else reply["data"]

    def sni_items(self):
        """The items registered with the watcher, as "service/path" strings."""
        return self.watcher("RegisteredStatusNotifierItems") or []

    def sni_item(self):
        """(service, path) of the one registered item, or None."""
        items = self.sni_items()
        if len(items) != 1:
            return None
        service, _, path = items[0].partition("/")
        return service, "/" + path

    def sni_get(self, prop):
        item = self.sni_item()
        reply = item and self.busctl("get-property", item[0], item[1], ITEM_INTERFACE, prop)
        return None if not reply else reply["data"]

    def sni_call(self, method, *args):
        item = self.sni_item()
        return item is not None and self.busctl("call", item[0], item[1], ITEM_INTERFACE, method, *args) is not None

    def sni_menu(self):
        """The exported menu's top level as [(id, label or None, type)], in order; None without a menu."""
        item = self.sni_item()
        path = self.sni_get("Menu")
        if item is None or not path or path == "/NO_DBUSMENU":
            return None
        reply = self.busctl("call", item[0], path, "com.canonical.dbusmenu", "GetLayout", "iias", "--", "0", "-1", "0")
        if reply is None:
            return None
        _, (_, _, children) = reply["data"]
        entries = []
        for child in children:
            ident, props, _ = child["data"]
            entries.append((ident, props.get("label", {}).get("data"), props.get("type", {}).get("data", "standard")))
        return entries

    def sni_menu_click(self, ident):
        """What a host sends when its menu's item is chosen."""
        item = self.sni_item()
        path = self.sni_get("Menu")
        if item is None or ident is None or not path:
            return False
        return self.busctl("call", item[0], path, "com.canonical.dbusmenu", "Event", "isvu",
                           str(ident), "clicked", "i", "0", "0") is not None

    def sni_icon_colours(self):
        """(normal, new-message) line pixels of the picture the host is given, or None."""
        pixmaps = self.sni_get("IconPixmap")
        return None if pixmaps is None else icon_pixmap_colours(pixmaps)

    # --- X

    def x(self, argv, check=True):
        return subprocess.run(argv, env=self.env, capture_output=True, check=check, timeout=20)

    def _root_has(self, atom):
        return atom in self.x(["xprop", "-root"], check=False).stdout.decode(errors="replace")

    @contextlib.contextmanager
    def _xlib(self):
        """(libX11, an open display) for what the command-line tools cannot do; None as the display when it cannot be opened."""
        x11 = ctypes.CDLL("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XGetSelectionOwner.restype = ctypes.c_ulong
        x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        display = x11.XOpenDisplay(self.env["DISPLAY"].encode())
        try:
            yield x11, display
        finally:
            if display:
                x11.XCloseDisplay(display)

    def _tray_selection_owned(self):
        """True once some client owns _NET_SYSTEM_TRAY_S0, the selection a tray icon looks for."""
        with self._xlib() as (x11, display):
            return bool(display) and \
                x11.XGetSelectionOwner(display, x11.XInternAtom(display, b"_NET_SYSTEM_TRAY_S0", 0)) != 0

    def _root_message(self, wid, message_type, data):
        """Sends a window manager request about wid as a pager does: a client message to the root window."""
        class ClientMessage(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                        ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                        ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]

        with self._xlib() as (x11, display):
            if not display:
                raise RuntimeError("cannot open the display")
            atom = lambda name: x11.XInternAtom(display, name.encode(), 0)
            event = ClientMessage(type=33, send_event=1, display=display, window=wid,  # 33: ClientMessage
                                  message_type=atom(message_type), format=32)
            event.data[:] = [atom(d) if isinstance(d, str) else d for d in data]
            substructure = (1 << 19) | (1 << 20)  # SubstructureNotifyMask | SubstructureRedirectMask
            x11.XSendEvent(display, x11.XDefaultRootWindow(display), 0, substructure, ctypes.byref(event))
            x11.XFlush(display)

    def change_wm_state(self, wid, add, *states):
        """Asks the window manager to add or remove _NET_WM_STATE_<state> for each state."""
        atoms = [f"_NET_WM_STATE_{state}" for state in states] + [0, 0]
        self._root_message(wid, "_NET_WM_STATE", [1 if add else 0, atoms[0], atoms[1], 1, 0])

    def wm_state(self, wid):
        """The _NET_WM_STATE_* names that the window carries, without the prefix."""
        out = self.x(["xprop", "-id", str(wid), "_NET_WM_STATE"], check=False).stdout.decode()
        return set(re.findall(r"_NET_WM_STATE_(\w+)", out))

    def search(self, *args):
        out = self.x(["xdotool", "search", *args], check=False).stdout.decode().split()
        return [int(w) for w in out]

    def window_type(self, wid):
        return self.x(["xprop", "-id", str(wid), "_NET_WM_WINDOW_TYPE"], check=False).stdout.decode()

    def main_window(self, visible=True):
        """The program's main window by its caption (member count or not), or None."""
        args = ["--onlyvisible"] if visible else []
        for wid in self.search(*args, "--name", "^(" + CAPTION_MARK + ")?" + CAPTION):
            if "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE" not in self.window_type(wid):
                return wid
        return None

    def tray_icon(self):
        """The program's tray icon window: the one whose type carries the KDE override."""
        for wid in self.search("--onlyvisible", "--class", "parlavo"):
            if "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE" in self.window_type(wid):
                return wid
        return None

    def geometry(self, wid):
        """(x, y, width, height) of a window on the root, from xwininfo (true corner under a window manager)."""
        out = self.x(["xwininfo", "-id", str(wid)], check=False).stdout.decode()
        get = lambda key: int(re.search(key + r":\s+(-?\d+)", out).group(1))
        return get("Absolute upper-left X"), get("Absolute upper-left Y"), get("Width"), get("Height")

    def map_state(self, wid):
        out = self.x(["xwininfo", "-id", str(wid)], check=False).stdout.decode()
        m = re.search(r"Map State:\s+(\w+)", out)
        return m.group(1) if m else "Gone"

    def window_name(self, wid):
        return self.x(["xdotool", "getwindowname", str(wid)], check=False).stdout.decode().strip()

    def pointer(self):
        out = self.x(["xdotool", "getmouselocation", "--shell"], check=False).stdout.decode()
        found = dict(re.findall(r"^(X|Y)=(-?\d+)$", out, re.M))
        return int(found.get("X", -1)), int(found.get("Y", -1))

    def click(self, x, y, button=1, repeat=1):
        # --sync waits for the pointer to move: for seconds when it is already there.
        if self.pointer() != (x, y):
            self.x(["xdotool", "mousemove", "--sync", str(x), str(y)])
        argv = ["xdotool", "click"]
        if repeat > 1:
            argv += ["--repeat", str(repeat), "--delay", "80"]
        self.x(argv + [str(button)])

    def click_window(self, wid, x, y, button=1, repeat=1):
        gx, gy, _, _ = self.geometry(wid)
        self.click(gx + x, gy + y, button, repeat)

    def click_centre(self, wid, button=1, repeat=1):
        x, y, w, h = self.geometry(wid)
        self.click(x + w // 2, y + h // 2, button, repeat)

    def activate(self, wid):
        """Raises and focuses the window; true once the window manager reports it active."""
        def active():
            self.x(["xdotool", "windowactivate", "--sync", str(wid)], check=False)
            return self.x(["xdotool", "getactivewindow"], check=False).stdout.decode().strip() == str(wid)
        return wait_until(active, 5, 0.1)

    def close_box(self, wid, done, timeout=15):
        """The window manager's close command on the window, as its close button gives it
        (_NET_CLOSE_WINDOW, so openbox sends WM_DELETE_WINDOW); true once done() holds.
        Not alt+F4: openbox now and then drops that key (the program then never sees a close),
        and raising the window again to resend it would undo a close that was only slow. The request is repeated
        while nothing happens: a second close of a window that was already closed does nothing."""
        end = time.monotonic() + timeout
        while True:
            self._root_message(wid, "_NET_CLOSE_WINDOW", [0, 2, 0, 0, 0])  # 2: from a pager or taskbar
            if wait_until(done, min(3, max(0, end - time.monotonic()))):
                return True
            if time.monotonic() >= end:
                return False

    def key(self, *keys):
        self.x(["xdotool", "key", "--delay", "50", *keys])

    def type_text(self, text):
        self.x(["xdotool", "type", "--delay", "50", text])

    def grab(self, wid=None):
        """(width, height, rgb bytes) of a window or of the whole screen."""
        target = "root" if wid is None else str(wid)
        data = self.x(["import", "-window", target, "-depth", "8", "ppm:-"]).stdout
        return read_ppm(data)

    def screenshot(self, label, wid=None):
        path = os.path.join(self.shots, f"{self.name}-{label}.png")
        self.x(["import", "-window", "root" if wid is None else str(wid), path])
        print(f"screenshot: {path}", flush=True)
        return path

    def icon_colours(self):
        """How many pixels of the icon show the normal and the new-message line colour."""
        wid = self.tray_icon()
        if wid is None:
            return None
        _, _, pixels = self.grab(wid)
        return count_colour(pixels, NORMAL_LINE, 40), count_colour(pixels, NEW_MESSAGE_LINE, 40)

    def panel_icon_colours(self, rows=28):
        """(normal, new-message) line pixels in the strip of the screen where the panel lies."""
        width, _, pixels = self.grab()
        strip = crop(width, pixels, 0, 0, width, rows)
        return count_colour(strip, NORMAL_LINE, 40), count_colour(strip, NEW_MESSAGE_LINE, 40)

    def panel_menu(self):
        """The menu the panel's notification area opened for an item: (x, y, width, height), or None."""
        for wid in self.search("--onlyvisible", "--class", "wrapper-2.0"):
            geometry = self.geometry(wid)
            if geometry[3] > 20 and geometry[1] >= 20:
                return geometry
        return None

    def tray_popup(self):
        """The tray menu while it is open: a visible window of the program that is neither its main window nor its icon."""
        for wid in self.search("--onlyvisible", "--class", "parlavo"):
            if "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE" in self.window_type(wid):
                continue
            if not self.window_name(wid).startswith(CAPTION):
                return wid
        return None


class Checks:
    """Collects failed expectations so a scenario reports all of them; exit code 1 when any failed."""

    def __init__(self):
        self.failures = []

    def expect(self, ok, what):
        print(("ok   " if ok else "FAIL ") + what, flush=True)
        if not ok:
            self.failures.append(what)
        return ok

    def require(self, ok, what):
        if not self.expect(ok, what):
            raise SystemExit(1)

    def finish(self):
        if self.failures:
            print(f"{len(self.failures)} check(s) failed", flush=True)
            raise SystemExit(1)


SWAY_CONF = """output HEADLESS-1 resolution 1024x768
xwayland disable
default_border normal
font pango:IPAGothic 10
for_window [app_id="parlavo"] floating enable
"""
WAYBAR_CONF = """{"layer": "top", "position": "top", "height": 28, "modules-left": ["tray"],
 "tray": {"icon-size": 16, "spacing": 4}}
"""


class WaylandDesktop(Desktop):
    """sway headless with waybar's tray (a StatusNotifierItem host) on a session bus of its own, the
    program as a native Wayland client. sway refuses root: run inside a user namespace as an
    ordinary uid (unshare -U --map-user=1000)."""

    def __init__(self, binary, name, irc=True, host=True, tray="waybar"):
        super().__init__(binary, name, irc=irc, host=host, tray=tray)

    def _start_display(self, window_manager):
        if os.getuid() == 0:
            raise RuntimeError("sway does not run as root; start the scenario under unshare -U --map-user=1000")
        self._start_bus()
        self.env.pop("DISPLAY", None)
        self.env.update(QT_QPA_PLATFORM="wayland", WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1",
                        WLR_RENDERER="pixman")
        conf = os.path.join(self.folder, "sway.conf")
        with open(conf, "w") as f:
            f.write(SWAY_CONF)
        runtime = self.env["XDG_RUNTIME_DIR"]
        sway = self._start(["sway", "-c", conf], "sway")

        def up():
            names = os.listdir(runtime)
            socks = [n for n in names if n.startswith("sway-ipc.")]
            displays = [n for n in names if n.startswith("wayland-") and not n.endswith(".lock")]
            if socks and displays:
                self.env["SWAYSOCK"] = os.path.join(runtime, socks[0])
                self.env["WAYLAND_DISPLAY"] = displays[0]
                return self.sway("-t", "get_outputs") is not None
            return False
        if not wait_until(lambda: up() or sway.poll() is not None, 15) or sway.poll() is not None:
            raise RuntimeError("sway did not come up: " + self._log("sway"))
        if self.tray_kind == "waybar":
            self.start_waybar()

    def start_waybar(self):
        bar = os.path.join(self.folder, "waybar.json")
        with open(bar, "w") as f:
            f.write(WAYBAR_CONF)
        self.panel = self._start(["waybar", "-c", bar], "waybar")
        if not wait_until(lambda: self.watcher("IsStatusNotifierHostRegistered") is True
                          or self.panel.poll() is not None, 15) or self.panel.poll() is not None:
            raise RuntimeError("waybar's tray did not come up: " + self._log("waybar"))
        return self.panel

    def _log(self, label):
        with open(os.path.join(self.folder, f"{label}.log"), "rb") as f:
            return repr(f.read().decode(errors="replace")[-2000:])

    def sway(self, *args):
        out = subprocess.run(["swaymsg", "-r", *args], env=self.env, capture_output=True, timeout=20)
        return json.loads(out.stdout) if out.returncode == 0 and out.stdout.strip() else None

    def windows(self):
        """The program's toplevels in sway's tree: [{id, name, app_id, visible, rect}]."""
        found = []

        def walk(node):
            if node.get("type") in ("con", "floating_con") and node.get("pid") and self.program \
                    and node["pid"] == self.program.pid:
                found.append(node)
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        tree = self.sway("-t", "get_tree")
        if tree:
            walk(tree)
        return found

    def main_window(self, visible=True):
        for node in self.windows():
            if re.match("^(" + CAPTION_MARK + ")?" + CAPTION, node.get("name") or "") and (node["visible"] or not visible):
                return node["id"]
        return None

    def window_node(self, con):
        return next((n for n in self.windows() if n["id"] == con), None)

    def window_name(self, con):
        node = self.window_node(con)
        return node["name"] if node else ""

    def close_window(self, con):
        """What the close box does: sway asks the client to close its toplevel."""
        return self.sway(f"[con_id={con}]", "kill") is not None

    def grab(self, con=None):
        argv = ["grim", "-t", "ppm"]
        if con is not None:
            r = self.window_node(con)["rect"]
            argv += ["-g", f"{r['x']},{r['y']} {r['width']}x{r['height']}"]
        return read_ppm(self.x(argv + ["-"]).stdout)

    def screenshot(self, label, con=None):
        path = os.path.join(self.shots, f"{self.name}-{label}.png")
        argv = ["grim"]
        if con is not None:
            node = self.window_node(con)
            r, d = node["rect"], node["deco_rect"]
            argv += ["-g", f"{r['x']},{r['y'] - d['height']} {r['width']}x{r['height'] + d['height']}"]
        self.x(argv + [path])
        print(f"screenshot: {path}", flush=True)
        return path
