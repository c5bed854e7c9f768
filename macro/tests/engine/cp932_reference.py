#!/usr/bin/env python3
"""What the character-wise string instructions of a macro must leave, worked
out with Python's own 'cp932' codec.

Reads cases from standard input, one a line, fields separated by tabs:
    OP  A  B  N
A and B are UTF-8 texts, encoded here with 'cp932'; "\\xNN" in them stands
for the raw byte NN (a lead byte cut from its trail, say).  Writes one line
a case:
    A-BYTES  B-BYTES  SLOT-A  SLOT-B  RESULT
the two inputs as cp932 bytes and the slots $A and $B the instruction
leaves, all in hex, and the result register ('' for 0, the number as
decimal text otherwise); '*' where the instruction leaves a field alone.
A text that is not cp932 stops the script with an error.
"""

import codecs
import re
import sys

SLOT_TEXT_MAX = 127  # a slot holds 127 bytes and its NUL


def encode(text):
    out = b""
    for piece in re.split(r"(\\x[0-9A-Fa-f]{2})", text):
        if re.fullmatch(r"\\x[0-9A-Fa-f]{2}", piece):
            out += bytes([int(piece[2:], 16)])
        else:
            out += piece.encode("cp932")
    return out


def characters(data):
    """The characters of the bytes as the codec reads them; a lead byte
    left without its trail at the end is a character of its own."""
    decoder = codecs.getincrementaldecoder("cp932")()
    chars, pending = [], b""
    for i in range(len(data)):
        pending += data[i:i + 1]
        if decoder.decode(data[i:i + 1]):
            chars.append(pending)
            pending = b""
    if pending:
        chars.append(pending)
    return chars


def whole(data):
    """The bytes a slot keeps: whole characters, at most 127 bytes."""
    out = b""
    for ch in characters(data):
        if len(out) + len(ch) > SLOT_TEXT_MAX:
            break
        out += ch
    return out


def case_of(data, upper):
    out = b""
    for ch in characters(data):
        if len(ch) == 1 and ch[0] < 0x80:
            text = ch.decode("ascii")
            ch = (text.upper() if upper else text.lower()).encode("ascii")
        out += ch
    return out


def token(source, delimiters):
    chars = characters(source)
    stops = set(characters(delimiters))
    i = 0
    while i < len(chars) and chars[i] in stops:
        i += 1
    start = i
    while i < len(chars) and chars[i] not in stops:
        i += 1
    return b"".join(chars[start:i]), b"".join(chars[i + 1:])


def truth(flag):
    return "1" if flag else ""


def expect(op, a, b, n):
    """(slot $A, slot $B, result) after the case's macro."""
    a = whole(a)  # the macro stores A in a slot first
    if op == "length":
        length = str(len(a)).encode()
        return length, length, "*"
    if op == "drop_first":
        return b"".join(characters(a)[1:]), "*", "*"
    if op == "drop_last":
        return b"".join(characters(a)[:-1]), "*", "*"
    if op == "left":
        left = b"".join(characters(a)[:n])
        return left, left, "*"
    if op == "token":
        first, rest = token(a, b)
        return first, rest, "*"
    if op == "has":
        # A byte substring, as the instruction is defined.
        return a, truth(b in a).encode(), truth(b in a)
    if op == "match_at":
        return a, "*", truth(n <= len(a) and a[n:n + len(b)] == b)
    if op == "upper":
        return case_of(a, True), "*", "*"
    if op == "lower":
        return case_of(a, False), "*", "*"
    if op == "is_wide":
        chars = characters(a)
        return a, "*", truth(n < len(chars) and len(chars[n]) == 2)
    if op == "append":
        joined = whole(a + whole(b))
        return joined, joined, "*"
    if op == "set":
        return a, "*", "*"
    raise ValueError("unknown operation " + op)


def hexed(value):
    return value if isinstance(value, str) else value.hex()


def main():
    for line in sys.stdin.buffer.read().decode("utf-8").splitlines():
        op, a, b, n = line.split("\t")
        a, b = encode(a), encode(b)
        slot_a, slot_b, result = expect(op, a, b, int(n))
        print("\t".join([a.hex(), b.hex(), hexed(slot_a), hexed(slot_b), result]))


if __name__ == "__main__":
    main()
