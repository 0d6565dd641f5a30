"""Draws the menus' pictures: five mouse cursors, the logo and the server lock.

    uiart.py OUTPUT_DIR

Each picture is a set of filled shapes (polygons, discs, rings, strokes) rasterised with 4x4
samples per pixel into straight RGBA and written as PNG with the standard library only.
"""
import math
import os
import struct
import sys
import zlib

SAMPLES = 4


def write_png(path, width, height, pixels):
    """pixels: rows top first of (r, g, b, a) tuples, 0-255."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + \
        chunk(b"IEND", b"")
    temporary = path + ".part"
    with open(temporary, "wb") as out:
        out.write(data)
    os.replace(temporary, path)


# Shapes: each answers whether a point (in pixels, y down) is inside.
def polygon(points):
    def inside(x, y):
        result = False
        j = len(points) - 1
        for i in range(len(points)):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                result = not result
            j = i
        return result
    return inside


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r, width):
    inner, outer = (r - width / 2) ** 2, (r + width / 2) ** 2
    return lambda x, y: inner <= (x - cx) ** 2 + (y - cy) ** 2 <= outer


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def stroke(x0, y0, x1, y1, width):
    """A line with round ends."""
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy or 1e-9
    half2 = (width / 2) ** 2

    def inside(x, y):
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
        px, py = x0 + t * dx - x, y0 + t * dy - y
        return px * px + py * py <= half2
    return inside


def union(*shapes):
    return lambda x, y: any(shape(x, y) for shape in shapes)


def minus(shape, hole):
    return lambda x, y: shape(x, y) and not hole(x, y)


def grown(shape, by):
    """The shape widened by a few pixels in every direction (for outlines)."""
    offsets = [(by * math.cos(a), by * math.sin(a)) for a in [i * math.pi / 8 for i in range(16)]]
    return lambda x, y: shape(x, y) or any(shape(x + ox, y + oy) for ox, oy in offsets)


def render(width, height, layers):
    """layers: (shape, colour or colour function of (x, y)) painted in order, straight alpha."""
    pixels = []
    step = 1.0 / SAMPLES
    for py in range(height):
        row = []
        for px in range(width):
            r = g = b = a = 0.0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x, y = px + (sx + 0.5) * step, py + (sy + 0.5) * step
                    colour = None
                    for shape, paint in layers:
                        if shape(x, y):
                            colour = paint(x, y) if callable(paint) else paint
                    if colour is not None:
                        alpha = colour[3] / 255.0
                        r += colour[0] * alpha
                        g += colour[1] * alpha
                        b += colour[2] * alpha
                        a += alpha
            n = SAMPLES * SAMPLES
            if a > 0:
                row.append((round(r / a), round(g / a), round(b / a), round(255 * a / n)))
            else:
                row.append((0, 0, 0, 0))
        pixels.append(row)
    return pixels


BLACK = (10, 12, 18, 255)
WHITE = (246, 248, 252, 255)
BLUE = (120, 170, 255, 255)
AMBER = (255, 196, 64, 255)


def outlined(shape, fill, outline=BLACK, by=1.4):
    return [(grown(shape, by), outline), (shape, fill)]


def arrow():
    body = polygon([(1, 1), (1, 22), (6, 17.5), (10, 26), (13.5, 24.5), (9.5, 16.5), (16, 16.5)])
    return render(32, 32, outlined(body, WHITE))


def link():
    # A pointing hand: the raised finger, three folded fingers and the palm.
    finger = union(rect(9, 3, 13, 16), disc(11, 3, 2))
    folded = union(rect(13, 10, 16.5, 17), rect(16.5, 11, 20, 17), rect(20, 12, 23.5, 18),
                   disc(14.75, 10, 1.75), disc(18.25, 11, 1.75), disc(21.75, 12, 1.75))
    palm = polygon([(9, 14), (23.5, 16), (23.5, 22), (20, 28), (12, 28), (5, 19), (7, 16.5)])
    hand = union(finger, folded, palm)
    return render(32, 32, outlined(hand, WHITE))


def text_beam():
    beam = union(rect(15, 6, 17, 26), rect(11, 5, 21, 7), rect(11, 25, 21, 27))
    return render(32, 32, outlined(beam, WHITE, by=1.2))


def crosshair():
    lines = union(rect(15, 2, 17, 11), rect(15, 21, 17, 30), rect(2, 15, 11, 17), rect(21, 15, 30, 17))
    circle = ring(16, 16, 8, 1.6)
    dot = disc(16, 16, 1.3)
    shape = union(lines, circle, dot)
    return render(32, 32, outlined(shape, WHITE, by=1.0))


def build():
    # A plus for placing, with a small block at its lower right.
    plus = union(rect(15, 3, 17, 29), rect(3, 15, 29, 17))
    block = rect(20, 20, 29, 29)
    top = polygon([(20, 20), (23, 17), (31, 17), (29, 20)])
    side = polygon([(29, 20), (31, 17), (31, 26.5), (29, 29)])
    layers = outlined(plus, WHITE, by=1.0)
    layers += [(grown(union(block, top, side), 1.0), BLACK), (block, AMBER), (top, (255, 226, 140, 255)),
               (side, (200, 140, 30, 255))]
    return render(32, 32, layers)


def lock():
    shackle = minus(union(disc(8, 6.5, 4.2), rect(3.8, 6.5, 12.2, 9)), union(disc(8, 6.5, 2.4), rect(5.6, 6.5, 10.4, 9)))
    body = rect(2.5, 8, 13.5, 15)
    keyhole = union(disc(8, 11, 1.3), rect(7.4, 11, 8.6, 13.4))
    return render(16, 16, [(shackle, (200, 206, 220, 255)), (body, AMBER), (keyhole, (90, 60, 10, 255))])


def logo():
    """A mountain lake in a dark badge: two peaks, their snow, the water and its ripples."""
    width, height = 256, 128
    badge = union(rect(12, 4, 244, 124), rect(4, 12, 252, 116), disc(12, 12, 8), disc(244, 12, 8),
                  disc(12, 116, 8), disc(244, 116, 8))
    inner = union(rect(14, 7, 242, 121), rect(7, 14, 249, 114), disc(14, 14, 7), disc(242, 14, 7),
                  disc(14, 114, 7), disc(242, 114, 7))

    def sky(x, y):
        t = min(1.0, max(0.0, (y - 7) / 75.0))
        return (int(26 + 60 * t), int(36 + 80 * t), int(70 + 90 * t), 255)

    def water(x, y):
        t = min(1.0, max(0.0, (y - 82) / 40.0))
        return (int(40 - 20 * t), int(90 - 40 * t), int(140 - 60 * t), 255)

    far = polygon([(60, 82), (150, 22), (250, 82)])
    near = polygon([(6, 82), (92, 30), (176, 82)])
    far_snow = polygon([(150, 22), (132, 34), (141, 31), (150, 37), (158, 31), (168, 34)])
    near_snow = polygon([(92, 30), (72, 42), (83, 39), (92, 45), (101, 39), (112, 42)])
    lake = rect(0, 82, 256, 128)
    reflection = polygon([(30, 82), (92, 118), (160, 82)])
    ripples = union(stroke(40, 96, 90, 96, 1.5), stroke(120, 104, 200, 104, 1.5), stroke(70, 112, 150, 112, 1.5),
                    stroke(170, 92, 230, 92, 1.5))
    sun = disc(206, 36, 11)
    layers = [
        (badge, (160, 180, 220, 255)),
        (inner, sky),
        (sun, (255, 214, 120, 255)),
        (far, (70, 86, 120, 255)),
        (far_snow, (236, 242, 255, 255)),
        (near, (48, 60, 88, 255)),
        (near_snow, WHITE),
        (minus(lake, minus(lake, inner)), water),
        (minus(reflection, minus(reflection, inner)), (34, 60, 96, 255)),
        (ripples, (150, 190, 235, 200)),
    ]
    return render(width, height, layers)


PICTURES = {
    "cursor_arrow.png": arrow,
    "cursor_link.png": link,
    "cursor_text.png": text_beam,
    "cursor_crosshair.png": crosshair,
    "cursor_build.png": build,
    "lock.png": lock,
    "logo.png": logo,
}


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: uiart.py OUTPUT_DIR\n")
        return 2
    os.makedirs(argv[1], exist_ok=True)
    for name, draw in PICTURES.items():
        pixels = draw()
        write_png(os.path.join(argv[1], name), len(pixels[0]), len(pixels), pixels)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
