#!/usr/bin/env python3
"""An IRC server on 127.0.0.1:6667 that misbehaves in one of a few ways, for the whole-program tests.

It runs as its own process, so that it can keep sending while the program is busy. It talks to the
test on stdout, one line per event ("listening", "ready", "result KEY VALUE", "done"), and ends when
its scenario is over or stdin closes.
"""
import fcntl
import select
import socket
import struct
import sys
import termios
import threading
import time

PORT = 6667


def say(*words):
    print(*words, flush=True)


def result(key, value):
    say("result", key, value)


class Link:
    """One accepted connection; a reader thread keeps what the program sends unless told not to read."""

    def __init__(self, server, timeout=60, read=True):
        server.settimeout(timeout)
        self.sock, _ = server.accept()
        self.sock.settimeout(None)
        self.received = bytearray()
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

    def login(self):
        if self.wait_line(lambda l: l.startswith(b"USER "), 20) is None:
            raise RuntimeError("no USER line")
        self.send(b":srv 001 alice :welcome\r\n:srv 376 alice :end\r\n")
        if self.wait_line(lambda l: l == b"join #Ostrova", 20) is None:
            raise RuntimeError("no join")

    def reset(self):
        """Drops the link with a reset, as a crashed server would."""
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        # The reader thread's recv holds the socket: end it first, or close() sends nothing yet.
        self.sock.shutdown(socket.SHUT_RD)
        with self.lock:
            while not self.closed:
                self.lock.wait(1)
        self.sock.close()


def ping_round_trip(link, token, timeout):
    start = time.monotonic()
    link.send(b"PING :" + token + b"\r\n")
    if link.wait_line(lambda l: l == b"PONG :" + token, timeout) is None:
        return None
    return time.monotonic() - start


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
    took = ping_round_trip(link, b"final", 120)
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
    took = ping_round_trip(link, b"after-ctcp", 30)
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
    took = ping_round_trip(retry, b"second", 10)
    result("second_pong_ms", "none" if took is None else int(took * 1000))
    with retry.lock:
        lines = list(retry.lines)
    result("mentions_half", "yes" if any(b"half" in l for l in lines) else "no")


def main():
    scenario = sys.argv[1]
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    # A send buffer of fixed size: on loopback the kernel would grow it to megabytes, and what
    # it holds stands in front of every PING we time, whatever the program does.
    server.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 128 * 1024)
    server.bind(("127.0.0.1", PORT))
    server.listen(4)
    say("listening")
    if scenario == "ping-stream":
        ping_stream(server, float(sys.argv[2]), float(sys.argv[3]))
    elif scenario == "stalled-reader":
        stalled_reader(server, int(sys.argv[2]))
    elif scenario == "ctcp-long":
        ctcp_long(server)
    elif scenario == "half-line":
        half_line(server)
    else:
        raise SystemExit("unknown scenario " + scenario)
    say("done")
    # Stay until the test is finished with the program, so that it sees no close from us.
    sys.stdin.read()


if __name__ == "__main__":
    main()
