#!/usr/bin/env python3
"""Packs the stub's dialogs and string tables for its resources as one
zlib stream.

    pack-texts.py TEXTS.res OUTPUT

TEXTS.res is src/resources/texts.rc compiled by windres (-O res): the dialog
templates and string-table blocks of every language, and nothing else.
OUTPUT is zlib (level 9) of a table of those pieces, each found by type,
name or number, and language (src/ui/resource_table.h describes the
layout), stored as its two byte halves: the bytes at even offsets, then
those at odd ones, which keeps the UTF-16 texts' high bytes together and
packs a tenth smaller. The stub stores it as RCDATA IDR_TEXTS and unpacks
it on first use. The same input gives the same output with the same zlib.
"""

import struct
import sys
import zlib

DIALOG = 5
STRING = 6
ENTRY_BYTES = 48
NAME_CHARS = 16


def name_or_number(data, at):
    """A .res header field: (number, None) or (0, name), and where it ends."""
    first, = struct.unpack_from("<H", data, at)
    if first == 0xFFFF:
        return struct.unpack_from("<H", data, at + 2)[0], None, at + 4
    end = at
    while struct.unpack_from("<H", data, end)[0] != 0:
        end += 2
    return 0, data[at:end].decode("utf-16-le"), end + 2


def read_res(data):
    """Every resource of a .res file as (type, number, name, language, bytes)."""
    pieces = []
    at = 0
    while at < len(data):
        size, header_size = struct.unpack_from("<II", data, at)
        type_number, type_name, after = name_or_number(data, at + 8)
        number, name, after = name_or_number(data, after)
        after = (after + 3) & ~3
        language, = struct.unpack_from("<H", data, after + 6)
        body = data[at + header_size:at + header_size + size]
        if len(body) != size:
            raise ValueError("resource cut short at offset %d" % at)
        # windres opens the file with an empty entry that marks its format.
        if not (size == 0 and type_number == 0 and type_name is None):
            if type_name is not None or type_number not in (DIALOG, STRING):
                raise ValueError("only dialogs and string tables belong here, found type %r" % (type_name or type_number))
            pieces.append((type_number, number, name, language, body))
        at = (at + header_size + size + 3) & ~3
    return pieces


def table(pieces):
    keys = set()
    for piece in pieces:
        key = (piece[0], piece[1], piece[2] and piece[2].upper(), piece[3])
        if key in keys:
            raise ValueError("twice in the texts: %r" % (key,))
        keys.add(key)
    # Each language's pieces together: its words repeat within it.
    pieces = sorted(pieces, key=lambda p: (p[3], p[0], p[1], p[2] or ""))
    offset = 4 + ENTRY_BYTES * len(pieces)
    entries = [struct.pack("<I", len(pieces))]
    bodies = []
    for type_number, number, name, language, body in pieces:
        name = (name or "").upper()
        if len(name) >= NAME_CHARS or not name.isascii():
            raise ValueError("resource name too long or not plain ASCII: %r" % name)
        field = name.encode("utf-16-le").ljust(2 * NAME_CHARS, b"\0")
        entries.append(struct.pack("<HHHH", type_number, language, number, 0) + field +
                       struct.pack("<II", offset, len(body)))
        padded = body + b"\0" * (-len(body) % 4)
        bodies.append(padded)
        offset += len(padded)
    return b"".join(entries + bodies)


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__)
    with open(argv[1], "rb") as f:
        pieces = read_res(f.read())
    if not pieces:
        sys.exit("pack-texts: no dialogs or string tables in " + argv[1])
    with open(argv[2], "wb") as f:
        plain = table(pieces)
        f.write(zlib.compress(plain[0::2] + plain[1::2], 9))


if __name__ == "__main__":
    main(sys.argv)
