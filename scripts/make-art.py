#!/usr/bin/env python3
import os, struct, sys
out = sys.argv[1]
os.makedirs(out, exist_ok=True)
def bmp4(w, h):
    row = ((w * 4 + 31) // 32) * 4
    pal = b''.join(struct.pack('<BBBB', i*16, i*16, i*16, 0) for i in range(16))
    pix = bytes(row * h)
    hdr = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 4, 0, len(pix), 0, 0, 16, 0)
    return hdr, pal, pix
hdr, pal, pix = bmp4(93, 302)
data = hdr + pal + pix
open(os.path.join(out, 'logo.bmp'), 'wb').write(b'BM' + struct.pack('<IHHI', 14 + len(data), 0, 0, 14 + 40 + 64) + data)
hdr, pal, pix = bmp4(16, 32)
img = hdr[:8] + struct.pack('<i', 32) + hdr[12:] + pal + bytes(64) + bytes(4 * 16)
open(os.path.join(out, 'app.ico'), 'wb').write(struct.pack('<HHH', 0, 1, 1) + struct.pack('<BBBBHHII', 16, 16, 16, 0, 1, 4, len(img), 22) + img)
