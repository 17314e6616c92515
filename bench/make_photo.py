"""Writes a photo-like PNG of the given size (smooth gradients and grain) for compare_overlay.sh.

Usage: make_photo.py WIDTH HEIGHT PATH
"""

import sys

from PIL import Image


def main():
    width, height, path = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    across = Image.linear_gradient("L").rotate(90).resize((width, height))
    down = Image.linear_gradient("L").resize((width, height))
    grain = Image.effect_noise((width, height), 24)
    green = Image.blend(down, grain, 0.35)
    Image.merge("RGB", (across, green, down.transpose(Image.Transpose.FLIP_LEFT_RIGHT))).save(path)


if __name__ == "__main__":
    main()
