#!/usr/bin/env python3
"""Draws the two 32 x 32 tray pictures: a microphone on a dark round ground,
white when idle, red while recording. Writes resources/tray/{idle,recording}.png.
With --symbole FOLDER it draws the idle picture as the program's icon in the sizes of the
package's hicolor theme instead: FOLDER/<n>x<n>/wortfang.png.
Run again after changing the drawing; the PNGs are committed."""
import struct
import sys
import zlib
from pathlib import Path

SIZE = 32  # the drawing's own units; other sizes scale it
SUB = 8
ICON_SIZES = (48, 64, 128, 256)  # samples per pixel side, for smooth edges

GROUND = (0x26, 0x2B, 0x33)
COLOURS = {"idle": (0xFF, 0xFF, 0xFF), "recording": (0xE5, 0x39, 0x35)}


def in_capsule(x, y):
    # Microphone head: a rounded rectangle, centre column 16, from y 6 to 19.
    cx, top, bottom, r = 16.0, 6.0 + 4.0, 19.0 - 4.0, 4.0
    cy = min(max(y, top), bottom)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def in_holder(x, y):
    # The U-shaped holder around the head's lower half, 1.6 px thick.
    d = ((x - 16.0) ** 2 + (y - 15.0) ** 2) ** 0.5
    return y >= 15.0 and 6.6 <= d <= 8.2


def in_stand(x, y):
    stem = abs(x - 16.0) <= 0.8 and 23.0 <= y <= 26.0
    base = abs(x - 16.0) <= 4.0 and 25.4 <= y <= 27.0
    return stem or base


def in_ground(x, y):
    return (x - 16.0) ** 2 + (y - 16.0) ** 2 <= 15.5 ** 2


def pixel(px, py, colour, size=SIZE):
    scale = SIZE / size
    ground = mic = 0
    for sy in range(SUB):
        for sx in range(SUB):
            x = (px + (sx + 0.5) / SUB) * scale
            y = (py + (sy + 0.5) / SUB) * scale
            if in_ground(x, y):
                ground += 1
                if in_capsule(x, y) or in_holder(x, y) or in_stand(x, y):
                    mic += 1
    if ground == 0:
        return (0, 0, 0, 0)
    share = mic / ground
    rgb = tuple(round(g + (c - g) * share) for g, c in zip(GROUND, colour))
    return rgb + (round(255 * ground / SUB**2),)


def png(rows):
    raw = b"".join(b"\x00" + bytes(v for p in row for v in p) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def picture(colour, size=SIZE):
    return png([[pixel(x, y, colour, size) for x in range(size)] for y in range(size)])


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--symbole":
        for size in ICON_SIZES:
            folder = Path(sys.argv[2]) / f"{size}x{size}"
            folder.mkdir(parents=True, exist_ok=True)
            (folder / "wortfang.png").write_bytes(picture(COLOURS["idle"], size))
        return
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "resources" / "tray"
    out.mkdir(parents=True, exist_ok=True)
    for name, colour in COLOURS.items():
        (out / f"{name}.png").write_bytes(picture(colour))


if __name__ == "__main__":
    main()
