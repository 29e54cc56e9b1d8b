#!/usr/bin/env python3
"""Cuts a single-file ZIP archive into split volumes at the given byte
positions, the way a splitting writer lays them out: the first volume starts
with the split marker PK\\x07\\x08, and every offset and disk number in the
central directory and the end record is rewritten for the volume it falls on.

Info-ZIP never lets a local header or the start of the central directory
straddle a volume boundary; this makes the sets that need one.

usage: resplit.py whole.zip out-base cut [cut...]   (cuts are positions in the
joined volumes, marker included) -> out-base.z01 ... out-base.zip
"""
import struct
import sys


def main():
    source, base, cuts = sys.argv[1], sys.argv[2], sorted(int(c) for c in sys.argv[3:])
    data = bytearray(b"PK\x07\x08" + open(source, "rb").read())
    end = data.rfind(b"PK\x05\x06")
    count, cd_size, cd_offset = struct.unpack_from("<HII", data, end + 10)
    cd_start = cd_offset + 4
    starts = [0] + cuts

    def place(position):
        disk = max(i for i, s in enumerate(starts) if s <= position)
        return disk, position - starts[disk]

    p = cd_start
    last_disk = len(starts) - 1
    on_last = 0
    for _ in range(count):
        name_len, extra_len, comment_len = struct.unpack_from("<HHH", data, p + 28)
        offset = struct.unpack_from("<I", data, p + 42)[0]
        disk, local = place(offset + 4)
        struct.pack_into("<H", data, p + 34, disk)
        struct.pack_into("<I", data, p + 42, local)
        on_last += place(p)[0] == last_disk
        p += 46 + name_len + extra_len + comment_len
    cd_disk, cd_local = place(cd_start)
    struct.pack_into("<HHHHII", data, end + 4, last_disk, cd_disk, on_last, count, cd_size, cd_local)
    bounds = starts + [len(data)]
    for i in range(len(starts)):
        name = f"{base}.zip" if i == last_disk else f"{base}.z{i + 1:02d}"
        with open(name, "wb") as out:
            out.write(data[bounds[i]:bounds[i + 1]])


if __name__ == "__main__":
    main()
