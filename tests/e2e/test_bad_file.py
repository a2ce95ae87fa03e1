"""Files that cannot be decoded, picked through "開く", change nothing: the editor keeps
running and showing the picture it showed, and each failure leaves one line on stderr."""

import os
import random

from ostrelu_e2e import check, run, wait_until, write_png


def picture(x, y):
    return ((x * 3) % 256, (y * 5) % 256, 200, 255)


def test(editor, workdir):
    good = write_png(os.path.join(workdir, "good.png"), 300, 200, picture)
    editor.open_picture(good)
    wait_until("the picture on the canvas",
               lambda: editor.canvas_pixels().pixel(20, 30) == picture(20, 30)[:3])
    before = editor.canvas_pixels()

    noise = os.path.join(workdir, "noise.png")
    with open(noise, "wb") as f:
        f.write(random.Random(7).randbytes(5000))
    truncated = os.path.join(workdir, "truncated.png")
    whole = write_png(os.path.join(workdir, "whole.png"), 400, 300,
                      lambda x, y: (x % 256, 0, y % 256, 255))
    with open(whole, "rb") as f:
        data = f.read()
    with open(truncated, "wb") as f:
        f.write(data[:len(data) // 2])

    for number, bad in enumerate((noise, truncated), start=1):
        editor.open_picture(bad)
        editor.check_alive()
        after = editor.canvas_pixels()
        check(after.data == before.data,
              f"after opening {os.path.basename(bad)} the canvas shows something else")
        lines = [line for line in editor.errors().splitlines() if "failed" in line]
        check(len(lines) == number,
              f"after {number} bad files stderr has these failure lines: {lines}")


run(test)
