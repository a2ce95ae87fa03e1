"""A Control-drag of 90 pixels to the right turns a stamp; "確定配置" then fixes it into
the picture a quarter turn counter-clockwise, and "保存" writes that."""

import os

from ostrelu_e2e import check, read_picture, run, wait_until, write_png

RED, BLUE, GREEN = (255, 0, 0, 255), (0, 0, 255, 255), (0, 255, 0, 255)
WHITE = (255, 255, 255, 255)
W, H = 40, 20  # the stamp; it is added with its top-left corner at (50, 50)


def stamp(x, y):
    if x < 10 and y < 10:
        return GREEN  # marks the top-left corner, so that no mirror passes for a turn
    return RED if x < W // 2 else BLUE


def turned(x, y):
    """The stamp a quarter turn counter-clockwise, H wide and W high: the right edge on top."""
    return stamp(W - 1 - y, x)


def test(editor, workdir):
    editor.press("初期化")
    wait_until("a white canvas", lambda: editor.canvas_pixels().pixel(400, 300) == (255,) * 3)

    editor.open_picture(write_png(os.path.join(workdir, "stamp.png"), W, H, stamp),
                        button="スタンプ追加")
    wait_until("the stamp at (50, 50)",
               lambda: editor.canvas_pixels().pixel(52, 52) == GREEN[:3])

    editor.drag((60, 60), (150, 60), keys=("ctrl",))
    # Turning shows only once fixed: the stamp stays where it was, unturned.
    shown = editor.canvas_pixels()
    check(shown.pixel(52, 52) == GREEN[:3] and shown.pixel(85, 65) == BLUE[:3],
          "the stamp moved or turned on the canvas during a Control-drag")

    editor.press("確定配置")
    wait_until("the turned stamp on the canvas",
               lambda: editor.canvas_pixels().pixel(52, 52) == BLUE[:3])

    editor.save_to(os.path.join(workdir, "turned.png"))
    saved = read_picture(os.path.join(workdir, "turned.png"))

    def expected(x, y):
        if 50 <= x < 50 + H and 50 <= y < 50 + W:
            return turned(x - 50, y - 50)
        return WHITE

    saved.expect("the saved picture with the turned stamp", expected)


run(test)
