#!/usr/bin/env python3
"""Draws the program's pictures as 32x32 16-colour pixel art and writes them as
program/app/res/{keldora.ico, cmdpack.bmp, cmdexit.bmp, multidrag.cur}.

  keldora.ico, cmdpack.bmp: a clamp pressing a document
  cmdexit.bmp:              an arrow passing through an open door
  multidrag.cur:            the pointer with a stack of documents (dragging list items)
  logo.wmf:                 "KELDORA" in slanted block letters with a shadow and an underline,
                            a placeable metafile of filled polygons, 1224 x 229 units at 1000 per inch
  extract.ico, cmdextok.bmp: an open box with a program window, a document rising from it
  cmdextdir.bmp:            a yellow folder with a green star and a red NEW on a yellow band
  cmdextcancel.bmp:         a red arrow entering an open red door (true colour)

Run it again after changing a drawing; the outputs are committed."""
import os
import struct

# The 16 colours of the standard palette, in index order.
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
    (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
    (255, 0, 255), (0, 255, 255), (255, 255, 255)]
BLACK, MAROON, GREEN, OLIVE, NAVY, PURPLE, TEAL, SILVER, GRAY, RED, LIME, YELLOW, BLUE, FUCHSIA, AQUA, WHITE = range(16)
CLEAR = FUCHSIA  # the glyph's transparent colour (its bottom-left pixel)
N = 32


class Canvas:
    def __init__(self):
        self.px = [[CLEAR] * N for _ in range(N)]

    def put(self, x, y, c):
        if 0 <= x < N and 0 <= y < N:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, fill, outline=None):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                edge = x in (x0, x1) or y in (y0, y1)
                self.put(x, y, outline if (edge and outline is not None) else fill)

    def hline(self, x0, x1, y, c):
        for x in range(x0, x1 + 1):
            self.put(x, y, c)

    def vline(self, x, y0, y1, c):
        for y in range(y0, y1 + 1):
            self.put(x, y, c)


def clamp_and_document():
    c = Canvas()
    # The C-shaped frame: back, upper and lower jaw.
    c.rect(3, 4, 7, 28, GRAY, BLACK)
    c.rect(3, 4, 22, 7, GRAY, BLACK)
    c.rect(3, 25, 27, 28, GRAY, BLACK)
    c.vline(4, 5, 27, SILVER)
    c.hline(4, 21, 5, SILVER)
    c.hline(4, 26, 26, SILVER)
    # The screw through the upper jaw, with its handle.
    c.rect(16, 1, 19, 14, SILVER, BLACK)
    c.vline(17, 2, 13, WHITE)
    for y in range(3, 14, 3):
        c.hline(16, 19, y, GRAY)
    c.rect(10, 0, 25, 2, MAROON, BLACK)
    # The pressure pad.
    c.rect(11, 14, 24, 16, BLUE, NAVY)
    # The document squeezed between pad and jaw: bulging sides, lines of text.
    c.rect(9, 17, 26, 24, WHITE, BLACK)
    c.put(8, 19, BLACK); c.put(8, 20, BLACK); c.put(8, 21, BLACK); c.put(8, 22, BLACK)
    c.put(27, 19, BLACK); c.put(27, 20, BLACK); c.put(27, 21, BLACK); c.put(27, 22, BLACK)
    for y in (19, 21, 23):
        c.hline(11, 24, y, GRAY)
    c.hline(11, 18, 23, NAVY)
    # Pressure marks beside the pad.
    for x, y in ((8, 13), (7, 12), (27, 13), (28, 12)):
        c.put(x, y, RED)
    return c


def arrow_through_door():
    c = Canvas()
    # Door frame and the light of the open doorway.
    c.rect(13, 2, 27, 30, OLIVE, BLACK)
    c.rect(16, 5, 24, 30, YELLOW)
    c.vline(16, 5, 30, OLIVE)
    # The door leaf, swung open towards us on its hinge at the left of the frame.
    for x in range(6, 16):
        top = 5 + (15 - x) // 3
        bottom = 29 - (15 - x) // 3
        for y in range(top, bottom + 1):
            c.put(x, y, MAROON)
        c.put(x, top, BLACK)
        c.put(x, bottom, BLACK)
    c.vline(6, 8, 26, BLACK)
    c.rect(8, 16, 9, 18, YELLOW, OLIVE)  # the knob
    # The arrow, going in through the doorway and out beyond it.
    c.rect(1, 14, 22, 18, GREEN, BLACK)
    c.hline(2, 21, 15, LIME)
    for i in range(6):
        c.vline(22 + i, 11 + i, 21 - i, GREEN)
        c.put(22 + i, 11 + i, BLACK)
        c.put(22 + i, 21 - i, BLACK)
    c.put(28, 16, BLACK)
    c.hline(1, 1, 14, BLACK)
    return c


def open_box_with_program():
    c = Canvas()
    # The document rising out of the box, with lines of text and a motion mark.
    c.rect(17, 1, 27, 14, WHITE, BLACK)
    for y in (4, 6, 8, 10):
        c.hline(19, 25, y, GRAY)
    c.hline(19, 23, 12, NAVY)
    c.vline(29, 3, 6, GRAY)
    c.vline(29, 9, 11, GRAY)
    # The program window standing in the box: title bar and client area.
    c.rect(5, 6, 17, 18, WHITE, BLACK)
    c.rect(6, 7, 16, 9, NAVY)
    c.put(15, 8, WHITE)
    c.rect(7, 11, 15, 16, SILVER)
    # The open box: the inside, the flaps folded out, the front.
    c.rect(3, 16, 28, 19, OLIVE, BLACK)
    for i in range(4):  # the flaps
        c.hline(0 + i, 4, 15 - i, YELLOW)
        c.hline(27, 31 - i, 15 - i, YELLOW)
    c.rect(3, 19, 28, 30, YELLOW, BLACK)
    c.hline(4, 27, 20, WHITE)
    c.rect(12, 23, 19, 25, OLIVE)  # the label
    return c


def new_folder():
    c = Canvas()
    # The folder: its tab, the back and the front.
    c.rect(2, 8, 12, 11, OLIVE, BLACK)
    c.rect(2, 10, 29, 29, YELLOW, BLACK)
    c.hline(3, 28, 11, WHITE)
    c.vline(3, 11, 28, WHITE)
    # The band with the word NEW in red.
    c.rect(4, 19, 27, 26, YELLOW, OLIVE)
    glyphs = {
        "N": ["X...X", "XX..X", "X.X.X", "X..XX", "X...X"],
        "E": ["XXXX", "X...", "XXX.", "X...", "XXXX"],
        "W": ["X...X", "X...X", "X.X.X", "XX.XX", "X...X"],
    }
    x = 7
    for letter in "NEW":
        rows = glyphs[letter]
        for dy, row in enumerate(rows):
            for dx, ch in enumerate(row):
                if ch == "X":
                    c.put(x + dx, 20 + dy, RED)
        x += len(rows[0]) + 1
    # The green star at the top right corner.
    star = ["....X....", "....X....", "...XXX...", "XXXXXXXXX", ".XXXXXXX.", "..XXXXX..",
            "..XX.XX..", ".XX...XX.", ".X.....X."]
    for dy, row in enumerate(star):
        for dx, ch in enumerate(row):
            if ch == "X":
                c.put(21 + dx, 1 + dy, GREEN if dx in (0, 8) or dy in (0, 8) else LIME)
    return c


def arrow_into_red_door():
    # True colour: shades of red for the door and the arrow, drawn by rows of RGB.
    px = [[(255, 0, 255)] * N for _ in range(N)]

    def put(x, y, rgb):
        if 0 <= x < N and 0 <= y < N:
            px[y][x] = rgb

    def rect(x0, y0, x1, y1, rgb):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                put(x, y, rgb)

    # The frame, the dark doorway and the light falling in.
    rect(12, 1, 29, 30, (96, 0, 0))
    rect(14, 3, 27, 30, (24, 8, 8))
    for y in range(3, 31):
        for x in range(14, 28):
            shade = 24 + (x - 14) * 6
            put(x, y, (shade, 8, 8))
    # The door leaf, open towards us, in a red that darkens towards its hinge.
    for x in range(4, 14):
        top = 3 + (13 - x) // 3
        bottom = 30 - (13 - x) // 3
        for y in range(top, bottom + 1):
            put(x, y, (150 + (x - 4) * 10, 20, 20))
        put(x, top, (60, 0, 0))
        put(x, bottom, (60, 0, 0))
    rect(6, 15, 7, 17, (255, 210, 60))  # the knob
    # The arrow going into the doorway, bright red with a light edge.
    for y in range(14, 19):
        for x in range(0, 18):
            put(x, y, (230, 30 + (18 - y) * 8, 30))
    for x in range(0, 18):
        put(x, 14, (255, 140, 140))
        put(x, 18, (120, 0, 0))
    for i in range(7):
        for y in range(10 + i, 23 - i):
            put(18 + i, y, (230, 30, 30))
        put(18 + i, 10 + i, (255, 140, 140))
        put(18 + i, 22 - i, (120, 0, 0))
    return px


def bmp24(px):
    row_size = (N * 3 + 3) // 4 * 4
    bits = bytearray()
    for y in reversed(range(N)):
        row = bytearray()
        for (r, g, b) in px[y]:
            row += bytes((b, g, r))
        row += bytes(row_size - len(row))
        bits += row
    info = struct.pack("<IiiHHIIiiII", 40, N, N, 1, 24, 0, len(bits), 3780, 3780, 0, 0)
    offset = 14 + len(info)
    head = struct.pack("<2sIHHI", b"BM", offset + len(bits), 0, 0, offset)
    return head + info + bytes(bits)


def pack_rows_4bpp(c, bottom_up=True):
    rows = []
    for y in range(N):
        row = bytearray()
        line = c.px[y]
        for x in range(0, N, 2):
            row.append((line[x] << 4) | line[x + 1])
        rows.append(bytes(row))
    if bottom_up:
        rows.reverse()
    return b"".join(rows)


def palette_bytes():
    return b"".join(bytes((b, g, r, 0)) for (r, g, b) in PALETTE)


def bmp(c):
    bits = pack_rows_4bpp(c)
    info = struct.pack("<IiiHHIIiiII", 40, N, N, 1, 4, 0, len(bits), 3780, 3780, 16, 0)
    offset = 14 + len(info) + 64
    head = struct.pack("<2sIHHI", b"BM", offset + len(bits), 0, 0, offset)
    return head + info + palette_bytes() + bits


def and_mask(c, transparent):
    rows = []
    for y in range(N):
        bits = 0
        for x in range(N):
            if transparent(c.px[y][x]):
                bits |= 1 << (N - 1 - x)
        rows.append(struct.pack(">I", bits))
    rows.reverse()
    return b"".join(rows)


def ico(c):
    masked = Canvas()
    masked.px = [[BLACK if p == CLEAR else p for p in row] for row in c.px]
    xor = pack_rows_4bpp(masked)
    mask = and_mask(c, lambda p: p == CLEAR)
    info = struct.pack("<IiiHHIIiiII", 40, N, 2 * N, 1, 4, 0, len(xor) + len(mask), 0, 0, 16, 0)
    image = info + palette_bytes() + xor + mask
    header = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", N, N, 16, 0, 1, 4, len(image), 6 + 16)
    return header + entry + image


def multidrag_cursor():
    # 1 bit per pixel: 0 = outline/black, 1 = white; transparent where the mask is set.
    art = [
        "X...............................",
        "XX..............................",
        "X.X.............................",
        "X..X............................",
        "X...X...........................",
        "X....X..........................",
        "X.....X.........................",
        "X......X........................",
        "X.......X.......................",
        "X........X......................",
        "X.....XXXXX.....................",
        "X..X..X.........................",
        "X.X.X..X........................",
        "XX..X..X........................",
        "X....X..X.......................",
        ".....X..X.......................",
        "......XX..XXXXXXXX..............",
        "..........X......XX.............",
        "........XXXXXXXX.X.X............",
        "........X......XXXXX............",
        "......XXXXXXXX.....X............",
        "......X......XX....X............",
        "......X.XXXX.X.X...X............",
        "......X......XXXX..X............",
        "......X.XXXXX...X..X............",
        "......X.........X..X............",
        "......X.XXXXXX..X..X............",
        "......X.........XXXX............",
        "......X.XXXX....X...............",
        "......X.........X...............",
        "......XXXXXXXXXXX...............",
        "................................",
    ]
    # Inside the pointer and the sheets: white; the rest transparent.
    def filled(y, x):
        row = art[y]
        if row[x] == "X":
            return "black"
        left = row[:x].rfind("X")
        right = row.find("X", x + 1)
        if left >= 0 and right >= 0 and (y < 16 and x < 10 or y >= 16):
            return "white"
        return "clear"
    xor_rows, and_rows = [], []
    for y in range(N):
        xb = ab = 0
        for x in range(N):
            kind = filled(y, x)
            bit = 1 << (N - 1 - x)
            if kind == "white":
                xb |= bit
            elif kind == "clear":
                ab |= bit
        xor_rows.append(struct.pack(">I", xb))
        and_rows.append(struct.pack(">I", ab))
    xor_rows.reverse()
    and_rows.reverse()
    xor, mask = b"".join(xor_rows), b"".join(and_rows)
    info = struct.pack("<IiiHHIIiiII", 40, N, 2 * N, 1, 1, 0, len(xor) + len(mask), 0, 0, 2, 0)
    image = info + bytes((0, 0, 0, 0, 255, 255, 255, 0)) + xor + mask
    header = struct.pack("<HHH", 0, 2, 1)
    entry = struct.pack("<BBBBHHII", N, N, 2, 0, 0, 0, len(image), 6 + 16)  # hotspot 0,0
    return header + entry + image


# The logo's letters in a 120 x 180 box, as polygons (x right, y down); strokes are 34 wide.
LW, LH, T = 120, 180, 34


def rect(x0, y0, x1, y1):
    return [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]


def letter(ch):
    w, h, t = LW, LH, T
    stem = rect(0, 0, t, h)
    if ch == "K":
        return [stem, [(t, 76), (w - 46, 0), (w, 0), (t, 122)], [(t + 18, 82), (w, h), (w - 46, h), (t, 118)]]
    if ch == "E":
        return [stem, rect(0, 0, w, t), rect(0, 73, w - 18, 73 + t), rect(0, h - t, w, h)]
    if ch == "L":
        return [stem, rect(0, h - t, w, h)]
    if ch == "D":
        return [stem, rect(0, 0, w - 50, t), rect(0, h - t, w - 50, h), rect(w - t, 40, w, h - 40),
                [(w - 56, 0), (w, 46), (w - t, 62), (w - 56, t)],
                [(w - 56, h), (w, h - 46), (w - t, h - 62), (w - 56, h - t)]]
    if ch == "O":
        return [rect(0, 40, t, h - 40), rect(w - t, 40, w, h - 40), rect(46, 0, w - 46, t), rect(46, h - t, w - 46, h),
                [(56, 0), (0, 46), (t, 62), (56, t)], [(w - 56, 0), (w, 46), (w - t, 62), (w - 56, t)],
                [(56, h), (0, h - 46), (t, h - 62), (56, h - t)], [(w - 56, h), (w, h - 46), (w - t, h - 62), (w - 56, h - t)]]
    if ch == "R":
        return [stem, rect(0, 0, w - 50, t), rect(0, 78, w - 50, 78 + t), rect(w - t, 36, w, 76),
                [(w - 56, 0), (w, 40), (w - t, 56), (w - 56, t)],
                [(w - 56, 78 + t), (w, 72), (w - t, 60), (w - 56, 78)],
                [(44, 100), (80, 100), (w, h), (w - 38, h)]]
    if ch == "A":
        return [[(w // 2 - 20, 0), (w // 2 + 14, 0), (t, h), (0, h)],
                [(w // 2 - 14, 0), (w // 2 + 20, 0), (w, h), (w - t, h)], rect(28, 112, w - 28, 112 + 30)]
    raise ValueError(ch)


def logo_polygons():
    """(colour, polygon) in drawing order: shadows, letters, underline."""
    slant = 0.22
    shapes = []
    for i, ch in enumerate("KELDORA"):
        x0, y0 = 20 + i * (LW + 36), 20
        for poly in letter(ch):
            shapes.append([(round(x0 + x + (LH - y) * slant), y0 + y) for x, y in poly])
    maroon, yellow, red = (128, 0, 0), (255, 255, 0), (255, 0, 0)
    out = [(maroon, [(x + 10, y + 10) for x, y in p]) for p in shapes]
    out += [(yellow, p) for p in shapes]
    out.append((red, [(14, 226), (20, 212), (1210, 212), (1204, 226)]))
    return out


def wmf_record(function, *words):
    body = struct.pack("<" + "H" * len(words), *(w & 0xFFFF for w in words)) if words else b""
    return struct.pack("<IH", 3 + len(words), function) + body


def placeable_wmf(width, height, per_inch, shapes):
    colour_words = lambda c: (c[0] | (c[1] << 8), c[2])  # COLORREF as two words
    records = [wmf_record(0x020B, 0, 0), wmf_record(0x020C, height, width), wmf_record(0x0106, 2)]
    records.append(wmf_record(0x02FA, 5, 0, 0, 0, 0))  # null pen: object 0
    records.append(wmf_record(0x012D, 0))
    current = None
    for colour, poly in shapes:
        if colour != current:
            if current is not None:
                records.append(wmf_record(0x01F0, 1))
            lo, hi = colour_words(colour)
            records.append(wmf_record(0x02FC, 0, lo, hi, 0))  # solid brush: object 1
            records.append(wmf_record(0x012D, 1))
            current = colour
        flat = [v for pt in poly for v in pt]
        records.append(wmf_record(0x0324, len(poly), *flat))
    records.append(wmf_record(0x01F0, 1))
    records.append(wmf_record(0x01F0, 0))
    records.append(wmf_record(0x0000))
    body = b"".join(records)
    max_record = max(struct.unpack_from("<I", r)[0] for r in records)
    header = struct.pack("<HHHIHIH", 1, 9, 0x0300, 9 + len(body) // 2, 2, max_record, 0)
    words = struct.pack("<IHhhhhHI", 0x9AC6CDD7, 0, 0, 0, width, height, per_inch, 0)
    checksum = 0
    for (w,) in struct.iter_unpack("<H", words):
        checksum ^= w
    return words + struct.pack("<H", checksum) + header + body


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "program", "app", "res")
    os.makedirs(out, exist_ok=True)
    clamp = clamp_and_document()
    files = {
        "keldora.ico": ico(clamp),
        "cmdpack.bmp": bmp(clamp),
        "cmdexit.bmp": bmp(arrow_through_door()),
        "multidrag.cur": multidrag_cursor(),
        "logo.wmf": placeable_wmf(1224, 229, 1000, logo_polygons()),
        "extract.ico": ico(open_box_with_program()),
        "cmdextok.bmp": bmp(open_box_with_program()),
        "cmdextdir.bmp": bmp(new_folder()),
        "cmdextcancel.bmp": bmp24(arrow_into_red_door()),
    }
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
