#!/usr/bin/env python3
"""Writes the seed inputs of the skin_files fuzz target into OUT (one file
each, the first byte choosing the reader: 0 picture, 1 description,
2 global.txt):
  - pictures ImageMagick's convert writes in every form our reader takes
    (24-bit, 8/4/1-bit palettes, RLE8, 32-bit with alpha, BI_BITFIELDS 32
    and 16);
  - malformed pictures no tool writes, made here with struct (named
    "malformed_*": sizes beyond the file, bit count 2, RLE runs past a row
    and past the file, a delta off the picture, rows from the top with
    RLE, huge sizes, a palette beyond the file);
  - descriptions (frame heights 0 and -1, rectangles beyond the picture,
    short key lines) and global.txt files.

  fuzz/skin_seeds.py OUT
"""
import os
import struct
import subprocess
import sys
import tempfile

out = sys.argv[1]
os.makedirs(out, exist_ok=True)


def put(name, selector, data):
    with open(os.path.join(out, name), 'wb') as f:
        f.write(bytes([selector]) + data)


def ppm(width, height, fn):
    rows = bytearray()
    for y in range(height):
        for x in range(width):
            rows += bytes(fn(x, y))
    return b'P6 %d %d 255\n' % (width, height) + rows


many = ppm(9, 6, lambda x, y: ((x * 37 + y * 11) % 256, (x * 13 + y * 53) % 256, (x * 71 + y * 29) % 256))
few = ppm(9, 4, lambda x, y: [(255, 0, 0), (0, 0, 255), (0, 255, 0), (255, 255, 255)][(x + 2 * y) % 4])
two = ppm(9, 4, lambda x, y: (255, 255, 255) if (x + y) % 2 else (0, 0, 0))
forms = [
    ('im_rgb24', many, ['BMP3:']),
    ('im_palette8', many, ['-type', 'palette', '-compress', 'none', 'BMP3:']),
    ('im_palette4', few, ['-type', 'palette', '-compress', 'none', 'BMP3:']),
    ('im_palette1', two, ['-type', 'palette', '-compress', 'none', 'BMP3:']),
    ('im_rle8', many, ['-type', 'palette', 'BMP3:']),
    ('im_rle8_few', few, ['-type', 'palette', '-compress', 'RLE', 'BMP3:']),
    ('im_rgb32_alpha', many, ['-alpha', 'on', '-define', 'bmp3:alpha=true', 'BMP3:']),
    ('im_bitfields32', many, ['-alpha', 'on', 'BMP:']),
    ('im_bitfields565', many, ['-define', 'bmp:subtype=RGB565', 'BMP:']),
]
with tempfile.TemporaryDirectory() as tmp:
    for name, source, options in forms:
        src = os.path.join(tmp, name + '.ppm')
        dst = os.path.join(tmp, name + '.bmp')
        with open(src, 'wb') as f:
            f.write(source)
        subprocess.run(['convert', src] + options[:-1] + [options[-1] + dst], check=True)
        with open(dst, 'rb') as f:
            put(name, 0, f.read())


def header(width, height, bits, compression, colours=0, offset=None, size_image=0, extra=b''):
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, bits, compression, size_image, 2835, 2835, colours, 0)
    body = info + extra
    if offset is None:
        offset = 14 + len(body)
    return bytearray(b'BM' + struct.pack('<IHHI', 0, 0, 0, offset) + body)


def palette(colours):
    return b''.join(struct.pack('<BBBB', c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, 0) for c in colours)


malformed = {
    # Claims 100 x 100 at 24 bits with a few hundred bytes of pixels.
    'malformed_size_beyond_file': header(100, 100, 24, 0) + bytes(300),
    # 2 bits per pixel is no BMP form.
    'malformed_bit_count_2': header(4, 4, 2, 0, 4, extra=palette([0, 0xFF, 0xFF00, 0xFF0000])) + bytes(16),
    # RLE8: a run of 200 on a row 3 wide, then end of picture.
    'malformed_rle8_run_past_row': header(3, 2, 8, 1, 2, extra=palette([0, 0xFFFFFF])) + bytes([200, 1, 0, 0, 0, 1]),
    # RLE4: an absolute run longer than the row and than the file.
    'malformed_rle4_run_past_file': header(3, 2, 4, 2, 2, extra=palette([0, 0xFFFFFF])) + bytes([0, 250, 0x10, 0x10]),
    # RLE8: a delta that jumps off the picture, then more pixels.
    'malformed_rle8_delta_off_picture': header(3, 2, 8, 1, 2, extra=palette([0, 0xFFFFFF])) + bytes([0, 2, 255, 255, 4, 1, 0, 1]),
    # RLE8 stored from the top.
    'malformed_rle8_top_down': header(3, -2, 8, 1, 2, extra=palette([0, 0xFFFFFF])) + bytes([3, 1, 0, 0, 3, 0, 0, 1]),
    # RLE8 with no end: the stream stops mid-picture.
    'malformed_rle8_unterminated': header(4, 4, 8, 1, 2, extra=palette([0, 0xFFFFFF])) + bytes([2, 1]),
    # A picture of 2^20 x 2^20 pixels.
    'malformed_huge': header(1 << 20, 1 << 20, 24, 0) + bytes(64),
    # 8 bits with a palette of 256 claimed and one colour stored.
    'malformed_palette_beyond_file': header(4, 4, 8, 0, 256, extra=palette([0x123456])),
    # Pixels said to start far beyond the file.
    'malformed_offset_beyond_file': header(1, 1, 24, 0, offset=1 << 30) + bytes(4),
    # Palette indices beyond a palette of two.
    'malformed_index_beyond_palette': header(4, 1, 8, 0, 2, extra=palette([0, 0xFFFFFF])) + bytes([0, 1, 7, 255]),
    # BI_BITFIELDS with zero masks, 32 bits.
    'malformed_bitfields_zero_masks': header(2, 1, 32, 3, extra=struct.pack('<III', 0, 0, 0)) + bytes(8),
    # A header size of 2^31 and of 13 bytes.
    'malformed_header_size': bytearray(b'BM' + struct.pack('<IHHII', 0, 0, 0, 54, 0x80000000)) + bytes(40),
    'malformed_header_size_13': bytearray(b'BM' + struct.pack('<IHHII', 0, 0, 0, 54, 13)) + bytes(40),
    # Width 0 and height INT32_MIN.
    'malformed_width_zero': header(0, 4, 24, 0) + bytes(16),
    'malformed_height_min': header(1, -2147483648, 24, 0) + bytes(16),
}
for name, data in malformed.items():
    put(name, 0, bytes(data))

descriptions = {
    'desc_knob_strip': 'type knob\nframe_size 32 32\nmouse_response rotary\n',
    'desc_frame_height_0': 'frame_size 7 0\n',
    'desc_frame_height_minus_1': 'frame_size 7 -1\n',
    'desc_rects_beyond': 'type slider\nframe_size 7 13\nhandle_rect -5 -5 2000000000 2000000000\nhandle_range -2147483648 2147483647\n',
    'desc_short_lines': 'frame_size 32\nhandle_rect 1 2 3\nhandle_range 7\ntransparent_pixel 3\nmouse_response\n',
    'desc_bargraph': 'type bargraph\nsegment 2 6\nsegment_count 12\n; a comment\n tiled false\n',
}
for name, text in descriptions.items():
    put(name, 1, text.encode())

globals_ = {
    'global_categories': 'FONT_CATEGORY Control_Label\nfont-family "Courier New", \'DejaVu Sans\'\nfont-size 14 ; px\nfont-color #0000FF\n'
                         'FONT_CATEGORY tabbox\nfont-color 255\nfont-size\n',
    'global_quotes': 'FONT_CATEGORY "a, b c"\nfont-family "unterminated\n,,,\n;comment\n',
}
for name, text in globals_.items():
    put(name, 2, text.encode())
