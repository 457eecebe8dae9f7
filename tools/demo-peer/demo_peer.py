#!/usr/bin/env python3
"""A demo peer for scripts/run: joins #Ostrova over raw IRC, says a few Japanese lines in ISO-2022-JP
(kanji, kana, half-width kana) a few seconds apart, and answers every channel line that mentions it."""
import argparse
import socket
import sys
import threading
import time

OPENING = [
    "こんにちは！デモの相手をしている {nick} です。",
    "今日は東京で雪が降っています。",
    "ﾊﾝｶｸｶﾀｶﾅもちゃんと届きますか？",
    "わたしの名前（{nick}）を書いてくれたら、返事をします。",
    "ウィンドウを閉じてトレイに戻すと、新しい発言でアイコンの絵が変わります。",
]
LATER = [
    "まだここにいますよ。",
    "ｺｰﾋｰでも飲みませんか？",
    "漢字もかなもカタカナも、JIS で届いています。",
]
OPENING_GAP = 4     # seconds between the opening lines
LATER_GAP = 45      # then one line now and then, so the tray's new-message picture can be seen
LINE_LIMIT = 64 * 1024


def encode(text):
    # iso2022_jp_ext is ISO-2022-JP with the JIS X 0201 katakana set (ESC ( I) for half-width kana.
    return text.encode("iso2022_jp_ext", errors="replace")


def decode(raw):
    for codec in ("iso2022_jp_ext", "utf-8"):
        try:
            return raw.decode(codec)
        except UnicodeDecodeError:
            pass
    return raw.decode("latin-1")


def say(text):
    print(f"peer: {text}", flush=True)


class Peer:
    def __init__(self, args):
        self.nick = args.nick
        self.channel = args.channel
        self.sock = socket.create_connection((args.server, args.port), timeout=10)
        self.sock.settimeout(None)
        self.lock = threading.Lock()
        self.talking = threading.Event()

    def send(self, line):
        with self.lock:
            self.sock.sendall(line + b"\r\n")

    def privmsg(self, text):
        self.send(b"PRIVMSG " + self.channel.encode() + b" :" + encode(text))
        say(f"said: {text}")

    def lines(self):
        pending = b""
        while True:
            data = self.sock.recv(65536)
            if not data:
                return
            pending += data
            *done, pending = pending.split(b"\r\n")
            if len(pending) > LINE_LIMIT:
                pending = b""
            yield from done

    def run(self):
        self.send(b"NICK " + self.nick.encode())
        self.send(b"USER demo 0 * :parlavo demo peer")
        threading.Thread(target=self.talk, daemon=True).start()
        for raw in self.lines():
            self.handle(raw)
        say("the server closed the connection")

    def handle(self, raw):
        prefix = b""
        if raw.startswith(b":"):
            prefix, _, raw = raw[1:].partition(b" ")
        command, _, rest = raw.partition(b" ")
        command = command.upper()
        sender = prefix.split(b"!")[0].decode(errors="replace")
        if command == b"PING":
            self.send(b"PONG " + rest)
        elif command in (b"376", b"422"):
            self.send(b"JOIN " + self.channel.encode())
        elif command == b"433":
            self.nick += "_"
            self.send(b"NICK " + self.nick.encode())
        elif command == b"353":
            # Someone already in the channel when the peer arrives: start at once.
            names = [n.lstrip("@+") for n in decode(rest.partition(b" :")[2]).split()]
            if any(n != self.nick for n in names):
                self.talking.set()
        elif command == b"JOIN":
            if sender == self.nick:
                say(f"in {self.channel} as {self.nick}")
            else:
                say(f"{sender} joined {self.channel}")
                self.talking.set()
        elif command == b"PRIVMSG":
            target, _, text = rest.partition(b" :")
            text = decode(text)
            if target.decode(errors="replace") != self.channel or text.startswith("\x01"):
                return
            if self.nick.lower() in text.lower() or "ひかり" in text:
                say(f"heard {sender}: {text}")
                threading.Timer(1.0, self.privmsg, [f"{sender}さん、呼びましたか？「{text[:40]}」、ちゃんと読めました。"]).start()

    def talk(self):
        self.talking.wait()
        time.sleep(2)
        for line in OPENING:
            self.privmsg(line.format(nick=self.nick))
            time.sleep(OPENING_GAP)
        n = 0
        while True:
            time.sleep(LATER_GAP)
            self.privmsg(LATER[n % len(LATER)])
            n += 1


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--server", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=6667)
    parser.add_argument("--nick", default="hikari")
    parser.add_argument("--channel", default="#Ostrova")
    args = parser.parse_args()
    try:
        Peer(args).run()
    except OSError as e:
        say(f"cannot talk to {args.server}:{args.port}: {e}")
        return 1
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
