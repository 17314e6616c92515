"""The title overlay done with Pillow, timed the same way as overlay_timing, for compare_overlay.sh.

Usage: overlay_pillow.py SOURCE_PNG TITLE RUNS [once]
Each run copies the source to a work file (not timed) and draws the title over it with a
semi-transparent banner: ImageDraw rectangle on an RGBA layer, truetype text, alpha_composite,
RGB, PNG save. By default each run looks for the font along the same list as ours (the Windows
files, then arial.ttf searched by Pillow, then Noto Sans CJK), as a plain port would; "once" loads
the font a single time instead. Prints every run's milliseconds, then "median <ms>".
"""

import shutil
import sys
import tempfile
import time
from pathlib import Path

from PIL import Image, ImageDraw, ImageFont

CANDIDATES = [
    "C:\\Windows\\Fonts\\msjh.ttc",
    "C:\\Windows\\Fonts\\msgothic.ttc",
    "arial.ttf",
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
]


def choose_font(size):
    for candidate in CANDIDATES:
        try:
            return ImageFont.truetype(candidate, size)
        except OSError:
            continue
    return ImageFont.load_default()


def draw_title(path, title, font=None):
    image = Image.open(path).convert("RGBA")
    width, height = image.size
    layer = Image.new("RGBA", image.size, (0, 0, 0, 0))
    draw = ImageDraw.Draw(layer)
    font = font or choose_font(height // 12)
    lines = [title[: len(title) // 2], title[len(title) // 2 :]] if len(title) > 8 else [title]
    placed = []
    widest = 0
    for index, line in enumerate(lines):
        left, top, right, bottom = draw.textbbox((0, 0), line, font=font)
        w, h = right - left, bottom - top
        offset = 0 if len(lines) == 1 else (-40 if index == 0 else 40)
        placed.append((line, (width - w) / 2, (height - h) / 2 + offset, h))
        widest = max(widest, w)
    banner = [
        (width - widest) / 2 - 30,
        placed[0][2] - 15,
        (width + widest) / 2 + 30,
        placed[-1][2] + placed[-1][3] + 35,
    ]
    draw.rectangle(banner, fill=(0, 0, 0, 120))
    for line, x, y, _ in placed:
        draw.text((x, y), line, font=font, fill=(255, 255, 255, 255))
    Image.alpha_composite(image, layer).convert("RGB").save(path)


def main():
    if len(sys.argv) not in (4, 5):
        sys.exit("usage: overlay_pillow.py SOURCE_PNG TITLE RUNS [once]")
    source, title, runs = sys.argv[1], sys.argv[2], max(1, int(sys.argv[3]))
    with Image.open(source) as probe:
        height = probe.size[1]
    font = choose_font(height // 12) if len(sys.argv) == 5 else None
    times = []
    with tempfile.TemporaryDirectory() as work:
        path = str(Path(work) / "th_1.png")
        for run in range(runs + 1):
            shutil.copyfile(source, path)
            start = time.perf_counter()
            draw_title(path, title, font)
            elapsed = (time.perf_counter() - start) * 1000
            if run > 0:
                times.append(elapsed)
                print(f"{elapsed:.3f}")
    times.sort()
    print(f"median {times[len(times) // 2]:.3f}")


if __name__ == "__main__":
    main()
