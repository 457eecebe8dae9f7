"""The channel's member list beside the log, on a real X desktop: shown and hidden with the link
"メンバー", following joins and parts: python3 members.py BINARY SCENARIO."""
import sys
import time

from desktop_session import Checks, Desktop, crop, wait_until
from scenarios import click_twips, joined_peer, scale, started_hidden_and_logged_in, wait_window

# fMain's layout in twips: the log's box at design size, the list's width, the link's place.
LOG_TOP, LOG_HEIGHT, LOG_WIDTH = 300, 3075, 7995
LIST_WIDTH = 1800
LINK_CENTRE = (7440 - 60 - 840 // 2, 60 + 195 // 2)


def dark_pixels(pixels, limit=96):
    return sum(1 for i in range(0, len(pixels) - 2, 3) if max(pixels[i], pixels[i + 1], pixels[i + 2]) < limit)


def list_strip(desk, wid):
    """The dark pixels where the list stands when shown: the right of the log's place."""
    width, _, pixels = desk.grab(wid)
    s = scale(desk, wid)
    left = int((LOG_WIDTH - LIST_WIDTH + 60) * s)
    return dark_pixels(crop(width, pixels, left, int((LOG_TOP + 60) * s), int((LOG_WIDTH - 60) * s),
                            int((LOG_TOP + LOG_HEIGHT - 60) * s)))


def member_list(binary):
    c = Checks()
    with Desktop(binary, "members") as desk:
        bob = joined_peer(b"bob")
        started_hidden_and_logged_in(desk, c, bob)
        carol = joined_peer(b"carol")
        time.sleep(0.3)
        desk.host.send(b"OPTI\r\n")
        wid = wait_window(desk)
        c.require(wid, "the host shows the window")
        time.sleep(0.8)
        before = list_strip(desk, wid)
        desk.screenshot("hidden", wid)

        click_twips(desk, wid, *LINK_CENTRE)
        c.expect(wait_until(lambda: list_strip(desk, wid) > before + 40, 5, 0.2),
                 f"a click on メンバー shows the names beside the log ({before} dark pixels there before)")
        shown = list_strip(desk, wid)
        path = desk.screenshot("shown", wid)
        print(f"member list: {before} dark pixels before, {shown} shown: {path}", flush=True)

        carol.send(b"PART #Ostrova :bye")
        dave = joined_peer(b"dave")
        c.expect(wait_until(lambda: list_strip(desk, wid) != shown, 5, 0.2), "the list follows a part and a join")
        desk.screenshot("after-part-and-join", wid)
        del dave

        click_twips(desk, wid, *LINK_CENTRE)
        c.expect(wait_until(lambda: list_strip(desk, wid) <= before + 10, 5, 0.2), "a second click hides it again")
        desk.screenshot("hidden-again", wid)
        c.expect(desk.main_window() == wid, "the window stays as it was")
    c.finish()


SCENARIOS = {f.__name__: f for f in (member_list,)}

if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[2] not in SCENARIOS:
        sys.exit(f"usage: {sys.argv[0]} BINARY {{{','.join(SCENARIOS)}}}")
    SCENARIOS[sys.argv[2]](sys.argv[1])
