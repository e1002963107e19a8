#!/usr/bin/python3
"""Draws the app icons of the device model (qz/qzDevices/core/devices/appicons).

Each app shows in the app list and the navigation with the image named by its upper-cased app id
followed by its main version ("GENERICLOG1"). The images are plain 32x32 PNG files: a rounded tile
in a colour of its own per app id, the first two letters of the id and the main version. Only the
Python standard library is used, so the images can be drawn again anywhere:

    /usr/bin/python3 tools/appicons/make_app_icons.py qz/qzDevices/core/devices/appicons
"""

import colorsys
import os
import struct
import sys
import zlib

# (app id as the device reports it, main versions) of the app classes the programs register.
APPS = [
    ("genericlog", [1]),
    ("canrouter", [0, 1]),
    ("halvet", [0, 2]),
    ("dezodi", [1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 14, 15]),
    ("DIN4150", [1, 2]),
    ("NuvoAnalog", [2]),
    ("ridEde", [1, 2, 3, 4, 5, 6]),
    ("orbeckHbu", [0, 1]),
    ("nuvoSignalGenerator", [1]),
    ("QovCanInterpreter", [0, 1]),
    ("kolvane", [1, 2]),
    ("wendalvalve", [1]),
    ("VaveradirIri", [1]),
    ("ZadavidevIderor", [1]),
    ("zaveridav", [1]),
]

# 5x7 capitals and digits, one string of five bits per row.
FONT = {
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "C": ["01110", "10001", "10000", "10000", "10000", "10001", "01110"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "G": ["01110", "10001", "10000", "10111", "10001", "10001", "01111"],
    "H": ["10001", "10001", "10001", "11111", "10001", "10001", "10001"],
    "I": ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    "K": ["10001", "10010", "10100", "11000", "10100", "10010", "10001"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "Q": ["01110", "10001", "10001", "10001", "10101", "10010", "01101"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "U": ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    "V": ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    "W": ["10001", "10001", "10001", "10101", "10101", "10101", "01010"],
    "Z": ["11111", "00001", "00010", "00100", "01000", "10000", "11111"],
    "0": ["01110", "10001", "10011", "10101", "11001", "10001", "01110"],
    "1": ["00100", "01100", "00100", "00100", "00100", "00100", "01110"],
    "2": ["01110", "10001", "00001", "00010", "00100", "01000", "11111"],
    "3": ["11110", "00001", "00001", "01110", "00001", "00001", "11110"],
    "4": ["00010", "00110", "01010", "10010", "11111", "00010", "00010"],
    "5": ["11111", "10000", "11110", "00001", "00001", "10001", "01110"],
    "6": ["00110", "01000", "10000", "11110", "10001", "10001", "01110"],
    "7": ["11111", "00001", "00010", "00100", "01000", "01000", "01000"],
    "9": ["01110", "10001", "10001", "01111", "00001", "00010", "01100"],
}

SIZE = 32


def png(pixels):
    raw = b"".join(b"\0" + bytes(v for px in row for v in px) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def draw_text(pixels, text, x, y, scale, colour):
    for ch in text:
        for r, bits in enumerate(FONT[ch]):
            for c, bit in enumerate(bits):
                if bit == "1":
                    for dy in range(scale):
                        for dx in range(scale):
                            pixels[y + r * scale + dy][x + c * scale + dx] = colour
        x += 6 * scale


def icon(app_id, version):
    hue = (zlib.crc32(app_id.lower().encode()) % 360) / 360.0
    r, g, b = (int(v * 255) for v in colorsys.hsv_to_rgb(hue, 0.65, 0.72))
    clear = (0, 0, 0, 0)
    tile = (r, g, b, 255)
    pixels = [[clear] * SIZE for _ in range(SIZE)]
    radius = 6
    for y in range(SIZE):
        for x in range(SIZE):
            cx = min(max(x, radius), SIZE - 1 - radius)
            cy = min(max(y, radius), SIZE - 1 - radius)
            if (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius:
                pixels[y][x] = tile
    white = (255, 255, 255, 255)
    draw_text(pixels, app_id[:2].upper(), 4, 3, 2, white)
    digits = str(version)
    draw_text(pixels, digits, SIZE - 3 - 6 * len(digits), 21, 1, white)
    return png(pixels)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    os.makedirs(out, exist_ok=True)
    for app_id, versions in APPS:
        for v in versions:
            with open(os.path.join(out, f"{app_id.upper()}{v}.png"), "wb") as f:
                f.write(icon(app_id, v))


if __name__ == "__main__":
    main()
