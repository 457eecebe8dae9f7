"""More clients for the flood benchmark: WeeChat (headless) and the floor, a C++ reader that only splits lines."""
import os
import subprocess
import tempfile
import time

from floodlib import IRC_PORT, HexchatClient


class WeechatClient(HexchatClient):
    """weechat-headless with a throwaway home, the IRC and charset plug-ins only (no logger), decoding ISO-2022-JP;
    it stops as HexChat does."""

    label = "weechat"

    def __init__(self, server):
        self.server = server

    def start(self):
        self.home = tempfile.mkdtemp(prefix="parlavo-weechat-")
        commands = (f"/server add bench 127.0.0.1/{IRC_PORT} -notls -nicks=weeb -username=weeb -realname=weeb;"
                    "/set charset.default.decode ISO-2022-JP;/set charset.default.encode ISO-2022-JP;"
                    "/set irc.server.bench.capabilities \"\";/connect bench")
        self.log = open(os.path.join(self.home, "weechat.out"), "wb")
        self.proc = subprocess.Popen(["weechat-headless", "--dir", self.home, "-P", "irc,charset", "-r", commands],
                                     stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log)
        self.server.accept()
        self.server.login()
        time.sleep(0.5)  # it asks for the channel's modes and members after the join
        self.server.ping(b"settled")
        return self.proc.pid


class FloorClient:
    """bench/irc-flood/floor.cpp: reads, splits lines, answers PING; what the socket and the kernel cost alone."""

    label = "floor"

    def __init__(self, server, binary):
        self.server, self.binary = server, binary

    def start(self):
        self.proc = subprocess.Popen([self.binary, str(IRC_PORT)], stdin=subprocess.DEVNULL)
        self.server.accept()
        self.server.login()
        self.server.ping(b"settled")
        return self.proc.pid

    def stop(self):
        self.server.drop()
        self.proc.wait(5)
