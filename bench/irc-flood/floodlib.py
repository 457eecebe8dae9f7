"""What the benchmarks share: the scripted IRC server that floods its one client, and the clients measured (parlavo, irssi, HexChat)."""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "scenarios"))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
from desktop_session import Desktop, wait_until  # noqa: E402
from scripted_server import CHANNEL, ScriptedServer as FakeIrcServer  # noqa: E402  (flood.py and startup.py know it so)

IRC_PORT = 6667
ASCII_TEXT = "line {i}: the quick brown fox jumps over the lazy dog"
JAPANESE_TEXT = "{i}行目：今日はいい天気ですね。日本語の会話を流しています。"


def in_namespace(script):
    """Re-runs the calling script in a network namespace of its own, so the fixed ports are ours."""
    if os.environ.get("PARLAVO_BENCH_NETNS") != "1":
        os.environ["PARLAVO_BENCH_NETNS"] = "1"
        netns = os.path.join(ROOT, "tests", "support", "netns-run")
        os.execv(netns, [netns, sys.executable, script, *sys.argv[1:]])


def flood_lines(n, japanese):
    template = JAPANESE_TEXT if japanese else ASCII_TEXT
    codec = "iso2022_jp" if japanese else "ascii"
    return b"".join(b":bob!u@example PRIVMSG " + CHANNEL + b" :" + template.format(i=i).encode(codec) + b"\r\n"
                    for i in range(n))


def memory_kib(pid):
    """(resident, peak resident) in KiB."""
    values = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, rest = line.partition(":")
            if key in ("VmRSS", "VmHWM"):
                values[key] = int(rest.split()[0])
    return values["VmRSS"], values["VmHWM"]


class ParlavoClient:
    """The real binary with a stored nickname (so it connects at once), its window hidden or shown by the host."""

    label = "parlavo"

    def __init__(self, desk, server, shown, binary=None):
        """binary: another build to run in the same session (in a folder of its own), for before/after figures."""
        self.desk, self.server, self.shown, self.binary = desk, server, shown, binary
        self.label = "parlavo shown" if shown else "parlavo hidden"

    def _start_program(self):
        if self.binary is None:
            return self.desk.start_program(nick="bench")
        folder = os.path.join(self.desk.folder, "other-" + str(abs(hash(self.binary))))
        exe = os.path.join(folder, "parlavo")
        if not os.path.exists(exe):
            os.makedirs(folder, exist_ok=True)
            shutil.copy2(self.binary, exe)
        with open(os.path.join(folder, "Parlavo.ini"), "wb") as f:
            f.write("[Parlavo]\r\nNick=bench\r\nFontName=ＭＳ ゴシック\r\nFontSize=9\r\n".encode("cp932"))
        self.desk.program_started = time.monotonic()
        self.desk.program = self.desk._start([exe], "parlavo-other")
        return self.desk.program

    def start(self):
        self.proc = self._start_program()
        self.server.accept()
        self.server.login()
        if self.shown:
            wait_until(lambda: self.desk.host.link is not None, 5)
            # A show request that arrives while the start-up still runs is undone by its
            # hide at the end, so ask until the window stays up.
            for _ in range(20):
                self.desk.host.send(b"OPTI\r\n")
                if wait_until(lambda: self.desk.main_window(), 0.5):
                    break
            else:
                raise RuntimeError("the window did not show")
        self.server.ping(b"settled")
        return self.proc.pid

    def stop(self):
        self.server.drop()
        self.proc.terminate()
        self.proc.wait(5)


class IrssiClient:
    """irssi in tmux with a throwaway home, connected to the fake server."""

    label = "irssi"

    def __init__(self, server):
        self.server = server

    def spawn(self, connect=True):
        self.home = tempfile.mkdtemp(prefix="parlavo-irssi-")
        self.sock = os.path.join(self.home, "tmux.sock")
        command = f"irssi --home={self.home}" + (f" -c 127.0.0.1 -p {IRC_PORT} -n irssib" if connect else "")
        subprocess.run(["tmux", "-S", self.sock, "new-session", "-d", "-x", "160", "-y", "48", command],
                       check=True, env=dict(os.environ, TERM="xterm"))
        out = subprocess.run(["tmux", "-S", self.sock, "display", "-p", "#{pane_pid} #{pid}"],
                             capture_output=True, check=True).stdout.split()
        self.pid, self.tmux_pid = int(out[0]), int(out[1])
        return self.pid

    def start(self):
        self.spawn()
        self.server.accept()
        self.server.login()
        time.sleep(0.5)  # irssi asks for the channel's modes and members after the join
        self.server.ping(b"settled")
        return self.pid

    def screen(self):
        return subprocess.run(["tmux", "-S", self.sock, "capture-pane", "-p"], capture_output=True).stdout.decode(
            errors="replace")

    def stop(self):
        if self.server:
            self.server.drop()
        for pid in (self.pid, self.tmux_pid):
            try:
                os.kill(pid, 15)
            except ProcessLookupError:
                pass
        time.sleep(0.1)
        subprocess.run(["rm", "-rf", self.home])


class HexchatClient:
    """HexChat, the GUI peer: a fresh config folder with the server, the channel and ISO-2022-JP, disk logging,
    replay and throttling off, no plug-ins; run as an unprivileged user (as root it insists on a modal dialog)."""

    label = "hexchat"
    USER = 65534  # nobody
    CONFIG = ("irc_logging = 0\ntext_replay = 0\nnet_throttle = 0\nirc_nick1 = hexb\nirc_nick2 = hexb_\n"
              "irc_nick3 = hexb__\nirc_user_name = hexb\nirc_real_name = hexb\ngui_slist_skip = 1\n"
              "gui_join_dialog = 0\ngui_quit_dialog = 0\ngui_tray = 0\nirc_join_delay = 0\n"
              "irc_who_join = 0\ndcc_auto_recv = 0\ngui_input_spell = 0\n")
    SERVERS = ("v=2.16.1\n\nN=bench\nE=ISO-2022-JP\nF=10\nD=0\nS=127.0.0.1/{port}\nJ={channel}\n\n")

    def __init__(self, desk, server):
        self.desk, self.server = desk, server

    def start(self):
        self.home = tempfile.mkdtemp(prefix="parlavo-hexchat-")
        config = os.path.join(self.home, "config")
        runtime = os.path.join(self.home, "runtime")
        os.makedirs(config)
        os.makedirs(runtime, mode=0o700)
        with open(os.path.join(config, "hexchat.conf"), "w") as f:
            f.write(self.CONFIG)
        with open(os.path.join(config, "servlist.conf"), "w") as f:
            f.write(self.SERVERS.format(port=IRC_PORT, channel=CHANNEL.decode()))
        for root, dirs, files in os.walk(self.home):
            for name in [root] + [os.path.join(root, n) for n in dirs + files]:
                os.chown(name, self.USER, self.USER)
        env = dict(self.desk.env, HOME=self.home, XDG_RUNTIME_DIR=runtime, XDG_CONFIG_HOME=self.home,
                   DBUS_SESSION_BUS_ADDRESS="disabled:", NO_AT_BRIDGE="1")
        argv = ["hexchat", "-n", "-d", config]
        if os.getuid() == 0:
            argv = ["setpriv", f"--reuid={self.USER}", f"--regid={self.USER}", "--clear-groups"] + argv
        self.log = open(os.path.join(self.home, "hexchat.log"), "wb")
        self.proc = subprocess.Popen(argv, env=env, stdout=self.log, stderr=self.log)
        self.server.accept(30)
        self.server.login()
        time.sleep(0.5)  # it asks for the channel's modes after the join
        self.server.ping(b"settled")
        return self.proc.pid

    def stop(self):
        self.server.drop()
        self.proc.terminate()
        try:
            self.proc.wait(5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.log.close()
        shutil.rmtree(self.home, ignore_errors=True)


def median(values):
    return statistics.median(values)
