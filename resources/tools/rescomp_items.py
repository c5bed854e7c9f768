"""Resources of the resource compiler: dialog templates, menus, accelerator
tables and icon files, each with its binary layout (win/resource.h)."""

import struct

from rescomp_names import BUILTIN, CONTROL_CLASSES, VIRTUAL_KEYS
from rescomp_syntax import (LIMIT_16, SourceError, Text, cp932, exact, ordinal_field, text_field,
                            texts)

MENU_DEPTH_LIMIT = 8  # popups within popups, as deep as readers follow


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
    if not isinstance(tokens[1], Text) and tokens[1].lstrip("-")[:1].isdigit():
        raise SourceError(where, f"control: the id '{tokens[1]}' is a number; give it a name "
                                 "in a 'define' row (the control ids' table, controls.qres)")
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
