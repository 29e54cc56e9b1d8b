#!/usr/bin/env python3
"""Draws the stub's artwork from code: the application icon and the logo.

    make-art.py OUTPUT_DIR   ->  OUTPUT_DIR/app.ico, OUTPUT_DIR/logo.bmp

The motif is an open cardboard box with an arrow rising out of it
("unpacking"), and on the logo a stylised long-necked bird above it, on a
vertical gradient band. Everything is built from a few geometric shapes in
a unit coordinate system, so the same scene renders at any size.

Rendering: each pixel is supersampled (the top-most shape under each sample
wins). For the logo the averaged colour is reduced to a fixed palette with
Floyd-Steinberg error diffusion and written as indexed BMP data; the icons
keep full colour, with the share of samples that hit a shape as alpha. Only
the standard library is used (struct, and zlib for the PNG) and nothing
depends on time, locale or hashing, so the output is byte-for-byte
reproducible.

Formats written:
  logo.bmp  93 x 302, 4 bits per pixel (16 colours), bottom-up.
  app.ico   16, 20, 24 and 32 pixels square as 32-bit BGRA bitmaps with
            alpha (each with the AND mask older readers want), 48 and 256
            pixels as 32-bit PNG, which is how icon files hold their largest
            images.
"""

import math
import os
import struct
import sys
import zlib

# ---------------------------------------------------------------- colours

BLACK = (0, 0, 0)
WHITE = (255, 255, 255)
SKY_TOP = (16, 44, 96)        # gradient band, dark end
SKY_BOTTOM = (120, 190, 220)  # gradient band, light end
BOX_LIGHT = (238, 180, 96)
BOX_MID = (206, 138, 60)
BOX_DARK = (150, 92, 36)
ARROW = WHITE
ARROW_EDGE = (230, 90, 40)
BIRD = (36, 36, 44)
BIRD_LIGHT = (110, 110, 124)
BEAK = (240, 160, 40)
ICON_BACK = (40, 96, 160)


def lerp(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


# The logo's 16 colours: black and white first, then the gradient band in
# seven steps (error diffusion blends neighbouring steps into a smooth ramp),
# then the motif's own colours.
LOGO_PALETTE = [BLACK, WHITE] + [
    tuple(round(c) for c in lerp(SKY_TOP, SKY_BOTTOM, i / 6)) for i in range(7)
] + [BOX_LIGHT, BOX_MID, BOX_DARK, ARROW_EDGE, BIRD, BIRD_LIGHT, BEAK]

assert len(LOGO_PALETTE) == 16

# ---------------------------------------------------------------- shapes
# Shapes are predicates over unit coordinates (x right, y down).


def polygon(points):
    def inside(x, y):
        hit = False
        n = len(points)
        for i in range(n):
            x1, y1 = points[i]
            x2, y2 = points[(i + 1) % n]
            if (y1 > y) != (y2 > y):
                xc = x1 + (y - y1) * (x2 - x1) / (y2 - y1)
                if x < xc:
                    hit = not hit
        return hit
    return inside


def ellipse(cx, cy, rx, ry, tilt=0.0):
    c, s = math.cos(tilt), math.sin(tilt)

    def inside(x, y):
        dx, dy = x - cx, y - cy
        u, v = dx * c + dy * s, -dx * s + dy * c
        return (u / rx) ** 2 + (v / ry) ** 2 <= 1.0
    return inside


def stroke(points, width):
    """A polyline of the given width with round joints and ends."""
    half2 = (width / 2) ** 2

    def inside(x, y):
        for (x1, y1), (x2, y2) in zip(points, points[1:]):
            vx, vy = x2 - x1, y2 - y1
            t = ((x - x1) * vx + (y - y1) * vy) / (vx * vx + vy * vy)
            t = max(0.0, min(1.0, t))
            px, py = x1 + t * vx - x, y1 + t * vy - y
            if px * px + py * py <= half2:
                return True
        return False
    return inside


def box_and_arrow(left, top, width, height, bold=False):
    """The unpacking motif inside the rectangle (left, top, width, height).

    Returns layers, bottom first: the box's back, the arrow, then the front.
    bold: a wider arrow and no tape or shading, for a 16-pixel icon where
    thin details would blur into one another.
    """
    def p(u, v):
        return (left + u * width, top + v * height)

    back = [
        (polygon([p(0.10, 0.55), p(0.90, 0.55), p(0.90, 0.62), p(0.10, 0.62)]), BOX_DARK),
        # lid flaps folded outwards
        (polygon([p(0.10, 0.55), p(0.00, 0.42), p(0.30, 0.42), p(0.38, 0.55)]), BOX_MID),
        (polygon([p(0.90, 0.55), p(1.00, 0.42), p(0.70, 0.42), p(0.62, 0.55)]), BOX_MID),
    ]
    if bold:
        arrow = [(polygon([p(0.50, 0.00), p(0.92, 0.36), p(0.66, 0.36), p(0.66, 0.70),
                           p(0.34, 0.70), p(0.34, 0.36), p(0.08, 0.36)]), ARROW)]
    else:
        arrow_outline = [p(0.50, 0.00), p(0.80, 0.28), p(0.62, 0.28), p(0.62, 0.70),
                         p(0.38, 0.70), p(0.38, 0.28), p(0.20, 0.28)]
        arrow_inner = [p(0.50, 0.06), p(0.70, 0.25), p(0.56, 0.25), p(0.56, 0.70),
                       p(0.44, 0.70), p(0.44, 0.25), p(0.30, 0.25)]
        arrow = [(polygon(arrow_outline), ARROW_EDGE), (polygon(arrow_inner), ARROW)]
    front = [
        (polygon([p(0.10, 0.60), p(0.90, 0.60), p(0.90, 1.00), p(0.10, 1.00)]), BOX_LIGHT),
        (polygon([p(0.10, 0.60), p(0.90, 0.60), p(0.90, 0.68), p(0.10, 0.68)]), BOX_MID),
    ]
    if bold:
        return back + arrow + front
    front += [
        # tape strip down the middle
        (polygon([p(0.45, 0.68), p(0.55, 0.68), p(0.55, 1.00), p(0.45, 1.00)]), BOX_MID),
        (polygon([p(0.84, 0.60), p(0.90, 0.60), p(0.90, 1.00), p(0.84, 1.00)]), BOX_DARK),
    ]
    return back + arrow + front


def bird(left, top, size):
    """A long-necked running bird, facing right, in a size x size square."""
    def p(u, v):
        return (left + u * size, top + v * size)

    s = size
    return [
        # legs behind the body
        (stroke([p(0.42, 0.62), p(0.36, 0.82), p(0.26, 0.98), p(0.16, 0.98)], 0.035 * s), BIRD),
        (stroke([p(0.50, 0.62), p(0.60, 0.80), p(0.56, 0.98), p(0.68, 0.98)], 0.035 * s), BIRD),
        # body and tail plumes
        (ellipse(*p(0.42, 0.52), 0.26 * s, 0.15 * s, -0.25), BIRD),
        (polygon([p(0.20, 0.46), p(0.02, 0.34), p(0.10, 0.50), p(0.00, 0.56), p(0.22, 0.58)]), BIRD),
        (ellipse(*p(0.40, 0.50), 0.16 * s, 0.07 * s, -0.25), BIRD_LIGHT),
        # neck and head
        (stroke([p(0.60, 0.44), p(0.70, 0.28), p(0.72, 0.12), p(0.76, 0.06)], 0.06 * s), BIRD),
        (ellipse(*p(0.78, 0.06), 0.065 * s, 0.05 * s), BIRD),
        (polygon([p(0.82, 0.03), p(0.98, 0.07), p(0.82, 0.09)]), BEAK),
        (ellipse(*p(0.79, 0.05), 0.014 * s, 0.014 * s), WHITE),
    ]


# ---------------------------------------------------------------- scenes


def logo_scene(w, h):
    """The 93 x 302 logo: gradient band, bird, box with arrow."""
    def background(x, y):
        return lerp(SKY_TOP, SKY_BOTTOM, y / h)

    layers = []
    # a light band across the lower part, the ground the bird runs on
    layers.append((polygon([(0, h * 0.40), (w, h * 0.37), (w, h * 0.41), (0, h * 0.44)]), SKY_BOTTOM))
    layers += bird(w * 0.06, h * 0.12, w * 0.88)
    layers += box_and_arrow(w * 0.14, h * 0.60, w * 0.72, w * 0.72)
    return background, layers


def icon_scene(size):
    """The icon: box and arrow on a blue disc; outside the disc is transparent."""
    disc = ellipse(size / 2, size / 2, size / 2 - 0.2, size / 2 - 0.2)
    layers = [(disc, ICON_BACK)]
    layers += box_and_arrow(size * 0.16, size * 0.12, size * 0.68, size * 0.76, bold=size <= 16)
    return None, layers


def render(w, h, background, layers, samples):
    """Averages samples x samples points per pixel.

    Returns rows of (r, g, b) floats and rows of coverage (0..1, the share of
    samples hit by any shape; used for the icons' transparency).
    """
    colours, coverage = [], []
    n = samples * samples
    for py in range(h):
        crow, vrow = [], []
        for px in range(w):
            acc = [0.0, 0.0, 0.0]
            hits = 0
            for sy in range(samples):
                for sx in range(samples):
                    x = px + (sx + 0.5) / samples
                    y = py + (sy + 0.5) / samples
                    colour = background(x, y) if background else None
                    for shape, fill in reversed(layers):
                        if shape(x, y):
                            colour = fill
                            hits += 1
                            break
                    if colour is None:
                        colour = BLACK
                    for i in range(3):
                        acc[i] += colour[i]
            crow.append([a / n for a in acc])
            vrow.append(hits / n)
        colours.append(crow)
        coverage.append(vrow)
    return colours, coverage


def quantize(colours, palette, opaque, diffuse):
    """Maps each pixel to its nearest palette colour.

    With diffuse, the rounding error is spread Floyd-Steinberg fashion, which
    turns the logo's seven gradient steps into a smooth ramp; the icons are
    too small for that (it reads as noise) and take the plain nearest colour.
    Transparent pixels (opaque[y][x] false) get index 0 (black, as the icon
    format wants under a set mask bit) and neither take nor spread error.
    """
    h, w = len(colours), len(colours[0])
    work = [[list(c) for c in row] for row in colours]
    out = [[0] * w for _ in range(h)]
    for y in range(h):
        for x in range(w):
            if not opaque[y][x]:
                continue
            r, g, b = (min(255.0, max(0.0, v)) for v in work[y][x])
            best = min(range(len(palette)),
                       key=lambda i: (palette[i][0] - r) ** 2 + (palette[i][1] - g) ** 2
                       + (palette[i][2] - b) ** 2)
            out[y][x] = best
            if not diffuse:
                continue
            err = (r - palette[best][0], g - palette[best][1], b - palette[best][2])
            for dx, dy, f in ((1, 0, 7 / 16), (-1, 1, 3 / 16), (0, 1, 5 / 16), (1, 1, 1 / 16)):
                nx, ny = x + dx, y + dy
                if 0 <= nx < w and ny < h and opaque[ny][nx]:
                    for i in range(3):
                        work[ny][nx][i] += err[i] * f
    return out


# ---------------------------------------------------------------- file formats


def stride(width, bits):
    """Bytes per row of a DIB: rows are padded to 32 bits."""
    return ((width * bits + 31) // 32) * 4


def pack_rows(indices, bits):
    """Indexed pixels as DIB rows, bottom row first."""
    w = len(indices[0])
    out = bytearray()
    for row in reversed(indices):
        line = bytearray(stride(w, bits))
        for x, v in enumerate(row):
            if bits == 8:
                line[x] = v
            else:  # 4 bits: the left pixel is the high nibble
                line[x // 2] |= v << 4 if x % 2 == 0 else v
        out += line
    return bytes(out)


def pack_mask(opaque):
    """The 1-bit AND mask, bottom row first: 1 = transparent."""
    w = len(opaque[0])
    out = bytearray()
    for row in reversed(opaque):
        line = bytearray(stride(w, 1))
        for x, solid in enumerate(row):
            if not solid:
                line[x // 8] |= 0x80 >> (x % 8)
        out += line
    return bytes(out)


def pack_palette(palette, entries):
    pal = list(palette) + [BLACK] * (entries - len(palette))
    return b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in pal)


def info_header(width, height, bits, image_size, colours):
    # BITMAPINFOHEADER: size, width, height, planes, bit count, compression
    # (BI_RGB), image size, resolution x/y (96 dpi), colours used, important.
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0,
                       image_size, 3780, 3780, colours, 0)


def write_bmp(path, indices, palette):
    h, w = len(indices), len(indices[0])
    pixels = pack_rows(indices, 4)
    header = info_header(w, h, 4, len(pixels), 16)
    offset = 14 + len(header) + 16 * 4
    data = header + pack_palette(palette, 16) + pixels
    with open(path, "wb") as f:
        # BITMAPFILEHEADER: "BM", file size, two reserved words, pixel offset
        f.write(b"BM" + struct.pack("<IHHI", 14 + len(data), 0, 0, offset) + data)


def render_alpha(size, layers, samples):
    """Rows of (r, g, b, a) bytes: colour averaged over the samples that hit a
    shape (straight, not premultiplied), alpha the share of them. Without a
    background, render counts the samples that miss as black, so its colour
    divided by the coverage is the average over the hits."""
    colours, coverage = render(size, size, None, layers, samples)
    return [[(0, 0, 0, 0) if v == 0 else tuple(int(c[i] / v + 0.5) for i in range(3)) + (round(255 * v),)
             for c, v in zip(crow, vrow)]
            for crow, vrow in zip(colours, coverage)]


def icon_image_32(size):
    """A 32-bit icon image: BGRA rows bottom-up, then the AND mask."""
    _, layers = icon_scene(size)
    pixels = render_alpha(size, layers, 6)
    xor = b"".join(bytes(v for r, g, b, a in row for v in (b, g, r, a)) for row in reversed(pixels))
    mask = pack_mask([[a > 0 for r, g, b, a in row] for row in pixels])
    header = info_header(size, size * 2, 32, len(xor) + len(mask), 0)
    return header + xor + mask


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def png_rgba(pixels):
    """An RGBA PNG of the rows. Each row takes the filter whose output has the
    smallest sum of magnitudes, the usual choice, which suits flat areas."""
    h, w = len(pixels), len(pixels[0])
    raw = bytearray()
    previous = bytes(4 * w)
    for row in pixels:
        line = bytes(v for px in row for v in px)
        candidates = []
        for kind in range(5):
            out = bytearray([kind])
            for i, v in enumerate(line):
                a = line[i - 4] if i >= 4 else 0
                b = previous[i]
                c = previous[i - 4] if i >= 4 else 0
                pred = (0, a, b, (a + b) // 2, paeth(a, b, c))[kind]
                out.append((v - pred) & 0xFF)
            candidates.append((sum(x if x < 128 else 256 - x for x in out[1:]), kind, out))
        raw += min(candidates)[2]
        previous = line
    header = struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)  # 8 bits, RGBA, no interlace
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header)
            + png_chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + png_chunk(b"IEND", b""))


def write_ico(path, images):
    """images: list of (size, bits, data)."""
    directory = struct.pack("<HHH", 0, 1, len(images))  # reserved, type icon, count
    offset = 6 + 16 * len(images)
    body = b""
    for size, bits, data in images:
        colour_count = 16 if bits == 4 else 0  # 0 means 256 or more
        # ICONDIRENTRY: width, height (0 stands for 256), colours, reserved,
        # planes, bit count, bytes in resource, offset in file
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, colour_count, 0, 1, bits,
                                 len(data), offset + len(body))
        body += data
    with open(path, "wb") as f:
        f.write(directory + body)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: make-art.py OUTPUT_DIR\n")
        return 2
    out = argv[1]
    os.makedirs(out, exist_ok=True)

    w, h = 93, 302
    background, layers = logo_scene(w, h)
    colours, _ = render(w, h, background, layers, 3)
    everywhere = [[True] * w for _ in range(h)]
    write_bmp(os.path.join(out, "logo.bmp"), quantize(colours, LOGO_PALETTE, everywhere, True), LOGO_PALETTE)

    images = [(16, 32, icon_image_32(16))]
    # The others as PNG, which every system with a per-monitor DPI reads: as
    # bitmaps they would take 8 KB (20 to 32), 9 KB (48) and 260 KB (256) of
    # a stub that must stay small. The smallest stays a bitmap for the oldest
    # readers of icons.
    for size, samples in ((20, 4), (24, 4), (32, 4), (48, 4), (256, 3)):
        _, layers = icon_scene(size)
        images.append((size, 32, png_rgba(render_alpha(size, layers, samples))))
    write_ico(os.path.join(out, "app.ico"), images)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
