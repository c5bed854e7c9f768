"""Lexical level of the resource compiler: errors with their place, tokens,
values and names, and texts converted to CP932."""

import struct

from rescomp_names import BUILTIN

TEXT_LIMIT = 4096  # bytes of one CP932 text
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
        self.order = []  # (name, value, where) of each name the sources define, in order

    def define(self, name, value, where):
        if not name.isidentifier():
            raise SourceError(where, f"'{name}' is not a name")
        if name in self.defined:
            first = next((w for n, _, w in self.order if n == name), None)
            if first is None:
                raise SourceError(where, f"'{name}' is a built-in name")
            raise SourceError(where, f"'{name}' is already defined at {first[0]}:{first[1]}")
        self.defined[name] = value
        self.order.append((name, value, where))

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
        sign = -1 if token.startswith("-") else 1
        start = 1 if token.startswith("-") else 0
        for i in range(start, len(token) + 1):
            if i == len(token) or (token[i] in "+-" and i > start):
                total += sign * self.term(token[start:i], where)
                if i < len(token):
                    sign = 1 if token[i] == "+" else -1
                start = i + 1
        if (low is not None and total < low) or (high is not None and total > high):
            raise SourceError(where, f"value {total} of '{token}' outside {low}..{high}")
        return total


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


def exact(tokens, count, where):
    if len(tokens) != count:
        raise SourceError(where, f"expected {count} operands, found {len(tokens)}")
