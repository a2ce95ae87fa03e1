"""Texts of any size typed into the prompts: a colour emoji shows in its colours on the
canvas; a text of 99999 and one of 5000 are shown at their size on the canvas, fixed by
"確定配置" (only what falls in the 800 x 600 frame is drawn) and "保存" works after them."""

import os
import time

from ostrelu_e2e import check, command, read_picture, run, wait_until

WHITE, RED = (255, 255, 255), (255, 0, 0)


def answer_prompt(editor, value):
    """Types `value` into the prompt that is open and confirms it."""
    dialog = editor.wait_for_dialog("a prompt")
    time.sleep(0.3)  # the prompt takes the keyboard focus once it is shown
    command("xdotool", "key", "ctrl+a")
    command("xdotool", "type", "--delay", "15", str(value))
    command("xdotool", "key", "Return")
    wait_until("the prompt to close", lambda: dialog not in editor.dialogs())


def add_text(editor, text, size, colour):
    editor.press("文字追加")
    for value in (text, size, colour):
        answer_prompt(editor, value)
    editor.wait_no_dialog()


def colours_around(image, x0, y0, x1, y1):
    """The colours in the box that are neither gray nor white nor pure blue."""
    found = set()
    for y in range(y0, y1):
        for x in range(x0, x1):
            p = image.pixel(x, y)[:3]
            if len(set(p)) > 1 and p != (0, 0, 255):
                found.add(p)
    return found


def timed(what, action, done):
    start = time.monotonic()
    action()
    wait_until(what, done, timeout=60)
    print(f"  {what}: {time.monotonic() - start:.2f} s")


def test(editor, workdir):
    editor.press("初期化")
    wait_until("a white canvas", lambda: editor.canvas_pixels().pixel(400, 300) == WHITE)

    add_text(editor, "a🎉", 30, "blue")
    wait_until("the emoji in its colours on the canvas",
               lambda: len(colours_around(editor.canvas_pixels(), 20, 30, 100, 70)) > 30)

    # Centred on (50, 50), the canvas shows the middle of the H's crossbar.
    timed("an H of 99999 on the canvas", lambda: add_text(editor, "H", 99999, "red"),
          lambda: editor.canvas_pixels().pixel(400, 300) == RED)
    # Fixed with its line's top-left at (50, 50), the frame holds none of its ink.
    timed("the H of 99999 fixed", lambda: editor.press("確定配置"),
          lambda: editor.canvas_pixels().pixel(400, 300) == WHITE)
    editor.save_to(os.path.join(workdir, "huge.png"))
    saved = read_picture(os.path.join(workdir, "huge.png"))
    check((saved.width, saved.height) == (800, 600), "the saved picture is not 800 x 600")
    check(saved.pixel(400, 300) == WHITE + (255,), "the H of 99999 came out in the frame")
    check(len(colours_around(saved, 50, 50, 110, 90)) > 30,
          "the emoji is not in its colours in the saved picture")

    # The crossbar of an H of 5000 points centred on (50, 50) covers the canvas's
    # top-left corner.
    timed("an H of 5000 on the canvas", lambda: add_text(editor, "H", 5000, "red"),
          lambda: editor.canvas_pixels().pixel(0, 0) == RED)
    timed("the H of 5000 fixed", lambda: editor.press("確定配置"),
          lambda: editor.canvas_pixels().pixel(0, 0) == WHITE)
    editor.save_to(os.path.join(workdir, "large.png"))
    check(read_picture(os.path.join(workdir, "large.png")).width == 800,
          "the picture after the H of 5000 was not saved")


run(test)
