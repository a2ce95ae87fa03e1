""""初期化", clicked with the mouse, puts a white picture on the gray canvas, which keeps its
size and place."""

from ostrelu_e2e import check, run, wait_until

GRAY = (190, 190, 190)
WHITE = (255, 255, 255)


def test(editor, _workdir):
    x, y, width, height = editor.canvas_rect()
    check((width, height) == (800, 600), f"the canvas is {width} x {height}")
    check(y == 10, f"the canvas starts {y} pixels below the window's top")

    editor.canvas_pixels().expect("the canvas before any picture", lambda x, y: GRAY)
    surroundings = editor.canvas_pixels(margin=10)
    window_background = surroundings.pixel(0, 0)
    check(window_background not in (GRAY, WHITE),
          f"the space around the canvas shows {window_background}")

    editor.click("初期化")
    wait_until("a white canvas", lambda: not editor.canvas_pixels().differences(lambda x, y: WHITE))

    # Exactly the canvas turned white: its 10-pixel surroundings are unchanged.
    def expected(px, py):
        inside = 10 <= px < 810 and 10 <= py < 610
        return WHITE if inside else window_background

    editor.canvas_pixels(margin=10).expect("the canvas and the space around it", expected)


if __name__ == "__main__":  # scripts/test-deb runs the same test on the installed package
    run(test)
