#!/usr/bin/env python3
"""Draws Spindrel's banner (420 x 44 pixels) and writes it as a GIF.

Run it only to change the picture: banner.gif is committed and compiled into the program.
"""
import math
import sys

W, H = 420, 44

GLYPHS = {  # 5 x 7 capitals, one string per row
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "P": ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    "I": ["11111", "00100", "00100", "00100", "00100", "00100", "11111"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
}

# Palette: 0..15 a sea gradient, 16 white letters, 17 letter shadow, 18 spray.
palette = []
for i in range(16):
    t = i / 15
    palette.append((int(20 + 40 * t), int(50 + 90 * t), int(110 + 110 * t)))
palette += [(255, 255, 255), (10, 30, 70), (200, 230, 255)]
while len(palette) < 256:
    palette.append((0, 0, 0))

pixels = [[0] * W for _ in range(H)]
for y in range(H):
    for x in range(W):
        wave = 4 * math.sin(x / 23.0) + 3 * math.sin(x / 9.0 + 1.3)
        shade = (H - y + wave) / H * 15
        pixels[y][x] = max(0, min(15, int(shade)))
# Spray: a deterministic scatter above the wave crests.
seed = 12345
for _ in range(260):
    seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
    x = seed % W
    seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
    y = seed % 18
    pixels[y][x] = 18

word, scale = "SPINDREL", 4
left = W - len(word) * 6 * scale - 12
top = (H - 7 * scale) // 2
for offset, colour in ((2, 17), (0, 16)):
    for n, letter in enumerate(word):
        for row, bits in enumerate(GLYPHS[letter]):
            for col, bit in enumerate(bits):
                if bit == "1":
                    for dy in range(scale):
                        for dx in range(scale):
                            px = left + (n * 6 + col) * scale + dx + offset
                            py = top + row * scale + dy + offset
                            if 0 <= px < W and 0 <= py < H:
                                pixels[py][px] = colour
# A small compass-like mark at the left: rings of spray.
for r in (8, 13, 18):
    for a in range(0, 360, 6):
        px = int(30 + r * math.cos(math.radians(a)))
        py = int(22 + r * math.sin(math.radians(a)))
        if 0 <= px < W and 0 <= py < H:
            pixels[py][px] = 18 if r != 13 else 16


def lzw(indices, min_code_size=8):
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1
    out, bitbuf, bitcount = bytearray(), 0, 0
    code_size = min_code_size + 1

    def emit(code):
        nonlocal bitbuf, bitcount
        bitbuf |= code << bitcount
        bitcount += code_size
        while bitcount >= 8:
            out.append(bitbuf & 0xFF)
            bitbuf >>= 8
            bitcount -= 8

    table = {(i,): i for i in range(clear)}
    next_code = end + 1
    emit(clear)
    prefix = (indices[0],)
    for k in indices[1:]:
        candidate = prefix + (k,)
        if candidate in table:
            prefix = candidate
            continue
        emit(table[prefix])
        if next_code < 4096:
            table[candidate] = next_code
            next_code += 1
            if next_code > (1 << code_size) and code_size < 12:
                code_size += 1
        else:
            emit(clear)
            table = {(i,): i for i in range(clear)}
            next_code = end + 1
            code_size = min_code_size + 1
        prefix = (k,)
    emit(table[prefix])
    emit(end)
    if bitcount:
        out.append(bitbuf & 0xFF)
    return bytes(out)


flat = [p for row in pixels for p in row]
data = lzw(flat)
gif = bytearray(b"GIF89a")
gif += W.to_bytes(2, "little") + H.to_bytes(2, "little") + bytes([0xF7, 0, 0])
for r, g, b in palette:
    gif += bytes([r, g, b])
gif += b"," + bytes(4) + W.to_bytes(2, "little") + H.to_bytes(2, "little") + b"\x00"
gif += b"\x08"
for i in range(0, len(data), 255):
    chunk = data[i:i + 255]
    gif += bytes([len(chunk)]) + chunk
gif += b"\x00;"
with open(sys.argv[1] if len(sys.argv) > 1 else "banner.gif", "wb") as f:
    f.write(gif)
