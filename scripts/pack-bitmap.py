#!/usr/bin/env python3
"""Packs a .bmp file for the stub's resources as a zlib stream.

    pack-bitmap.py INPUT.bmp OUTPUT

OUTPUT is zlib (level 9) of the bitmap without its 14-byte file header:
the BITMAPINFOHEADER, the colour table and the rows, which is what the stub
hands to GDI after inflating it (src/ui/dialogs/packed_dib.h). The input
must hold them back to back, as every plain .bmp does. The same input gives
the same output with the same zlib.
"""

import struct
import sys
import zlib


def dib_of(bmp):
    if len(bmp) < 14 + 40 or bmp[:2] != b"BM":
        raise ValueError("not a BMP file")
    file_size, offset = struct.unpack_from("<I4xI", bmp, 2)
    header_size, = struct.unpack_from("<I", bmp, 14)
    if file_size != len(bmp) or header_size != 40 or offset > len(bmp):
        raise ValueError("unexpected BMP layout")
    bits, used = struct.unpack_from("<H", bmp, 14 + 14)[0], struct.unpack_from("<I", bmp, 14 + 32)[0]
    colours = used or (1 << bits if bits <= 8 else 0)
    if offset != 14 + 40 + 4 * colours:
        raise ValueError("the colour table and the rows are not back to back")
    return bmp[14:]


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__)
    with open(argv[1], "rb") as f:
        dib = dib_of(f.read())
    packed = zlib.compress(dib, 9)
    with open(argv[2], "wb") as f:
        f.write(packed)


if __name__ == "__main__":
    main(sys.argv)
