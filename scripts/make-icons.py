#!/usr/bin/env python3
"""Draws the display's icons, logos and background picture.

Writes src/vx4App/qml/icons/*.svg, icons/logo/*.svg and icons/background.png.
The outputs are committed; run this again after changing a drawing here.
Only the standard library is used, so the script runs on any machine.
"""
import math
import os
import struct
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "vx4App", "qml", "icons")

WHITE = "#FFFFFF"
GRAY = "#9DA4AE"
BLACK = "#252525"
BLUE = "#009CF3"
RED = "#EC4D74"
GREEN = "#64CC64"


def svg(w, h, body, view=None):
    view = view or f"0 0 {w} {h}"
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="{view}">\n'
            f"{body}\n</svg>\n")


def stroke(color, width=2):
    return (f'fill="none" stroke="{color}" stroke-width="{width}" '
            f'stroke-linecap="round" stroke-linejoin="round"')


def arrow_back(c):
    return svg(24, 24, f'<path d="M15 5 L8 12 L15 19" {stroke(c)}/>')


def arrow_forward(c):
    return svg(20, 20, f'<path d="M7 4 L13 10 L7 16" {stroke(c)}/>')


def arrow_down(c):
    return svg(20, 20, f'<path d="M5 8 L10 13 L15 8" {stroke(c)}/>')


def attention(c, tick):
    mark = ('<path d="M10 16.5 L14.2 20.7 L22.5 12" fill="none" stroke="#FFFFFF" stroke-width="3" '
            'stroke-linecap="round" stroke-linejoin="round"/>') if tick else (
        '<rect x="14.5" y="8" width="3" height="11" rx="1.5" fill="#FFFFFF"/>'
        '<circle cx="16" cy="23.5" r="1.9" fill="#FFFFFF"/>')
    return svg(32, 32, f'<circle cx="16" cy="16" r="16" fill="{c}"/>{mark}')


SHIFT = "M12 3.5 L20.5 12.5 L15.5 12.5 L15.5 18 L8.5 18 L8.5 12.5 L3.5 12.5 Z"


def caps(c, filled, line):
    fill = c if filled else "none"
    body = f'<path d="{SHIFT}" fill="{fill}" stroke="{c}" stroke-width="1.8" stroke-linejoin="round"/>'
    if line:
        body += f'<rect x="8.5" y="19.8" width="7" height="1.8" rx="0.9" fill="{c}"/>'
    return svg(24, 24, body)


def delete(c):
    # A backspace key: a pointed tag with a cross; natural size 24 x 18.
    return svg(24, 18,
               f'<path d="M8 1.5 L21 1.5 Q22.5 1.5 22.5 3 L22.5 15 Q22.5 16.5 21 16.5 L8 16.5 L1.5 9 Z" {stroke(c, 1.8)}/>'
               f'<path d="M11 5.5 L18 12.5 M18 5.5 L11 12.5" {stroke(c, 1.8)}/>')


def exit_icon(c):
    return svg(20, 20, f'<circle cx="10" cy="10" r="8" {stroke(c, 1.6)}/>'
                       f'<path d="M7 7 L13 13 M13 7 L7 13" {stroke(c, 1.6)}/>')


def globe(c):
    return svg(24, 24, f'<circle cx="12" cy="12" r="9" {stroke(c, 1.6)}/>'
                       f'<ellipse cx="12" cy="12" rx="4" ry="9" {stroke(c, 1.6)}/>'
                       f'<path d="M3 12 L21 12 M5 7 L19 7 M5 17 L19 17" {stroke(c, 1.6)}/>')


def hide_keyboard(c):
    keys = "".join(f'<rect x="{5 + i * 4.2}" y="{y}" width="2.4" height="2.4" rx="0.6" fill="{c}"/>'
                   for y in (5, 9) for i in range(5))
    return svg(32, 28, f'<rect x="2" y="2" width="28" height="15" rx="3" {stroke(c, 1.6)}/>'
                       f'{keys}<rect x="9" y="13" width="14" height="2" rx="1" fill="{c}"/>'
                       f'<path d="M12 21 L16 25 L20 21" {stroke(c, 1.8)}/>')


def home(c):
    return svg(20, 20, f'<path d="M3 9 L10 3 L17 9 L17 17 L12 17 L12 12 L8 12 L8 17 L3 17 Z" {stroke(c, 1.6)}/>')


def logout(c):
    return svg(24, 24, f'<path d="M10 4 L5 4 Q4 4 4 5 L4 19 Q4 20 5 20 L10 20" {stroke(c, 1.8)}/>'
                       f'<path d="M10 12 L20 12 M16 8 L20 12 L16 16" {stroke(c, 1.8)}/>')


def space(c):
    return svg(24, 24, f'<path d="M4 10 L4 15 L20 15 L20 10" {stroke(c, 1.8)}/>')


def support(c):
    return svg(24, 24, f'<path d="M4 14 L4 11 Q4 4 12 4 Q20 4 20 11 L20 14" {stroke(c, 1.8)}/>'
                       f'<rect x="3" y="12" width="4" height="6" rx="1.5" fill="{c}"/>'
                       f'<rect x="17" y="12" width="4" height="6" rx="1.5" fill="{c}"/>'
                       f'<path d="M19 18 Q19 21 14 21 L12 21" {stroke(c, 1.6)}/>')


def trash(c):
    return svg(24, 24, f'<path d="M4 6 L20 6 M9 6 L9 4 L15 4 L15 6" {stroke(c, 1.8)}/>'
                       f'<path d="M6 6 L7 20 L17 20 L18 6" {stroke(c, 1.8)}/>'
                       f'<path d="M10 10 L10 16 M14 10 L14 16" {stroke(c, 1.6)}/>')


def mark(x, y, s):
    """The product mark: a rounded square with two crossed strokes."""
    return (f'<rect x="{x}" y="{y}" width="{s}" height="{s}" rx="{s * 0.25}" fill="{BLUE}"/>'
            f'<path d="M{x + s * 0.28} {y + s * 0.28} L{x + s * 0.72} {y + s * 0.72} '
            f'M{x + s * 0.72} {y + s * 0.28} L{x + s * 0.28} {y + s * 0.72}" '
            f'fill="none" stroke="#FFFFFF" stroke-width="{s * 0.12}" stroke-linecap="round"/>')


# Advances of the wordmark's words in Manrope (Debian's fonts-manrope), read
# from the fonts' hmtx tables: "VELTRANIX" at 20 px ExtraBold, "QUEUE" at
# 13 px SemiBold. No letter spacing: the display's SVG renderer draws none.
VELTRANIX_ADVANCE = 108.9
QUEUE_ADVANCE = 43.3


def logo_queue():
    # One family, no fallback list: the SVG renderer takes a list as a single
    # family name that no font has, and draws the words in a wider font.
    gap, margin = 8, 2
    queue_x = round(38 + VELTRANIX_ADVANCE + gap)
    width = math.ceil(queue_x + QUEUE_ADVANCE + margin)
    return svg(width, 28, mark(0, 0, 28) +
               '<text x="38" y="21.5" font-family="Manrope" font-size="20" font-weight="800" '
               f'fill="{WHITE}">VELTRANIX</text>'
               f'<text x="{queue_x}" y="21.5" font-family="Manrope" font-size="13" font-weight="600" '
               f'fill="{BLUE}">QUEUE</text>')


def logo_text(c):
    return svg(350, 70, mark(0, 5, 60) +
               '<text x="76" y="50" font-family="Manrope, sans-serif" font-size="38" font-weight="800" '
               f'fill="{c}" letter-spacing="3">VELTRANIX</text>')


ICONS = {
    "arrow-back-white.svg": arrow_back(WHITE),
    "arrow-forward-white.svg": arrow_forward(WHITE),
    "arrow-down-gray.svg": arrow_down(GRAY),
    "attention-red.svg": attention(RED, False),
    "attention-green.svg": attention(GREEN, True),
    "caps-white.svg": caps(WHITE, False, False),
    "caps-black.svg": caps(BLACK, False, False),
    "caps-filled-white.svg": caps(WHITE, True, False),
    "caps-filled-black.svg": caps(BLACK, True, False),
    "caps-filled-line-white.svg": caps(WHITE, True, True),
    "caps-filled-line-black.svg": caps(BLACK, True, True),
    "delete-white.svg": delete(WHITE),
    "delete-black.svg": delete(BLACK),
    "delete-grey.svg": delete(GRAY),
    "exit-white.svg": exit_icon(WHITE),
    "globe-gray.svg": globe(GRAY),
    "hide-keyboard-grey.svg": hide_keyboard(GRAY),
    "hide-keyboard-white.svg": hide_keyboard(WHITE),
    "home-gray.svg": home(GRAY),
    "logout-gray.svg": logout(GRAY),
    "logout-red.svg": logout(RED),
    "space-white.svg": space(WHITE),
    "space-black.svg": space(BLACK),
    "support-blue.svg": support(BLUE),
    "trash-white.svg": trash(WHITE),
    "logo/vx-logo-queue.svg": logo_queue(),
    "logo/vx-logo-text-dark.svg": logo_text(WHITE),
    "logo/vx-logo-text-light.svg": logo_text(BLACK),
}


def png(path, w, h, pixel):
    """Writes an RGB PNG; pixel(x, y) returns an (r, g, b) tuple."""
    rows = bytearray()
    for y in range(h):
        rows.append(0)
        for x in range(w):
            rows.extend(pixel(x, y))

    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(bytes(rows), 9)))
        f.write(chunk(b"IEND", b""))


def background(x, y, w=960, h=540):
    """A dark blue field with two soft glows, in steps of 2 levels so it packs small."""
    u, v = x / w, y / h
    r, g, b = 14 + 10 * v, 22 + 14 * v, 38 + 18 * u
    for cx, cy, rad, col in ((0.18, 0.22, 0.55, (0, 110, 190)), (0.85, 0.8, 0.5, (20, 150, 120))):
        d = math.hypot((u - cx) * w / h, v - cy) / rad
        k = max(0.0, 1 - d) ** 2 * 0.55
        r, g, b = r + (col[0] - r) * k, g + (col[1] - g) * k, b + (col[2] - b) * k
    return tuple(int(c) & ~1 for c in (r, g, b))


def main():
    os.makedirs(os.path.join(ROOT, "logo"), exist_ok=True)
    for name, text in ICONS.items():
        with open(os.path.join(ROOT, name), "w", encoding="utf-8") as f:
            f.write(text)
    png(os.path.join(ROOT, "background.png"), 960, 540, background)


if __name__ == "__main__":
    main()
