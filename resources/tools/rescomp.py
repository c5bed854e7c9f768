#!/usr/bin/env python3
"""Resource compiler: turns resource sources (*.qres) into the C++ data of
one language's resource library.

    rescomp.py --lang jp|en --out FILE.cpp [--depfile FILE.d] SOURCE...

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
(KEY_FIRST+15).  A control CLASS is BUTTON, EDIT, STATIC, LISTBOX,
SCROLLBAR, COMBOBOX or a quoted class name; WS_CHILD and WS_VISIBLE are
added to every control unless the style list names -WS_VISIBLE.  A KEY is
a virtual key (VK_F1, VK_A, VK_0, a number) or a quoted single ASCII
character (a character accelerator).  Menu flags: GRAYED DISABLED CHECKED
MENUBARBREAK MENUBREAK HELP.

Errors name the file and line and end the run with status 1.
"""

import argparse
import os
import struct
import sys

from rescomp_names import BUILTIN, CONTROL_CLASSES, VIRTUAL_KEYS

LANGUAGES = ("jp", "en")
TEXT_LIMIT = 4096  # bytes of one CP932 text
MENU_DEPTH_LIMIT = 8  # popups within popups, as deep as readers follow
LIMIT_16 = 0xFFFF


class SourceError(Exception):
    def __init__(self, where, message):
        super().__init__(f"{where[0]}:{where[1]}: error: {message}")


# ---- lexical ---------------------------------------------------------------

ESCAPES = {'"': '"', "\\": "\\", "n": "\n", "r": "\r", "t": "\t", "a": "\a"}


class Text(str):
    """A quoted token (kept apart from bare words)."""


def tokenize(line, where):
    tokens = []
    i = 0
    n = len(line)
    while i < n:
        c = line[i]
        if c in " \t\r\n":
            i += 1
        elif c == "#":
            break
        elif c == '"':
            i += 1
            out = []
            while True:
                if i >= n:
                    raise SourceError(where, "text not closed with a double quote")
                c = line[i]
                if c == '"':
                    i += 1
                    break
                if c == "\\":
                    if i + 1 >= n or line[i + 1] not in ESCAPES:
                        raise SourceError(where, "unknown escape in text")
                    out.append(ESCAPES[line[i + 1]])
                    i += 2
                    continue
                out.append(c)
                i += 1
            tokens.append(Text("".join(out)))
        else:
            start = i
            while i < n and line[i] not in " \t\r\n#\"":
                i += 1
            tokens.append(line[start:i])
    return tokens


# ---- values ----------------------------------------------------------------


class Names:
    def __init__(self):
        self.defined = dict(BUILTIN)

    def define(self, name, value, where):
        if not name.isidentifier():
            raise SourceError(where, f"'{name}' is not a name")
        if name in self.defined and self.defined[name] != value:
            raise SourceError(where, f"'{name}' is already defined as {self.defined[name]}")
        self.defined[name] = value

    def term(self, text, where):
        if not text:
            raise SourceError(where, "missing value")
        try:
            if text.lower().startswith("0x"):
                return int(text[2:], 16)
            if text.isdigit():
                return int(text, 10)
        except ValueError:
            pass
        if text in self.defined:
            return self.defined[text]
        raise SourceError(where, f"unknown name or bad number '{text}'")

    def value(self, token, where, low=None, high=None):
        if isinstance(token, Text):
            raise SourceError(where, f"expected a value, found the text \"{token}\"")
        total = 0
        sign = 1
        start = 0
        for i in range(len(token) + 1):
            if i == len(token) or (token[i] in "+-" and i > 0):
                total += sign * self.term(token[start:i], where)
                if i < len(token):
                    sign = 1 if token[i] == "+" else -1
                start = i + 1
        if (low is not None and total < low) or (high is not None and total > high):
            raise SourceError(where, f"value {total} of '{token}' outside {low}..{high}")
        return total


# ---- resources ----------------------------------------------------------


def cp932(text, where):
    try:
        data = text.encode("cp932")
    except UnicodeEncodeError as error:
        bad = text[error.start:error.end]
        raise SourceError(where, f"character {bad!r} has no CP932 form") from None
    if b"\0" in data:
        raise SourceError(where, "text holds a zero byte")
    if len(data) > TEXT_LIMIT:
        raise SourceError(where, f"text longer than {TEXT_LIMIT} bytes")
    return data


def texts(tokens, where):
    """The Japanese and English texts at the start of tokens."""
    if len(tokens) < 2 or not isinstance(tokens[0], Text) or not isinstance(tokens[1], Text):
        raise SourceError(where, "expected a Japanese and an English text")
    return {"jp": cp932(tokens[0], where), "en": cp932(tokens[1], where)}


def text_field(data):
    return data + b"\0"


def ordinal_field(value):
    return struct.pack("<HH", 0xFFFF, value)


def styles(tokens, names, where, base=0):
    value = base
    for token in tokens:
        if isinstance(token, Text):
            raise SourceError(where, f"expected a style, found the text \"{token}\"")
        if token.startswith("-"):
            value &= ~names.value(token[1:], where)
        else:
            value |= names.value(token, where)
    return value & 0xFFFFFFFF


class Dialog:
    def __init__(self, ident, where):
        self.ident = ident
        self.where = where
        self.style = None
        self.exstyle = 0
        self.rect = None
        self.caption = {"jp": b"", "en": b""}
        self.font = None
        self.window_class = None
        self.menu = None
        self.controls = []

    def statement(self, tokens, names, where):
        word, rest = tokens[0], tokens[1:]
        if word == "style":
            self.style = styles(rest, names, where)
        elif word == "exstyle":
            self.exstyle = styles(rest, names, where)
        elif word == "rect":
            self.rect = rectangle(rest, names, where)
        elif word == "caption":
            exact(rest, 2, where)
            self.caption = texts(rest, where)
        elif word == "font":
            exact(rest, 4, where)
            if not isinstance(rest[1], Text) or not isinstance(rest[3], Text):
                raise SourceError(where, "font: expected POINTS \"face\" POINTS \"face\"")
            self.font = {
                "jp": (names.value(rest[0], where, 1, 0x7FFF), cp932(rest[1], where)),
                "en": (names.value(rest[2], where, 1, 0x7FFF), cp932(rest[3], where)),
            }
        elif word == "class":
            exact(rest, 1, where)
            if not isinstance(rest[0], Text):
                raise SourceError(where, "class: expected a quoted class name")
            self.window_class = cp932(rest[0], where)
        elif word == "menu":
            exact(rest, 1, where)
            self.menu = names.value(rest[0], where, 0, LIMIT_16)
        elif word == "control":
            self.controls.append(control(rest, names, where))
        else:
            raise SourceError(where, f"unknown dialog statement '{word}'")

    def finish(self):
        if len(self.controls) > LIMIT_16:
            raise SourceError(self.where, f"dialog {self.ident} has more than {LIMIT_16} controls")
        if self.style is None:
            raise SourceError(self.where, f"dialog {self.ident} has no style")
        if self.rect is None:
            raise SourceError(self.where, f"dialog {self.ident} has no rect")
        ids = [c["id"] for c in self.controls if c["id"] != LIMIT_16]
        for ident in ids:
            if ids.count(ident) > 1:
                raise SourceError(self.where, f"dialog {self.ident} uses control id {ident} twice")

    def binary(self, lang):
        style = self.style | (BUILTIN["DS_SETFONT"] if self.font else 0)
        out = bytearray(struct.pack("<IIH4h", style, self.exstyle, len(self.controls), *self.rect))
        out += ordinal_field(self.menu) if self.menu is not None else b"\0"
        out += text_field(self.window_class) if self.window_class else b"\0"
        out += text_field(self.caption[lang])
        if self.font:
            points, face = self.font[lang]
            out += struct.pack("<H", points) + text_field(face)
        for c in self.controls:
            while len(out) % 4:
                out += b"\0"
            out += struct.pack("<II4hH", c["style"], 0, *c["rect"], c["id"])
            out += ordinal_field(c["class"]) if isinstance(c["class"], int) else text_field(c["class"])
            out += text_field(c["text"][lang])
            out += struct.pack("<H", 0)
        return bytes(out)


def exact(tokens, count, where):
    if len(tokens) != count:
        raise SourceError(where, f"expected {count} operands, found {len(tokens)}")


def rectangle(tokens, names, where):
    if len(tokens) < 4:
        raise SourceError(where, "expected X Y WIDTH HEIGHT")
    return tuple(names.value(t, where, -0x8000, 0x7FFF) for t in tokens[:4])


def control(tokens, names, where):
    if len(tokens) < 8:
        raise SourceError(where, "control: expected CLASS ID \"japanese\" \"english\" X Y WIDTH HEIGHT [STYLE...]")
    kind = tokens[0]
    if isinstance(kind, Text):
        window_class = cp932(kind, where)
        if not window_class:
            raise SourceError(where, "control: empty class name")
    elif kind in CONTROL_CLASSES:
        window_class = CONTROL_CLASSES[kind]
    else:
        raise SourceError(where, f"control: unknown class '{kind}'")
    ident = names.value(tokens[1], where, -1, LIMIT_16) & LIMIT_16
    text = texts(tokens[2:4], where)
    rect = rectangle(tokens[4:8], names, where)
    base = BUILTIN["WS_CHILD"] | BUILTIN["WS_VISIBLE"]
    return {"class": window_class, "id": ident, "text": text, "rect": rect,
            "style": styles(tokens[8:], names, where, base)}


MENU_FLAGS = {"GRAYED": 0x0001, "DISABLED": 0x0002, "CHECKED": 0x0008, "MENUBARBREAK": 0x0020,
              "MENUBREAK": 0x0040, "HELP": 0x4000}
MF_POPUP = 0x0010
MF_END = 0x0080
MF_SEPARATOR = 0x0800


class Menu:
    def __init__(self, ident, where):
        self.ident = ident
        self.where = where
        self.root = []
        self.stack = [self.root]

    def statement(self, tokens, names, where):
        word, rest = tokens[0], tokens[1:]
        level = self.stack[-1]
        if word == "popup":
            if len(self.stack) > MENU_DEPTH_LIMIT:
                raise SourceError(where, f"popups nested deeper than {MENU_DEPTH_LIMIT}")
            item = {"kind": "popup", "text": texts(rest, where), "flags": menu_flags(rest[2:], where),
                    "items": [], "where": where}
            level.append(item)
            self.stack.append(item["items"])
        elif word == "item":
            if len(rest) < 3:
                raise SourceError(where, "item: expected ID \"japanese\" \"english\" [FLAG...]")
            level.append({"kind": "item", "id": names.value(rest[0], where, 0, LIMIT_16),
                          "text": texts(rest[1:], where), "flags": menu_flags(rest[3:], where)})
        elif word == "separator":
            exact(rest, 0, where)
            level.append({"kind": "separator"})
        else:
            raise SourceError(where, f"unknown menu statement '{word}'")

    def end(self, where):
        """Closes a popup; True when the menu itself ends."""
        if len(self.stack) > 1:
            popup_items = self.stack.pop()
            if not popup_items:
                raise SourceError(where, "popup without items")
            return False
        if not self.root:
            raise SourceError(self.where, f"menu {self.ident} has no items")
        return True

    def binary(self, lang):
        out = bytearray(struct.pack("<HH", 0, 0))

        def emit(items):
            for index, item in enumerate(items):
                last = MF_END if index == len(items) - 1 else 0
                if item["kind"] == "popup":
                    out.extend(struct.pack("<H", item["flags"] | MF_POPUP | last))
                    out.extend(text_field(item["text"][lang]))
                    emit(item["items"])
                elif item["kind"] == "item":
                    out.extend(struct.pack("<HH", item["flags"] | last, item["id"]))
                    out.extend(text_field(item["text"][lang]))
                else:
                    out.extend(struct.pack("<HH", MF_SEPARATOR | last, 0))
                    out.extend(b"\0")

        emit(self.root)
        return bytes(out)


def menu_flags(tokens, where):
    value = 0
    for token in tokens:
        if isinstance(token, Text) or token not in MENU_FLAGS:
            raise SourceError(where, f"unknown menu flag '{token}'")
        value |= MENU_FLAGS[token]
    return value


ACCEL_MODIFIERS = {"SHIFT": 0x04, "CONTROL": 0x08, "ALT": 0x10, "NOINVERT": 0x02}
FVIRTKEY = 0x01
ACCEL_LAST = 0x80


class Accelerators:
    def __init__(self, ident, where):
        self.ident = ident
        self.where = where
        self.entries = []
        self.seen = {}

    def statement(self, tokens, names, where):
        if len(tokens) < 2:
            raise SourceError(where, "accelerator: expected KEY [MODIFIER...] COMMAND")
        key, modifiers, command = tokens[0], tokens[1:-1], tokens[-1]
        if isinstance(key, Text):
            if len(key) != 1 or not (0x20 <= ord(key) < 0x7F):
                raise SourceError(where, "accelerator: a character key is one printable ASCII character")
            flags, code = 0, ord(key)
        else:
            flags = FVIRTKEY
            code = VIRTUAL_KEYS.get(key)
            if code is None:
                code = names.value(key, where, 1, 0xFE)
        for m in modifiers:
            if isinstance(m, Text) or m not in ACCEL_MODIFIERS:
                raise SourceError(where, f"accelerator: unknown modifier '{m}'")
            flags |= ACCEL_MODIFIERS[m]
        binding = (flags & ~ACCEL_MODIFIERS["NOINVERT"], code)
        if binding in self.seen:
            raise SourceError(where, f"accelerator: the same key is already bound on line {self.seen[binding]}")
        self.seen[binding] = where[1]
        self.entries.append((flags, code, names.value(command, where, 0, LIMIT_16)))

    def finish(self):
        if not self.entries:
            raise SourceError(self.where, f"accelerators {self.ident} has no entries")

    def binary(self, lang):
        out = bytearray()
        for index, (flags, code, command) in enumerate(self.entries):
            last = ACCEL_LAST if index == len(self.entries) - 1 else 0
            out += struct.pack("<HHHH", flags | last, code, command, 0)
        return bytes(out)


def read_icon(path, where):
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as error:
        raise SourceError(where, f"cannot read icon file {path}: {error.strerror}") from None
    if len(data) < 6:
        raise SourceError(where, f"{path} is not an icon file")
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    if reserved != 0 or kind != 1 or count == 0 or len(data) < 6 + 16 * count:
        raise SourceError(where, f"{path} is not an icon file")
    images = []
    for i in range(count):
        w, h, colours, res, planes, bits, size, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        if offset + size > len(data) or size == 0:
            raise SourceError(where, f"{path}: image {i} lies outside the file")
        images.append(((w, h, colours, res, planes, bits), data[offset:offset + size]))
    return images


# ---- reading ------------------------------------------------------------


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


# ---- output -------------------------------------------------------------


def c_bytes(data):
    """A C string literal holding exactly these bytes."""
    out = ['"']
    for b in data:
        ch = chr(b)
        if ch in '"\\?':
            out.append("\\" + ch)
        elif 0x20 <= b < 0x7F:
            out.append(ch)
        else:
            out.append(f"\\{b:03o}")
    out.append('"')
    return "".join(out)


def c_array(name, data):
    rows = []
    for i in range(0, len(data), 16):
        rows.append("    " + ", ".join(f"0x{b:02x}" for b in data[i:i + 16]) + ",")
    return f"alignas(4) const unsigned char {name}[] = {{\n" + "\n".join(rows) + "\n};\n"


RT = {"dialog": "RT_DIALOG", "menu": "RT_MENU", "accelerators": "RT_ACCELERATOR"}


def string_blocks(strings, lang):
    blocks = {}
    for ident, text in strings.items():
        blocks.setdefault(ident >> 4, {})[ident & 15] = text[lang]
    out = {}
    for block, members in blocks.items():
        data = bytearray()
        for i in range(16):
            text = members.get(i, b"")
            data += struct.pack("<H", len(text)) + text
        out[block + 1] = bytes(data)
    return out


def generate(program, lang):
    parts = ["// Generated by resources/tools/rescomp.py; do not edit.",
             '#include "win.h"', "", "namespace {", ""]
    parts.append("const StringResource strings[] = {")
    for ident in sorted(program.strings):
        parts.append(f"    {{{ident:#06x}, {c_bytes(program.strings[ident][lang])}}},")
    parts.append("};")
    parts.append("")
    entries = []
    for (kind, ident), item in sorted(program.resources.items()):
        if kind == "icon":
            continue
        name = f"{kind}_{ident}"
        data = item.binary(lang)
        parts.append(c_array(name, data))
        entries.append((RT[kind], ident, name, len(data)))
    image_id = 1
    for (kind, ident), images in sorted(program.resources.items()):
        if kind != "icon":
            continue
        group = bytearray(struct.pack("<HHH", 0, 1, len(images)))
        for header, data in images:
            name = f"icon_image_{image_id}"
            parts.append(c_array(name, data))
            entries.append(("RT_ICON", image_id, name, len(data)))
            group += struct.pack("<BBBBHHIH", *header, len(data), image_id)
            image_id += 1
        name = f"icon_group_{ident}"
        parts.append(c_array(name, bytes(group)))
        entries.append(("RT_GROUP_ICON", ident, name, len(group)))
    for block, data in sorted(string_blocks(program.strings, lang).items()):
        name = f"string_block_{block}"
        parts.append(c_array(name, data))
        entries.append(("RT_STRING", block, name, len(data)))
    parts.append("const ResourceEntry resources[] = {")
    for kind, ident, name, size in entries:
        parts.append(f"    {{{kind}, MAKEINTRESOURCE({ident}), {name}, {size}}},")
    parts.append("};")
    parts.append("")
    parts.append("}  // namespace")
    parts.append("")
    parts.append("QOR_MODULE_STRINGS(strings)")
    parts.append("QOR_MODULE_RESOURCES(resources)")
    parts.append("")
    parts.append("namespace qor::resources {")
    parts.append("const StringResource* stringTable(size_t* count) {")
    parts.append("  *count = sizeof(strings) / sizeof(strings[0]);")
    parts.append("  return strings;")
    parts.append("}")
    parts.append("}  // namespace qor::resources")
    return "\n".join(parts) + "\n"


def write_if_changed(path, text):
    try:
        with open(path, encoding="ascii") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, "w", encoding="ascii") as f:
        f.write(text)


def main(argv):
    parser = argparse.ArgumentParser(description="Compile resource sources into a resource library's data.")
    parser.add_argument("--lang", choices=LANGUAGES, required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--depfile")
    parser.add_argument("sources", nargs="+")
    args = parser.parse_args(argv)
    program = Program()
    try:
        for source in args.sources:
            program.read(source)
    except SourceError as error:
        print(error, file=sys.stderr)
        return 1
    write_if_changed(args.out, generate(program, args.lang))
    if args.depfile:
        deps = " ".join(d.replace(" ", "\\ ") for d in program.depends)
        write_if_changed(args.depfile, f"{args.out}: {deps}\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
