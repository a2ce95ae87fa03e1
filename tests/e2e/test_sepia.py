""""セピア" turns each colour by the sepia matrix, truncated, and the saved picture keeps it."""

import os

from ostrelu_e2e import check, read_picture, run, wait_until, write_png

# Stripes of 20 pixels: colour before and after sepia.
STRIPES = [
    ((255, 255, 255), (255, 255, 238)),
    ((128, 128, 128), (172, 153, 119)),
    ((255, 0, 0), (100, 88, 69)),
    ((0, 0, 255), (48, 42, 33)),
    ((0, 0, 0), (0, 0, 0)),
]
WIDTH, HEIGHT = 20 * len(STRIPES), 30


def test(editor, workdir):
    picture = write_png(os.path.join(workdir, "stripes.png"), WIDTH, HEIGHT,
                        lambda x, y: STRIPES[x // 20][0] + (255,))
    editor.open_picture(picture)
    wait_until("the stripes on the canvas",
               lambda: editor.canvas_pixels().pixel(30, 10) == (128, 128, 128))

    editor.press("セピア")
    wait_until("sepia on the canvas",
               lambda: editor.canvas_pixels().pixel(30, 10) == STRIPES[1][1])

    editor.save_to(os.path.join(workdir, "sepia.png"))
    saved = read_picture(os.path.join(workdir, "sepia.png"))
    check((saved.width, saved.height) == (800, 600),
          f"the saved picture is {saved.width} x {saved.height}")

    def expected(x, y):
        if x < WIDTH and y < HEIGHT:
            return STRIPES[x // 20][1] + (255,)
        return None  # the white around is the flattening's, not sepia's

    saved.expect("the saved sepia stripes", expected)


run(test)
