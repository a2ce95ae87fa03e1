#!/usr/bin/env python3
"""Times Pillow doing what each of our commands does, on the same 6000 x 4000
RGBA photo, and prints how many times slower it is than our command as the
benchmark JSON of the same machine measured it.

    bench/pillow.py PHOTO.jpg bench/results.json

Pillow runs each operation on one thread (it has no threaded kernels); each
figure is the median of five runs after one warm-up. The closest Pillow has:
the quarter turn and the mirror are transposes, the blur is GaussianBlur(2),
the sharpening kernel is Pillow's own SHARPEN (the same 3 x 3 kernel),
monochrome is a conversion to L and back to RGBA (our result is RGBA), sepia
is a conversion to RGB, a colour-matrix conversion and alpha put back, and the
sliders are ImageEnhance's Brightness, Contrast and Color."""
import json
import statistics
import sys
import time

from PIL import Image, ImageEnhance, ImageFilter

SEPIA = (0.393, 0.769, 0.189, 0,
         0.349, 0.686, 0.168, 0,
         0.272, 0.534, 0.131, 0)


def sepia(im):
    out = im.convert("RGB").convert("RGB", SEPIA).convert("RGBA")
    out.putalpha(255)
    return out


OPERATIONS = {
    "rotate_left/24mp": lambda im: im.transpose(Image.Transpose.ROTATE_90),
    "flip_horizontal/24mp": lambda im: im.transpose(Image.Transpose.FLIP_LEFT_RIGHT),
    "apply_blur/24mp": lambda im: im.filter(ImageFilter.GaussianBlur(2)),
    "apply_sharpen/24mp": lambda im: im.filter(ImageFilter.SHARPEN),
    "apply_grayscale/24mp": lambda im: im.convert("L").convert("RGBA"),
    "apply_sepia/24mp": sepia,
    "adjust_brightness/24mp": lambda im: ImageEnhance.Brightness(im).enhance(1.3),
    "adjust_contrast/24mp": lambda im: ImageEnhance.Contrast(im).enhance(1.3),
    "adjust_colour/24mp": lambda im: ImageEnhance.Color(im).enhance(1.3),
}


def ours(results_path):
    with open(results_path) as f:
        data = json.load(f)
    out = {}
    for b in data["benchmarks"]:
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        name = b.get("run_name", b["name"]).replace("/real_time", "")
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
        out[name] = b["real_time"] * scale
    return out


def main():
    photo = Image.open(sys.argv[1]).convert("RGBA")
    photo.load()
    mine = ours(sys.argv[2])
    print(f"\nPillow {Image.__version__} on the same {photo.width} x {photo.height} photo "
          "(one thread, median of 5):")
    print(f"{'command':28} {'Pillow ms':>10} {'ours ms':>8} {'Pillow / ours':>14}")
    for name, operation in OPERATIONS.items():
        operation(photo)
        times = []
        for _ in range(5):
            start = time.perf_counter()
            operation(photo)
            times.append((time.perf_counter() - start) * 1000)
        pillow = statistics.median(times)
        own = mine.get(name)
        ratio = f"{pillow / own:14.1f}" if own else f"{'':>14}"
        own_text = f"{own:8.1f}" if own else f"{'':>8}"
        print(f"{name:28} {pillow:10.1f} {own_text} {ratio}")


if __name__ == "__main__":
    main()
