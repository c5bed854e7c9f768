#!/usr/bin/env python3
"""Checks which programs and libraries of the install folder load the toolkit.

Every ELF file in the install folder must do without Qt (no libQt6* and no
libqordisplay.so anywhere in the closure of its NEEDED entries), except the
display users named with --display; each of those must need libqordisplay.so
itself and reach Qt's widgets through it.  Files named with --required must
be there, so that a renamed or missing deliverable cannot pass unseen; the
console tools named with --console likewise, and none of them may be a
display user.

Usage: layers_test.py --bin DIR --required a,b,... --console c,d,... --display x,y,...
Exit status 0 when all holds, 1 with one line per fault, 77 (skipped) when
readelf is missing.
"""

import argparse
import os
import shutil
import subprocess
import sys

DISPLAY_LIBRARY = "libqordisplay.so"
TOOLKIT_PREFIX = "libQt6"
SKIPPED = 77


def is_elf(path):
    try:
        with open(path, "rb") as f:
            return f.read(4) == b"\x7fELF"
    except OSError:
        return False


def needed(path):
    out = subprocess.run(["readelf", "-d", "-W", path], capture_output=True, text=True,
                         check=True).stdout
    names = []
    for line in out.splitlines():
        if "(NEEDED)" in line and "[" in line:
            names.append(line[line.index("[") + 1:line.rindex("]")])
    return names


def system_libraries():
    """Library name -> path from the loader's cache."""
    found = {}
    ldconfig = shutil.which("ldconfig") or "/sbin/ldconfig"
    if not os.path.exists(ldconfig):
        return found
    out = subprocess.run([ldconfig, "-p"], capture_output=True, text=True).stdout
    for line in out.splitlines():
        line = line.strip()
        if "=>" not in line:
            continue
        if "x86-64" not in line and "64bit" not in line:
            continue  # another architecture's copy
        name = line.split()[0]
        found.setdefault(name, line.split("=>")[1].strip())
    return found


class Closure:
    def __init__(self, bin_dir):
        self.bin_dir = bin_dir
        self.system = system_libraries()
        self.cache = {}

    def locate(self, name):
        local = os.path.join(self.bin_dir, name)
        if os.path.exists(local):
            return local
        return self.system.get(name)

    def of(self, path):
        """Every library name reached through NEEDED entries from `path`."""
        if path in self.cache:
            return self.cache[path]
        self.cache[path] = set()  # cycles end here
        reached = set()
        for name in needed(path):
            reached.add(name)
            located = self.locate(name)
            if located:
                reached |= self.of(located)
        self.cache[path] = reached
        return reached


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--required", default="")
    parser.add_argument("--console", default="")
    parser.add_argument("--display", default="")
    args = parser.parse_args()
    if shutil.which("readelf") is None:
        print("SKIPPED: readelf (binutils) is not installed", file=sys.stderr)
        return SKIPPED

    required = [n for n in args.required.split(",") if n]
    console = [n for n in args.console.split(",") if n]
    display = {n for n in args.display.split(",") if n}
    closure = Closure(args.bin)
    faults = [f"{name}: a console tool named as a display user" for name in console
              if name in display]
    required += [n for n in console if n not in required]
    for name in required + sorted(display):
        if not os.path.exists(os.path.join(args.bin, name)):
            faults.append(f"{name}: not in {args.bin}")

    checked = 0
    for name in sorted(os.listdir(args.bin)):
        path = os.path.join(args.bin, name)
        if not os.path.isfile(path) or not is_elf(path):
            continue
        checked += 1
        reached = closure.of(path)
        toolkit = sorted(n for n in reached if n.startswith(TOOLKIT_PREFIX))
        if name == DISPLAY_LIBRARY:
            if not toolkit:
                faults.append(f"{name}: needs no {TOOLKIT_PREFIX}* library")
        elif name in display:
            if DISPLAY_LIBRARY not in needed(path):
                faults.append(f"{name}: does not need {DISPLAY_LIBRARY}")
            if "libQt6Widgets.so.6" not in reached:
                faults.append(f"{name}: does not reach libQt6Widgets.so.6")
        else:
            kind = "a console tool, " if name in console else ""
            if DISPLAY_LIBRARY in reached:
                faults.append(f"{name}: {kind}needs {DISPLAY_LIBRARY}")
            if toolkit:
                faults.append(f"{name}: {kind}needs {', '.join(toolkit)}")
        print(f"{name}: {len(reached)} libraries, toolkit: {', '.join(toolkit) or 'none'}")

    for name in required:
        path = os.path.join(args.bin, name)
        if os.path.exists(path) and not is_elf(path):
            faults.append(f"{name}: not an ELF file")
    if checked == 0:
        faults.append(f"{args.bin}: no ELF files")
    for fault in faults:
        print("FAULT " + fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
