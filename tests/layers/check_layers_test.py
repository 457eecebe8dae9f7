#!/usr/bin/env python3
"""The layer checker on small trees: each case is a set of files, and whether the check must pass."""
import pathlib
import subprocess
import sys
import tempfile

CASES = [
    ("downward includes only", True, {
        "platform/Socket.h": "",
        "irc/IrcLine.h": '#include "platform/Socket.h"\n',
        "app/fMain.h": '#include "irc/IrcLine.h"\n#include "platform/Socket.h"\n',
        "desktop/View.h": '#include "platform/Socket.h"\n',
    }),
    ("upward include", False, {
        "platform/Socket.h": '#include "irc/IrcLine.h"\n',
        "irc/IrcLine.h": "",
    }),
    ("sideways include within a layer", False, {
        "irc/IrcLine.h": '#include "view/ChatLog.h"\n',
        "view/ChatLog.h": "",
    }),
    ("platform including its ui part", False, {
        "platform/Socket.h": '#include "desktop/View.h"\n',
        "desktop/View.h": "",
    }),
    ("circle inside one folder", False, {
        "irc/A.h": '#include "irc/B.h"\n',
        "irc/B.h": '#include "irc/A.h"\n',
    }),
    ("folder with no layer", False, {
        "misc/Thing.h": "",
    }),
    ("header of no project file is ignored", True, {
        "platform/CodePage932.cpp": '#include "CodePage932Tables.h"\n#include <QString>\n',
    }),
]


def main():
    checker = sys.argv[1]
    failed = 0
    for name, should_pass, files in CASES:
        with tempfile.TemporaryDirectory() as tmp:
            for path, text in files.items():
                target = pathlib.Path(tmp, path)
                target.parent.mkdir(parents=True, exist_ok=True)
                target.write_text(text)
            run = subprocess.run([sys.executable, checker, tmp], capture_output=True, text=True)
            if (run.returncode == 0) != should_pass:
                failed += 1
                print(f"FAIL {name}: status {run.returncode}, expected {'0' if should_pass else 'non-zero'}\n{run.stderr}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
