"""Photos whose JPEG faults change no pixel open and show exactly what libjpeg-turbo's
djpeg makes of the intact file; a cut one changes nothing; a save through a symbolic
link writes the file it names and leaves the link a link."""

import os
import struct
import subprocess
import time

from ostrelu_e2e import Atspi, check, command, read_picture, run, wait_until, walk

WIDTH, HEIGHT = 320, 240


def photo_jpeg(path):
    """A camera-like JPEG: a smooth fractal, 4:2:0, with an Exif segment."""
    command("convert", "-size", f"{WIDTH}x{HEIGHT}", "-seed", "5", "plasma:fractal", "-blur", "0x1",
            "-quality", "88", "-sampling-factor", "2x2", path)
    with open(path, "rb") as f:
        data = f.read()
    exif = b"Exif\x00\x00II*\x00" + struct.pack("<IH", 8, 1) + struct.pack("<HHIHH", 0x0112, 3, 1, 1, 0) + \
        struct.pack("<I", 0)
    return data[:2] + b"\xff\xe1" + struct.pack(">H", len(exif) + 2) + exif + data[2:]


def djpeg_rgb(data):
    run_djpeg = subprocess.run(["djpeg", "-ppm"], input=data, capture_output=True)
    magic, width, height, _, pixels = run_djpeg.stdout.split(maxsplit=4)
    check(magic == b"P6" and (int(width), int(height)) == (WIDTH, HEIGHT), "djpeg could not decode")
    return pixels


def test(editor, workdir):
    intact = photo_jpeg(os.path.join(workdir, "intact.jpg"))
    expected = djpeg_rgb(intact)
    dqt = intact.index(b"\xff\xdb")
    scan = intact.index(b"\xff\xda")
    fields = scan + 5 + 2 * intact[scan + 4]
    faulty = {
        "stray-bytes.jpg": intact[:dqt] + b"\x00\x42" + intact[dqt:],
        "after-end.jpg": intact + b"\x00" * 100,
        "scan-fields.jpg": intact[:fields] + b"\x00\x00\x00" + intact[fields + 3:],
        "no-end-marker.jpg": intact[:-2],
    }
    for name, data in faulty.items():
        path = os.path.join(workdir, name)
        with open(path, "wb") as f:
            f.write(data)
        editor.press("初期化")
        editor.settle()
        editor.open_picture(path)
        wait_until(f"{name} on the canvas", lambda: editor.canvas_pixels().pixel(5, 5) != (255, 255, 255))
        shown = editor.canvas_pixels()
        for y in range(HEIGHT):
            row = shown.data[y * shown.width * 3:(y * shown.width + WIDTH) * 3]
            check(row == expected[y * WIDTH * 3:(y + 1) * WIDTH * 3],
                  f"{name}: row {y} of the canvas is not the intact photo")
        check(shown.pixel(WIDTH, 0) == (190, 190, 190), f"{name}: the canvas beside the photo")
        check("failed" not in editor.errors(), f"{name} was refused: {editor.errors()}")

    # A photo cut inside its scan is refused: the canvas keeps the last one.
    before = editor.canvas_pixels()
    cut = os.path.join(workdir, "cut.jpg")
    with open(cut, "wb") as f:
        f.write(intact[:len(intact) * 2 // 3])
    editor.open_picture(cut)
    check(editor.canvas_pixels().data == before.data, "the cut photo changed the canvas")
    check(editor.errors().count("failed") == 1, f"stderr: {editor.errors()}")

    # Saving through a link: the file it names gets the flattened picture.
    os.mkdir(os.path.join(workdir, "real"))
    target = os.path.join(workdir, "real", "photo.jpg")
    with open(target, "wb") as f:
        f.write(intact)
    link = os.path.join(workdir, "link.jpg")
    os.symlink("real/photo.jpg", link)
    editor.press("保存")
    editor.wait_for_dialog("the save dialog")
    time.sleep(0.3)
    command("xdotool", "key", "ctrl+a")
    command("xdotool", "type", "--delay", "15", link)
    command("xdotool", "key", "Return")
    # The dialog asks whether to replace the file that is there: yes.
    wait_until("the question whether to replace", lambda: any(
        "link.jpg" in (n.get_name() or "") for d in editor.dialogs() for n in walk(d)
        if n.get_role() == Atspi.Role.LABEL))
    command("xdotool", "key", "y")
    wait_until("the information box", lambda: any(
        "画像を保存しました" in (n.get_name() or "") for d in editor.dialogs() for n in walk(d)))
    command("xdotool", "key", "Return")
    editor.wait_no_dialog()
    check(os.path.islink(link) and os.readlink(link) == "real/photo.jpg", "the link is no longer the link")
    saved = read_picture(target)
    check((saved.width, saved.height) == (800, 600), f"the file the link names is {saved.width} x {saved.height}")
    check(sorted(os.listdir(os.path.join(workdir, "real"))) == ["photo.jpg"], "files were left beside it")


run(test)
