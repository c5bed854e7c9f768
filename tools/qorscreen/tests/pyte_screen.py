"""The reference screen: each stream file in a folder through pyte.

usage: pyte_screen.py FOLDER
A file named N-COLSxROWS.bin holds one stream (Shift-JIS text and VT100
sequences).  For each file, in the order of N, prints "=== N" and then the
screen's rows as UTF-8 without trailing blanks.
"""
import os
import sys

import pyte


def main():
    folder = sys.argv[1]
    out = open(sys.stdout.fileno(), "w", encoding="utf-8", closefd=False)
    names = [n for n in os.listdir(folder) if n.endswith(".bin")]
    names.sort(key=lambda n: int(n.split("-")[0]))
    for name in names:
        number, size = name[:-4].split("-")
        columns, rows = (int(v) for v in size.split("x"))
        with open(os.path.join(folder, name), "rb") as f:
            data = f.read()
        screen = pyte.Screen(columns, rows)
        stream = pyte.Stream(screen)
        stream.feed(data.decode("cp932"))
        out.write("=== %s\n" % number)
        for line in screen.display:
            out.write(line.rstrip(" ") + "\n")
    out.flush()


if __name__ == "__main__":
    main()
