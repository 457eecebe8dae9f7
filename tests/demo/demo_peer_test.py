"""The demo peer on a real ngircd: python3 demo_peer_test.py DEMO_PEER (inside a network namespace)."""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scenarios"))
from desktop_session import Checks, IrcPeer, start_ngircd  # noqa: E402

ESC_KANJI = b"\x1b$B"
ESC_HALF_WIDTH_KANA = b"\x1b(I"
ANSWER = "さん、呼びましたか"


def text_of(line):
    return line.partition(b" :")[2]


def said_by_peer(line):
    return line.startswith(b":hikari!") and b" PRIVMSG #Ostrova :" in line


def answer_of(line):
    return said_by_peer(line) and ANSWER in text_of(line).decode("iso2022_jp_ext", "replace")


def main(peer_script):
    c = Checks()
    folder = tempfile.mkdtemp(prefix="parlavo-demo-peer-")
    ngircd = start_ngircd(os.path.join(folder, "irc"))
    peer = subprocess.Popen([sys.executable, peer_script, "--nick", "hikari"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        bob = IrcPeer(b"bob")
        c.require(bob.join(), "bob joins #Ostrova")

        # Its opening lines, once someone is there: ISO-2022-JP, 7-bit, kanji and kana, and half-width kana.
        opening = []
        for _ in range(3):
            line = bob.wait_line(said_by_peer, 15)
            if line is not None:
                opening.append(text_of(line))
        c.require(len(opening) == 3, f"the peer says its first three lines to the channel ({len(opening)} came)")
        c.expect(all(max(t) < 0x80 for t in opening), "its lines are 7-bit on the wire")
        c.expect(any(ESC_KANJI in t for t in opening), "a line carries JIS X 0208 (kanji and kana)")
        c.expect(any(ESC_HALF_WIDTH_KANA in t for t in opening), "a line carries half-width kana as JIS X 0201")
        decoded = [t.decode("iso2022_jp_ext") for t in opening]
        c.expect(any("\uff61" <= ch <= "\uff9f" for ch in "".join(decoded)), f"half-width kana decode as such: {decoded}")

        # Answers: a line naming it (any letter case, or its name in kana, or sent as UTF-8) gets one
        # addressed to the sender; a line that does not name it and a CTCP request do not.
        cases = [
            ("ねえ HIKARI、元気？".encode("iso2022_jp"), True),
            ("ひかりさん、こんにちは".encode("iso2022_jp"), True),
            ("hikari: ça va? 🙂".encode("utf-8"), True),
            ("今日は誰もいないね".encode("iso2022_jp"), False),
            (b"\x01VERSION hikari\x01", False),
        ]
        for text, answered in cases:
            bob.send(b"PRIVMSG #Ostrova :" + text)
            reply = bob.wait_line(answer_of, 5 if answered else 3)
            if answered:
                c.expect(reply is not None and text_of(reply).decode("iso2022_jp_ext").startswith("bob" + ANSWER),
                         f"a line naming the peer is answered to bob: {text!r}")
            else:
                c.expect(reply is None, f"no answer to {text!r}")
        bob.close()
    finally:
        peer.kill()
        peer.wait()
        ngircd.terminate()
        ngircd.wait()
        shutil.rmtree(folder, ignore_errors=True)
    c.finish()


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
