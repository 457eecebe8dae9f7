#!/usr/bin/env python3
"""Checks what `cmake --install` put under a prefix: python3 check_install.py PREFIX [--tools SOURCE_DIR].

Always: every file the package promises is there, the icons are PNGs of their folder's size, the man
pages are gzip files. With --tools (the test run's packages): the desktop entry passes
desktop-file-validate, the man pages render without warnings, and each icon is the tray picture
enlarged pixel for pixel (by ImageMagick, independently of the program that drew them), the SVG
included (rendered by librsvg)."""
import gzip
import os
import struct
import subprocess
import sys
import tempfile

ICON_SIZES = (16, 32, 48, 256)
EXPECTED = [
    "bin/parlavo",
    "bin/jisconv",
    "share/applications/parlavo.desktop",
    *[f"share/icons/hicolor/{n}x{n}/apps/parlavo.png" for n in ICON_SIZES],
    "share/icons/hicolor/scalable/apps/parlavo.svg",
    "share/man/man1/parlavo.1.gz",
    "share/man/man1/jisconv.1.gz",
    "share/doc/parlavo/copyright",
    "share/doc/parlavo/README.md",
    "share/doc/parlavo/NEWS",
    "share/doc/parlavo/changelog.gz",
]

failures = []


def expect(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)
    return ok


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def run(argv):
    return subprocess.run(argv, capture_output=True, text=True)


def differing_pixels(a, b):
    """Pixels that differ between two pictures, by ImageMagick's compare (AE metric on stderr)."""
    result = run(["compare", "-metric", "AE", a, b, "null:"])
    try:
        return int(float(result.stderr.split()[0]))
    except (IndexError, ValueError):
        return None


def check_layout(prefix):
    for rel in EXPECTED:
        expect(os.path.isfile(os.path.join(prefix, rel)), f"{rel} is installed")
    for rel in ("bin/parlavo", "bin/jisconv"):
        path = os.path.join(prefix, rel)
        expect(os.path.isfile(path) and os.access(path, os.X_OK), f"{rel} is executable")
    for n in ICON_SIZES:
        path = os.path.join(prefix, f"share/icons/hicolor/{n}x{n}/apps/parlavo.png")
        if os.path.isfile(path):
            size = png_size(path)
            expect(size == (n, n), f"the {n}x{n} icon is a PNG of {n}x{n} pixels (found {size})")
    for rel in ("share/man/man1/parlavo.1.gz", "share/man/man1/jisconv.1.gz", "share/doc/parlavo/changelog.gz"):
        path = os.path.join(prefix, rel)
        if os.path.isfile(path):
            with gzip.open(path, "rt", encoding="utf-8") as f:
                expect(len(f.read()) > 100, f"{rel} holds compressed text")


def check_tools(prefix, source):
    desktop = os.path.join(prefix, "share/applications/parlavo.desktop")
    result = run(["desktop-file-validate", desktop])
    expect(result.returncode == 0 and not result.stdout.strip(),
           f"desktop-file-validate passes the desktop entry {result.stdout.strip()}")
    with open(desktop, encoding="utf-8") as f:
        entry = f.read()
    for key in ("Name=", "Name[ja]=", "Comment=", "Comment[ja]=", "Categories="):
        expect(f"\n{key}" in entry, f"the desktop entry has {key}")
    expect("Chat;" in entry and "IRCClient;" in entry, "the desktop entry is in the chat categories")
    for page in ("parlavo.1.gz", "jisconv.1.gz"):
        result = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", os.path.join(prefix, "share/man/man1", page)],
                                capture_output=True, text=True, env=dict(os.environ, MANWIDTH="80"))
        expect(result.returncode == 0 and not result.stderr.strip(),
               f"man renders {page} without warnings {result.stderr.strip()}")
    picture = os.path.join(source, "resources/picture0.xpm")
    with tempfile.TemporaryDirectory() as tmp:
        for n in ICON_SIZES:
            reference = os.path.join(tmp, f"reference-{n}.png")
            subprocess.run(["convert", picture, "-filter", "point", "-resize", f"{n}x{n}", reference], check=True)
            icon = os.path.join(prefix, f"share/icons/hicolor/{n}x{n}/apps/parlavo.png")
            diff = differing_pixels(reference, icon)
            expect(diff == 0, f"the {n}x{n} icon is the tray picture enlarged ({diff} pixels differ)")
        rendered = os.path.join(tmp, "svg-256.png")
        subprocess.run(["rsvg-convert", "-w", "256", "-h", "256", "-o", rendered,
                        os.path.join(prefix, "share/icons/hicolor/scalable/apps/parlavo.svg")], check=True)
        diff = differing_pixels(os.path.join(prefix, "share/icons/hicolor/256x256/apps/parlavo.png"), rendered)
        expect(diff == 0, f"the SVG icon at 256 pixels is the 256 pixel PNG ({diff} pixels differ)")


def main():
    args = sys.argv[1:]
    if len(args) not in (1, 3) or (len(args) == 3 and args[1] != "--tools"):
        sys.exit(__doc__)
    check_layout(args[0])
    if len(args) == 3:
        check_tools(args[0], args[2])
    if failures:
        print(f"{len(failures)} check(s) failed", flush=True)
        sys.exit(1)


if __name__ == "__main__":
    main()
