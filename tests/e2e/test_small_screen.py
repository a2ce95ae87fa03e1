"""On a laptop screen with 700 pixels of its height free (1366 x 768 less a task bar
and a title bar), the canvas is drawn smaller so that every control shows at once:
each lies on the free part of the screen, "セピア" clicked with the mouse turns the
canvas sepia, a wheel notch over a slider changes nothing, and a stamp dragged with
the mouse lands in the saved picture exactly where the same drag in canvas pixels
puts it at full size."""

import os

from ostrelu_e2e import (Atspi, check, command, read_picture, run, wait_until, walk,
                         write_png)

FREE = (1366, 700)  # the screen's free area, from its top-left corner
SEPIA_WHITE = (255, 255, 238)
RED, BLUE, GREEN = (255, 0, 0, 255), (0, 0, 255, 255), (0, 255, 0, 255)
W, H = 40, 20  # the stamp; it is added with its top-left corner at (50, 50)


def stamp(x, y):
    if x < 10 and y < 10:
        return GREEN
    return RED if x < W // 2 else BLUE


def nearest_reachable(editor, point):
    """The canvas pixel nearest `point` that a screen pixel lies over."""
    for d in range(4):
        for dx in (d, -d):
            for dy in (d, -d):
                p = (point[0] + dx, point[1] + dy)
                if editor.reachable(p):
                    return p
    raise AssertionError(f"no screen pixel near canvas pixel {point}")


def test(editor, workdir):
    _, _, width, height = editor.canvas_rect()
    check(width < 800, f"the canvas is drawn {width} x {height} on a screen 700 free pixels high")

    controls = {}
    for node in walk(editor.window):
        role = node.get_role()
        if role in (Atspi.Role.PUSH_BUTTON, Atspi.Role.SLIDER, Atspi.Role.LABEL) and node.get_name():
            e = node.get_extents(Atspi.CoordType.SCREEN)
            check(e.x >= 0 and e.y >= 0 and e.x + e.width <= FREE[0] and
                  e.y + e.height <= FREE[1],
                  f"{node.get_role_name()} {node.get_name()!r} at {e.x}, {e.y}, {e.width} x {e.height} lies "
                  f"outside the free {FREE[0]} x {FREE[1]}")
            controls.setdefault(role, []).append(node.get_name())
    check(len(controls.get(Atspi.Role.PUSH_BUTTON, [])) == 15 and
          len(controls.get(Atspi.Role.SLIDER, [])) == 3,
          f"controls found: {controls}")

    editor.click("初期化")
    wait_until("a white canvas", lambda: editor.canvas_pixels().pixel(10, 10) == (255,) * 3)

    slider = editor.find("明るさ", Atspi.Role.SLIDER)
    e = slider.get_extents(Atspi.CoordType.SCREEN)
    command("xdotool", "mousemove", str(e.x + e.width // 2), str(e.y + e.height // 2),
            "click", "5", "click", "5", "click", "4")
    editor.settle()
    value = slider.get_value_iface().get_current_value()
    check(value == 1, f"the wheel moved the slider to {value}")
    check(editor.canvas_pixels().pixel(10, 10) == (255,) * 3, "the wheel changed the picture")

    editor.click("セピア")
    wait_until("a sepia canvas", lambda: editor.canvas_pixels().pixel(10, 10) == SEPIA_WHITE)

    editor.open_picture(write_png(os.path.join(workdir, "stamp.png"), W, H, stamp),
                        button="スタンプ追加")
    start = nearest_reachable(editor, (60, 60))
    end = nearest_reachable(editor, (160, 110))
    editor.drag(start, end)
    editor.press("確定配置")
    editor.settle()
    editor.save_to(os.path.join(workdir, "moved.png"))
    saved = read_picture(os.path.join(workdir, "moved.png"))
    check((saved.width, saved.height) == (800, 600), f"saved {saved.width} x {saved.height}")
    left, top = 50 + end[0] - start[0], 50 + end[1] - start[1]

    def expected(x, y):
        if left <= x < left + W and top <= y < top + H:
            return stamp(x - left, y - top)
        return SEPIA_WHITE + (255,)

    saved.expect(f"the stamp dragged from {start} to {end}, at ({left}, {top})", expected)


# The free area is what the desktop's panels leave; Qt reads it when it starts.
command("xprop", "-root", "-f", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA",
        f"0, 0, {FREE[0]}, {FREE[1]}")
run(test)
