#!/usr/bin/env python3
"""Packs a payload folder into a self-extracting setup.exe.

The archive is written with Python's zipfile, its comment is the setup script,
and it is appended to the stub. By default the archive's offsets are adjusted to
positions in the whole file (as `zip -A` does); --relative-offsets keeps them
relative to the start of the archive, which the stub also accepts.

  pack-sfx.py --stub build/bin/sfx.exe --payload examples/demo/payload \
              --script examples/demo/script.txt --out build/demo/setup.exe
"""
import argparse
import io
import os
import sys
import zipfile


def add_tree(archive, root, compression):
    """Adds every file and folder below root, folders first, names with '/'."""
    for folder, dirs, files in os.walk(root):
        dirs.sort()
        rel = os.path.relpath(folder, root)
        if rel != ".":
            archive.write(folder, rel.replace(os.sep, "/") + "/")
        for name in sorted(files):
            path = os.path.join(folder, name)
            arcname = os.path.relpath(path, root).replace(os.sep, "/")
            archive.write(path, arcname, compress_type=compression)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--stub", required=True, help="the stub executable (build/bin/sfx.exe)")
    parser.add_argument("--payload", required=True, help="folder whose contents are packed")
    parser.add_argument("--script", help="text file holding the setup script (the archive comment)")
    parser.add_argument("--script-encoding", default="cp1252",
                        help="encoding of the comment in the archive (the ANSI code page)")
    parser.add_argument("--out", required=True, help="the setup.exe to write")
    parser.add_argument("--stored", action="store_true", help="store members instead of deflating them")
    parser.add_argument("--relative-offsets", action="store_true",
                        help="keep offsets relative to the archive instead of the whole file")
    args = parser.parse_args()

    compression = zipfile.ZIP_STORED if args.stored else zipfile.ZIP_DEFLATED
    comment = b""
    if args.script:
        with open(args.script, encoding="utf-8") as f:
            comment = f.read().encode(args.script_encoding)
    if len(comment) > 65535:
        sys.exit("pack-sfx: the setup script is longer than an archive comment can be (65535 bytes)")

    with open(args.stub, "rb") as f:
        stub = f.read()
    os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
    if args.relative_offsets:
        buffer = io.BytesIO()
        with zipfile.ZipFile(buffer, "w", compression) as archive:
            add_tree(archive, args.payload, compression)
            archive.comment = comment
        data = stub + buffer.getvalue()
        with open(args.out, "wb") as f:
            f.write(data)
    else:
        # Appending to a file that is not an archive yet records positions in
        # the whole file.
        with open(args.out, "wb") as f:
            f.write(stub)
        with zipfile.ZipFile(args.out, "a", compression) as archive:
            add_tree(archive, args.payload, compression)
            archive.comment = comment
    print(f"pack-sfx: wrote {args.out} ({os.path.getsize(args.out)} bytes, stub {len(stub)} bytes)")


if __name__ == "__main__":
    main()
