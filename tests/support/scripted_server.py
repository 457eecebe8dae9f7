#!/usr/bin/env python3
"""The scripted IRC server of the tests and benchmarks: listens on 127.0.0.1:6667, takes its client
through the login, and then does what its script says.

As a module (the benchmarks): ScriptedServer serves one client at a time, Link is one accepted
connection. As a program (the whole-program tests): runs one scenario in a process of its own, so
that it can keep sending while the program is busy, and talks to the test on stdout, one line per
event ("listening", "ready", "result KEY VALUE", "done"); it ends when its scenario is over and
stdin closes. The "console" scenario takes its commands on stdin instead (see console()).
"""
import fcntl
import os
import select
import socket
import struct
import sys
import termios
import threading
import time

PORT = 6667
CHANNEL = b"#Ostrova"


def say(*words):
    try:
        print(*words, flush=True)
    except BrokenPipeError:
        # Whoever read us has gone (a benchmark ends at once): the rest goes nowhere.
        sys.stdout = open(os.devnull, "w")


def result(key, value):
    say("result", key, value)


def listener(port, send_buffer=None):
    """A socket listening on 127.0.0.1 at port."""
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    if send_buffer:
        server.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, send_buffer)
    server.bind(("127.0.0.1", port))
    server.listen(4)
    return server


class Link:
    """One accepted connection; a reader thread keeps what the client sends unless told not to read."""

    def __init__(self, server, timeout=60, read=True):
        server.settimeout(timeout)
        self.sock, _ = server.accept()
        self.sock.settimeout(None)
        self.lines = []
        self.dropped = 0  # lines removed from the front of lines so far
        self.closed = False
        self.lock = threading.Condition()
        if read:
            threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        pending = b""
        while True:
            try:
                data = self.sock.recv(1 << 16)
            except OSError:
                data = b""
            with self.lock:
                if not data:
                    self.closed = True
                    self.lock.notify_all()
                    return
                pending += data
                *done, pending = pending.split(b"\r\n")
                self.lines.extend(done)
                # Long floods are answered line by line: keep only what a test still looks for.
                if len(self.lines) > 100000:
                    del self.lines[:50000]
                    self.dropped += 50000
                self.lock.notify_all()

    def wait_line(self, match, timeout):
        """The first line for which match holds, from the start of what was kept; None on time-out."""
        end = time.monotonic() + timeout
        with self.lock:
            # Counted from the first line ever received: the reader drops lines from the front
            # while this waits, and an index into what is kept would then skip the lines after it.
            seen = self.dropped
            while True:
                for i in range(max(seen - self.dropped, 0), len(self.lines)):
                    if match(self.lines[i]):
                        return self.lines[i]
                seen = self.dropped + len(self.lines)
                left = end - time.monotonic()
                if left <= 0 or self.closed:
                    return None
                self.lock.wait(left)

    def send(self, data):
        self.sock.sendall(data)

    def login(self, timeout=20, force_join=False):
        """Answers a capability query, welcomes the client under the nickname it asked for, and waits for
        its join; force_join puts a client that does not join by itself into the channel instead."""
        answered_cap = False

        def registering(line):
            return line.startswith(b"USER ") or (not answered_cap and line.startswith(b"CAP LS"))

        while True:
            line = self.wait_line(registering, timeout)
            if line is None:
                raise RuntimeError("no USER line")
            if line.startswith(b"USER "):
                break
            answered_cap = True
            self.send(b":srv CAP * LS :\r\n")
        nick_line = self.wait_line(lambda l: l.startswith(b"NICK "), 0)
        if nick_line is None:
            raise RuntimeError("no NICK line")
        nick = nick_line.split(b" ", 1)[1].lstrip(b":").strip()
        self.send(b":srv 001 " + nick + b" :welcome\r\n:srv 376 " + nick + b" :end\r\n")
        if force_join:
            self.send(b":" + nick + b"!u@example JOIN :" + CHANNEL + b"\r\n"
                      b":srv 353 " + nick + b" = " + CHANNEL + b" :" + nick + b" bob\r\n"
                      b":srv 366 " + nick + b" " + CHANNEL + b" :end\r\n")
            if self.ping(b"login", timeout) is None:
                raise RuntimeError("no answer after the join")
        elif self.wait_line(lambda l: l == b"join " + CHANNEL, timeout) is None:
            raise RuntimeError("no join")
        return nick

    def ping(self, token, timeout, behind=b""):
        """Seconds from sending behind and then PING :token until its PONG is read; None on time-out."""
        start = time.monotonic()
        self.send(behind + b"PING :" + token + b"\r\n")
        if self.wait_line(lambda l: l.startswith(b"PONG ") and l.endswith(b":" + token), timeout) is None:
            return None
        return time.monotonic() - start

    def close(self):
        # The reader thread's recv holds the socket: without the shutdown, close() sends nothing yet.
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.sock.close()

    def reset(self):
        """Drops the link with a reset, as a crashed server would."""
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        # The reader thread's recv holds the socket: end it first, or close() sends nothing yet.
        self.sock.shutdown(socket.SHUT_RD)
        with self.lock:
            while not self.closed:
                self.lock.wait(1)
        self.sock.close()


def ping_stream(server, rate, seconds):
    """PINGs at a steady rate (as far as the program lets the bytes in), then one last PING."""
    link = Link(server)
    link.login()
    say("ready")
    line_size = len(b"PING :t00000000\r\n")
    sent = 0
    start = time.monotonic()
    end = start + seconds
    n = 0
    while True:
        now = time.monotonic()
        if now >= end:
            break
        due = int(rate * (now - start)) - sent
        if due < line_size:
            time.sleep(0.005)
            continue
        # Never more than 100 ms ahead of the rate, so the stream stays steady.
        count = min(due, int(rate * 0.1)) // line_size
        chunk = b"".join(b"PING :t%08d\r\n" % (n + i) for i in range(count))
        n += count
        view = memoryview(chunk)
        while view and time.monotonic() < end:
            _, writable, _ = select.select([], [link.sock], [], max(0.0, end - time.monotonic()))
            if writable:
                try:
                    done = link.sock.send(view)
                except BlockingIOError:
                    done = 0
                sent += done
                view = view[done:]
        if view:
            break
    queued = struct.unpack("i", fcntl.ioctl(link.sock, termios.TIOCOUTQ, b"\0\0\0\0"))[0]
    result("server_queued_bytes", queued)
    result("streamed_bytes", sent)
    result("streamed_seconds", "%.2f" % (time.monotonic() - start))
    say("streamed")
    took = link.ping(b"final", 120)
    result("final_pong_ms", "none" if took is None else int(took * 1000))


def stalled_reader(server, megabytes):
    """Asks for PONGs and never reads them; reports when the program gives the link up, then takes its retry."""
    link = Link(server, read=False)
    # Reads the login by hand; from the welcome on nothing is read, so every PONG stays queued.
    got = b""
    while b"USER " not in got or not got.endswith(b"\r\n"):
        data = link.sock.recv(4096)
        if not data:
            raise RuntimeError("closed during login")
        got += data
    link.send(b":srv 001 alice :welcome\r\n:srv 376 alice :end\r\n")
    say("ready")
    token = b"x" * 400
    chunk = b"".join(b"PING :" + token + b"%06d\r\n" % i for i in range(256))
    sent = 0
    lost = None
    link.sock.settimeout(1.0)
    deadline = time.monotonic() + 60
    while sent < megabytes * 1024 * 1024 and time.monotonic() < deadline:
        try:
            sent += link.sock.send(chunk)
        except socket.timeout:
            continue
        except OSError as e:
            lost = e.__class__.__name__
            break
    result("requested_bytes", sent)
    result("link_lost", lost or "no")
    say("asked")
    try:
        retry = Link(server, timeout=60)
    except socket.timeout:
        result("reconnected", "no")
        return
    first = retry.wait_line(lambda l: True, 10)
    result("reconnected", "yes")
    result("first_line", (first or b"").decode("latin-1"))


def ctcp_long(server):
    """CTCP requests whose replies would not fit one line: a 10 KiB nickname, a 20 KB PING argument."""
    link = Link(server)
    link.login()
    say("ready")
    long_nick = b"n" * 10240
    link.send(b":" + long_nick + b"!u@h PRIVMSG alice :\x01VERSION\x01\r\n")
    link.send(b":bob!u@h PRIVMSG alice :\x01PING " + b"9" * 20000 + b"\x01\r\n")
    link.send(b":carol!u@h PRIVMSG alice :\x01PING \x1b$B" + b"$\"" * 5000 + b"\x1b(B\x01\r\n")
    took = link.ping(b"after-ctcp", 30)
    result("after_pong_ms", "none" if took is None else int(took * 1000))
    with link.lock:
        lines = list(link.lines)
    at = lines.index(b"join #Ostrova")
    for line in lines[at + 1:]:
        result("line", "%d %s" % (len(line) + 2, line.hex()))


def half_line(server):
    """A line without its CR LF, then a reset; the program's retry meets a well-behaved server."""
    link = Link(server)
    link.login()
    say("ready")
    link.send(b"PING :half")
    time.sleep(0.3)
    link.reset()
    say("reset")
    retry = Link(server, timeout=60)
    if retry.wait_line(lambda l: l.startswith(b"USER "), 20) is None:
        result("relogin", "no")
        return
    # The first line asks for an answer, so what the program made of it shows.
    retry.send(b"PING :first\r\n:srv 001 alice :welcome\r\n:srv 376 alice :end\r\n")
    first = retry.wait_line(lambda l: l.startswith(b"PONG"), 10)
    result("first_answer", (first or b"none").decode("latin-1"))
    joined = retry.wait_line(lambda l: l == b"join #Ostrova", 10) is not None
    result("joined", "yes" if joined else "no")
    took = retry.ping(b"second", 10)
    result("second_pong_ms", "none" if took is None else int(took * 1000))
    with retry.lock:
        lines = list(retry.lines)
    result("mentions_half", "yes" if any(b"half" in l for l in lines) else "no")


def console(server):
    """Logs the client in, then runs the test's commands from stdin, one a line; each is answered
    with "result COMMAND:TOKEN VALUE" once it is done:
      send TOKEN HEX                the bytes                                   -> sent
      send-file TOKEN PATH [TIMES]  the file's bytes, TIMES times over          -> sent
      ping TOKEN SECONDS [PATH]     PING :TOKEN behind all that was sent, and behind the file's bytes sent in
                                    one go with it, timed from their start   -> milliseconds until its PONG, or none
      linked TOKEN                  whether the client still holds the link     -> yes or no
    Bytes go out in pieces of an odd size, so that line ends fall across arrivals.
    """
    link = Link(server)
    link.login()
    say("ready")
    piece = 65521

    def send(data):
        for at in range(0, len(data), piece):
            link.send(data[at:at + piece])

    for line in sys.stdin:
        words = line.split()
        if len(words) < 2:
            continue
        command, token, args = words[0], words[1], words[2:]
        if command == "send":
            send(bytes.fromhex(args[0]) if args else b"")
            value = "sent"
        elif command == "send-file":
            with open(args[0], "rb") as f:
                data = f.read()
            for _ in range(int(args[1]) if len(args) > 1 else 1):
                send(data)
            value = "sent"
        elif command == "ping":
            behind = b""
            if len(args) > 1:
                with open(args[1], "rb") as f:
                    behind = f.read()
            took = link.ping(token.encode(), float(args[0]), behind)
            value = "none" if took is None else int(took * 1000)
        elif command == "linked":
            value = "no" if link.closed else "yes"
        else:
            value = "unknown-command"
        result(f"{command}:{token}", value)


class ScriptedServer:
    """For the benchmarks: serves one client at a time (login with a forced join, PINGs, floods);
    what goes wrong raises."""

    def __init__(self, port=PORT):
        self.server = listener(port)
        self.link = None

    def accept(self, timeout=15):
        self.link = Link(self.server, timeout)

    def login(self, timeout=15):
        self.link.login(timeout, force_join=True)

    def ping(self, token, timeout=120):
        """Seconds from sending PING :token until its PONG is read."""
        return self._answered(self.link.ping(token, timeout), token)

    def flood(self, lines, timeout=300):
        """Seconds from the start of the burst until PONG :bench comes back."""
        return self._answered(self.link.ping(b"bench", timeout, behind=lines), b"bench")

    def _answered(self, seconds, token):
        if seconds is None:
            raise RuntimeError(f"no PONG for {token!r}")
        return seconds

    def drop(self):
        if self.link:
            self.link.close()
            self.link = None

    def close(self):
        self.drop()
        self.server.close()


def main():
    scenario = sys.argv[1]
    # A send buffer of fixed size: on loopback the kernel would grow it to megabytes, and what
    # it holds stands in front of every PING we time, whatever the program does.
    server = listener(PORT, send_buffer=128 * 1024)
    say("listening")
    if scenario == "ping-stream":
        ping_stream(server, float(sys.argv[2]), float(sys.argv[3]))
    elif scenario == "stalled-reader":
        stalled_reader(server, int(sys.argv[2]))
    elif scenario == "ctcp-long":
        ctcp_long(server)
    elif scenario == "half-line":
        half_line(server)
    elif scenario == "console":
        console(server)
    else:
        raise SystemExit("unknown scenario " + scenario)
    say("done")
    # Stay until the test is finished with the program, so that it sees no close from us.
    sys.stdin.read()


if __name__ == "__main__":
    main()
