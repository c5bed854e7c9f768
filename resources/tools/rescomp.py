#!/usr/bin/env python3
"""Resource compiler: turns resource sources (*.qres) into the C++ data of
one language's resource library.

    rescomp.py --lang jp|en --out FILE.cpp [--depfile FILE.d] SOURCE...
    rescomp.py --header FILE.h [--depfile FILE.d] SOURCE...

With --header it writes instead the C++ header of the names the sources
define (inline constexpr UINT NAME = VALUE;, in the order of the sources):
the program's command, key and text ids, each written once in a 'define'
row.

The sources together hold one string table, dialog templates, menus,
accelerator tables and icons, each text with its Japanese and its English
form side by side.  The output registers them with the platform
(QOR_MODULE_STRINGS, QOR_MODULE_RESOURCES) in the binary layouts described
in platform/include/win/resource.h; every text is converted to CP932.

Source format (one statement per line; '#' starts a comment outside quotes;
a text is "..." with the escapes \\" \\\\ \\n \\r \\t \\a):

  define NAME VALUE
  strings
      ID  "japanese"  "english"
  end
  dialog ID
      style STYLE...            window styles (DS_SETFONT is added by font)
      exstyle STYLE...
      rect X Y WIDTH HEIGHT     dialog units
      caption "japanese" "english"
      font POINTS "face" POINTS "face"     Japanese, then English
      class "name"              optional window class
      menu ID                   optional menu
      control CLASS ID "japanese" "english" X Y WIDTH HEIGHT STYLE...
  end
  menu ID
      popup "japanese" "english" [FLAG...]
          item ID "japanese" "english" [FLAG...]
          separator
      end
      item ID "japanese" "english" [FLAG...]
  end
  accelerators ID
      KEY [SHIFT] [CONTROL] [ALT] [NOINVERT] COMMAND
  end
  icon ID "file.ico"            relative to the source's folder

A value (ID, X, COMMAND, ...) is a decimal or 0x number, a defined or
built-in name, or such terms joined by + or - without blanks
(KEY_FIRST+15, -3).  A control's ID is a name (NAME or NAME+N), never a
number: the dialogs' code reads the control by the same name, so the
number is written once, in a 'define' row.  A control CLASS is BUTTON, EDIT, STATIC, LISTBOX,
SCROLLBAR, COMBOBOX or a quoted class name; WS_CHILD and WS_VISIBLE are
added to every control, and -STYLE in a style list takes a style away
(-WS_VISIBLE).  A KEY is
a virtual key (VK_F1, VK_A, VK_0, a number) or a quoted single ASCII
character (a character accelerator).  Menu flags: GRAYED DISABLED CHECKED
MENUBARBREAK MENUBREAK HELP.

Limits: a text has at most 4096 CP932 bytes, and a string-table text is
never empty; popups nest at most 8 deep.  Errors name the file and line and
end the run with status 1, writing nothing.

Modules: rescomp_syntax (tokens, values, texts), rescomp_items (dialogs,
menus, accelerators, icon files and their layouts), rescomp_output (the C++
data), rescomp_names (built-in style, id and virtual-key names).
"""

import argparse
import os
import sys

from rescomp_items import Accelerators, Dialog, Menu, read_icon
from rescomp_output import generate, generate_header, write_if_changed
from rescomp_syntax import LIMIT_16, Names, SourceError, Text, exact, texts, tokenize

LANGUAGES = ("jp", "en")


class Program:
    def __init__(self):
        self.names = Names()
        self.strings = {}       # id -> {lang: bytes}
        self.string_where = {}
        self.resources = {}     # (type, id) -> object
        self.resource_where = {}
        self.icons = []         # (id, images)
        self.depends = []

    def add_resource(self, kind, ident, item, where):
        key = (kind, ident)
        if key in self.resource_where:
            first = self.resource_where[key]
            raise SourceError(where, f"{kind} {ident} is already defined at {first[0]}:{first[1]}")
        self.resource_where[key] = where
        self.resources[key] = item

    def read(self, path):
        self.depends.append(path)
        try:
            with open(path, "rb") as f:
                raw = f.read()
        except OSError as error:
            raise SourceError((path, 0), f"cannot read: {error.strerror}") from None
        try:
            lines = raw.decode("utf-8").split("\n")
        except UnicodeDecodeError as error:
            line = raw[:error.start].count(b"\n") + 1
            raise SourceError((path, line), "not UTF-8 text") from None
        block = None       # ('strings', None) or (kind, object)
        block_where = None
        for number, line in enumerate(lines, 1):
            where = (path, number)
            tokens = tokenize(line, where)
            if not tokens:
                continue
            head = tokens[0]
            if isinstance(head, Text) and not (block and block[0] == "accelerators"):
                if block and block[0] == "strings":
                    raise SourceError(where, "string line: expected ID \"japanese\" \"english\"")
                raise SourceError(where, "a statement starts with a word, not a text")
            if head == "end" and len(tokens) == 1:
                if block is None:
                    raise SourceError(where, "'end' without a block")
                kind, item = block
                if kind == "menu":
                    if item.end(where):
                        block = None
                    continue
                if kind in ("dialog", "accelerators"):
                    item.finish()
                block = None
                continue
            if block is None:
                block, block_where = self.top_level(tokens, where)
                continue
            kind, item = block
            if kind == "strings":
                self.string_line(tokens, where)
            else:
                item.statement(tokens, self.names, where)
        if block is not None:
            raise SourceError(block_where, f"'{block[0]}' block not closed with 'end'")

    def top_level(self, tokens, where):
        word, rest = tokens[0], tokens[1:]
        if word == "define":
            exact(rest, 2, where)
            self.names.define(rest[0], self.names.value(rest[1], where), where)
            return None, None
        if word == "strings":
            exact(rest, 0, where)
            return ("strings", None), where
        if word == "icon":
            exact(rest, 2, where)
            ident = self.names.value(rest[0], where, 1, LIMIT_16)
            if not isinstance(rest[1], Text):
                raise SourceError(where, "icon: expected ID \"file.ico\"")
            file = os.path.join(os.path.dirname(os.path.abspath(where[0])), rest[1])
            self.depends.append(file)
            self.add_resource("icon", ident, read_icon(file, where), where)
            return None, None
        makers = {"dialog": Dialog, "menu": Menu, "accelerators": Accelerators}
        if word in makers:
            exact(rest, 1, where)
            ident = self.names.value(rest[0], where, 1, LIMIT_16)
            item = makers[word](ident, where)
            self.add_resource(word, ident, item, where)
            return (word, item), where
        raise SourceError(where, f"unknown statement '{word}'")

    def string_line(self, tokens, where):
        if len(tokens) != 3:
            raise SourceError(where, "string line: expected ID \"japanese\" \"english\"")
        ident = self.names.value(tokens[0], where, 0, LIMIT_16)
        if ident in self.strings:
            first = self.string_where[ident]
            raise SourceError(where, f"string {ident:#06x} is already defined at {first[0]}:{first[1]}")
        pair = texts(tokens[1:], where)
        for lang, name in (("jp", "Japanese"), ("en", "English")):
            if not pair[lang]:
                raise SourceError(where, f"string {ident:#06x} has an empty {name} text")
        self.strings[ident] = pair
        self.string_where[ident] = where


def main(argv):
    parser = argparse.ArgumentParser(description="Compile resource sources into a resource library's data.")
    parser.add_argument("--lang", choices=LANGUAGES)
    parser.add_argument("--out")
    parser.add_argument("--header")
    parser.add_argument("--depfile")
    parser.add_argument("sources", nargs="+")
    args = parser.parse_args(argv)
    if args.header is None and (args.lang is None or args.out is None):
        parser.error("either --lang and --out, or --header, are required")
    if args.header is not None and (args.lang is not None or args.out is not None):
        parser.error("--header is given without --lang and --out")
    program = Program()
    try:
        for source in args.sources:
            program.read(source)
    except SourceError as error:
        print(error, file=sys.stderr)
        return 1
    if args.header is not None:
        target = args.header
        write_if_changed(target, generate_header(program))
    else:
        target = args.out
        write_if_changed(target, generate(program, args.lang))
    if args.depfile:
        deps = " ".join(d.replace(" ", "\\ ") for d in program.depends)
        write_if_changed(args.depfile, f"{target}: {deps}\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
