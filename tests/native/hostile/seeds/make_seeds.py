#!/usr/bin/env python3
"""Writes the small archives the hostile suite starts from, as Python's
zipfile makes them (fixed times, so the bytes never change):

  python3 tests/native/hostile/seeds/make_seeds.py tests/native/hostile/seeds
"""
import io
import os
import sys
import zipfile

WHEN = (2021, 6, 15, 12, 30, 44)


def info(name, compress):
    i = zipfile.ZipInfo(name, WHEN)
    i.compress_type = compress
    i.external_attr = 0x20 if not name.endswith("/") else 0x10
    return i


def write(folder, name, members, comment=b"", force_zip64=False):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        for member, data, compress in members:
            if force_zip64 and data:
                with archive.open(info(member, compress), "w", force_zip64=True) as f:
                    f.write(data)
            else:
                archive.writestr(info(member, compress), data)
        archive.comment = comment
    with open(os.path.join(folder, name), "wb") as f:
        f.write(buffer.getvalue())


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    text = b"".join(b"line %d of a text that compresses well\r\n" % i for i in range(200))
    binary = bytes((i * 7919) % 251 for i in range(3000))
    common = [("a.txt", b"from the archive\n"), ("dir/", b""), ("dir/b.bin", binary), ("docs/readme.txt", text)]
    write(folder, "py-stored.zip", [(n, d, zipfile.ZIP_STORED) for n, d in common])
    write(folder, "py-deflate.zip", [(n, d, zipfile.ZIP_DEFLATED) for n, d in common])
    write(folder, "py-zip64.zip", [(n, d, zipfile.ZIP_DEFLATED) for n, d in common], force_zip64=True)
    note = [("note.txt", b"a member before a long comment\n", zipfile.ZIP_STORED)]
    write(folder, "py-comment.zip", note, comment=b"a setup script could stand here; " * 40)
    # zipfile writes a comment as given, end record signature and all: a
    # reader searching backward takes the one in the comment.
    write(folder, "py-comment-signature.zip", note, comment=b"PK\x05\x06 is not an end record here; " * 40)
    write(folder, "py-utf8.zip", [("f\u00fcr/\u00fcber.txt", b"umlaut\n", zipfile.ZIP_DEFLATED),
                                  ("\u8868.txt", b"kanji\n", zipfile.ZIP_STORED)])
    write(folder, "py-many.zip", [("m%02d.txt" % i, b"member %d\n" % i, zipfile.ZIP_STORED) for i in range(70)])
    write(folder, "py-empty.zip", [])


if __name__ == "__main__":
    main()
