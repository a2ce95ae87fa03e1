"""A picture opened through "開く" and saved through "保存" comes back flattened:
800 x 600 white with the picture at the top-left, pasted through its alpha."""

import os

from ostrelu_e2e import check, read_picture, run, wait_until, write_png

WHITE = (255, 255, 255, 255)


def source(x, y):
    if x >= 150 and y < 20:
        return (0, 0, 255, 0)  # transparent: the white shows
    if x >= 150 and y < 40:
        return (0, 0, 0, 128)  # half transparent: mixed with the white
    return (x, 2 * y, (x + y) % 256, 255)


def flattened(x, y):
    if x >= 200 or y >= 100:
        return WHITE
    if x >= 150 and y < 20:
        return WHITE
    if x >= 150 and y < 40:
        return (127, 127, 127, 191)
    return source(x, y)


def test(editor, workdir):
    picture = write_png(os.path.join(workdir, "in.png"), 200, 100, source)
    editor.open_picture(picture)
    wait_until("the opened picture on the canvas",
               lambda: editor.canvas_pixels().pixel(10, 10) == source(10, 10)[:3])
    shown = editor.canvas_pixels()
    check(shown.pixel(160, 5) == (190, 190, 190),
          f"a transparent part of the picture shows {shown.pixel(160, 5)}, not the gray")
    check(shown.pixel(200, 50) == (190, 190, 190), "the canvas right of the picture is gray")

    # Typed without an extension: saved as PNG under the name with ".png".
    message = editor.save_to(os.path.join(workdir, "out"))
    saved_path = os.path.join(workdir, "out.png")
    check("画像を保存しました" in message and saved_path in message,
          f"the information box says {message!r}")

    saved = read_picture(saved_path)
    check((saved.width, saved.height) == (800, 600),
          f"the saved picture is {saved.width} x {saved.height}")
    saved.expect("the saved picture", flattened)
    wait_until("the flattened picture on the canvas",
               lambda: editor.canvas_pixels().pixel(300, 300) == (255, 255, 255))


run(test)
