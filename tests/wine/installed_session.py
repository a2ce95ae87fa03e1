"""The Windows program as a user gets it: installed, used and uninstalled under Wine.

scripts/test-windows runs this inside a private X display (scripts/with-display):

1. The road below is walked on the Linux build, driven through the accessibility
   bus (tests/e2e/ostrelu_e2e.py), with the fonts of the Windows prefix; what
   its canvas shows after each step and the pictures it saves are the
   expected ones.
2. The installer runs silently (/S) in a Wine prefix of its own; the files it
   installs and its Start-menu shortcut are checked.
3. The installed program, started from where the installer put it, walks the
   same road, driven with the pointer at the positions of its controls that
   control_positions.exe reports, and through the native file dialogs and
   Qt's prompts with the keyboard. Japanese is pasted from the clipboard, as
   Wine takes no Japanese typed on an X keyboard. After each step its canvas
   must show what the Linux build's showed: every pixel outside the text the
   same; the text, drawn by each build's own Pango, cairo and FreeType, in
   the same box with the same amount of ink, its emoji in colour. The saved
   PNGs are held to the same; the JPEG, outside the text, to the two JPEG
   encoders' difference.
4. At 150 % (LogPixels 144), on a screen of 2560 x 1440: the window lies on the
   screen, a 1-pixel checkerboard reaches the screen through the canvas
   pixel for pixel, and a stamp dragged by N screen pixels lands N / 1.5
   canvas pixels further in the saved picture.
5. The registry holds no settings of ours or Qt's.
6. The uninstaller, run silently, leaves no file of ours behind.

The screenshots of each step are kept in the work folder.
"""

import argparse
import ctypes
import glob
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from ostrelu_e2e import (Atspi, Editor, Failure, command, hold_display, read_picture,  # noqa: E402
                         wait_until, write_png)

GRAY = (190, 190, 190)
PICTURE_FOLDER = "写真"
SAVE_FOLDER = "出力"
CANVAS = (800, 600)
# The files that the road opens: their names on Linux (typed into Qt's own
# dialog, whose completion the Linux end-to-end tests cover) and on Windows.
FILES = {"photo": ("photo.jpg", "夕焼け.jpg"), "stamp": ("stamp.png", "スタンプ.png"),
         "broken": ("broken.png", "壊れた.png")}
RED, BLUE, GREEN = (255, 0, 0, 255), (0, 0, 255, 255), (0, 255, 0, 255)
STAMP = (40, 20)  # added with its top-left corner at (50, 50)
TEXT = "日本🎉"
# Where the text lies, on the canvas and in the picture; the stamp and
# everything else in colour stay outside it once the picture is monochrome.
TEXT_AREA = (0, 0, 300, 200)

# The road: each step as the user takes it. "text" marks the steps after
# which a text shows.
ROAD = [
    ("open", "photo"),
    ("press", "90°回転"), ("press", "左右反転"), ("press", "ぼかし"), ("press", "シャープ"),
    ("press", "セピア"),
    ("slider", "明るさ", 12),  # from 0.1 to 1.3 by the arrow key, one step each
    ("press", "Undo"), ("press", "Undo"), ("press", "Redo"), ("press", "戻る"),
    ("press", "モノクロ"),
    ("stamp", "stamp"),
    ("drag", (60, 60), (400, 300), ()),
    ("drag", (400, 300), (400, 320), ("shift",)),  # scaled by 1.2
    ("drag", (400, 300), (490, 300), ("ctrl",)),  # turned a quarter turn
    ("drag", (600, 450), (560, 430), ()),  # the picture panned
    ("text", TEXT, 24, "red"),
    ("press", "確定配置"),
    ("refuse", "broken"),
    ("save", "結果.png", False),
    ("press", "ぼかし"),
    ("save", "結果.png", True),  # over the one just saved: the question answered yes
    ("save", "結果.jpg", False),
    ("press", "初期化"),
]
FIRST_TEXT_STEP = next(i for i, step in enumerate(ROAD) if step[0] == "text")


def log(message):
    print(f"installed_session: {message}", flush=True)


def stamp_pixel(x, y):
    if x < 10 and y < 10:
        return GREEN  # marks the top-left corner, so that no mirror passes for a turn
    return RED if x < STAMP[0] // 2 else BLUE


def make_files(folder):
    """The road's files under their Linux names in `folder`."""
    photo = os.path.join(folder, FILES["photo"][0])
    # Larger than the canvas, so that the view reduces it; turned, it is
    # reduced to 450 x 600.
    command("convert", "-size", "1000x750", "-seed", "7", "plasma:orange-navy", "-blur", "0x1",
            "-quality", "92", photo)
    write_png(os.path.join(folder, FILES["stamp"][0]), *STAMP, stamp_pixel)
    whole = write_png(os.path.join(folder, "whole.png"), 400, 300,
                      lambda x, y: (x % 256, 0, y % 256, 255))
    with open(whole, "rb") as f:
        data = f.read()
    with open(os.path.join(folder, FILES["broken"][0]), "wb") as f:
        f.write(data[:len(data) // 2])  # cut in its pixels: refused


def fonts_config(font_folder, workdir):
    """A fontconfig file that gives the Linux build the Windows prefix's fonts alone."""
    path = os.path.join(workdir, "fonts.conf")
    with open(path, "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">\n'
                f"<fontconfig><dir>{font_folder}</dir>"
                f"<cachedir>{os.path.join(workdir, 'fontconfig-cache')}</cachedir></fontconfig>\n")
    return path


# --- the road on the Linux build -----------------------------------------------


def paste(text):
    """Puts `text` on the clipboard and pastes it where the keyboard focus is,
    over what the field held."""
    subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=text.encode(), check=True,
                   timeout=10)
    time.sleep(0.3)
    command("xdotool", "key", "End", "shift+Home")
    command("xdotool", "key", "ctrl+v")
    time.sleep(0.3)


class LinuxRoad:
    """Takes the road's steps in the Linux build."""

    def __init__(self, program, workdir, env):
        self.workdir = workdir
        self.editor = Editor([program], workdir, env)
        self.editor.connect()

    def canvas(self):
        """The canvas once it has stopped changing."""
        rect = self.editor.canvas_rect()
        previous = screen_pixels(rect)
        while True:
            time.sleep(0.3)
            now = screen_pixels(rect)
            if now == previous:
                return now
            previous = now

    def step(self, kind, *args):
        editor = self.editor
        if kind == "open" or kind == "refuse":
            editor.open_picture(os.path.join(self.workdir, FILES[args[0]][0]))
        elif kind == "stamp":
            editor.open_picture(os.path.join(self.workdir, FILES[args[0]][0]), button="スタンプ追加")
        elif kind == "press":
            editor.press(args[0])
            editor.settle()
        elif kind == "slider":
            slider = editor.find(args[0], Atspi.Role.SLIDER)
            before = slider.get_current_value()
            e = slider.get_extents(Atspi.CoordType.SCREEN)
            # On the handle, which stands at the left end: the slider takes the
            # keyboard and keeps its value.
            command("xdotool", "mousemove", str(e.x + 4), str(e.y + e.height // 2), "click", "1")
            editor.settle()
            for _ in range(args[1]):
                command("xdotool", "key", "Right")
                time.sleep(0.1)
            editor.settle()
            after = slider.get_current_value()
            if round(after - before) != args[1]:
                raise Failure(f"the slider {args[0]} went from {before} to {after}")
        elif kind == "drag":
            editor.drag(*args)
        elif kind == "text":
            editor.press("文字追加")
            for value in args:
                dialog = editor.wait_for_dialog("a prompt")
                time.sleep(0.3)
                paste(str(value))  # xdotool types only some of a run of Japanese characters
                command("xdotool", "key", "Return")
                wait_until("the prompt to close", lambda: dialog not in editor.dialogs())
            editor.settle()
        elif kind == "save":
            name, overwrite = args
            path = os.path.join(self.workdir, "linux-" + name.replace("結果", "out"))
            message = editor.save_to(path, replace=overwrite)
            if "画像を保存しました" not in message:
                raise Failure(f"the Linux build's information box says {message!r}")
            return path
        else:
            raise ValueError(kind)
        return None

    def stop(self):
        self.editor.stop()


# --- Wine ----------------------------------------------------------------------


class Wine:
    def __init__(self, prefix):
        self.prefix = os.path.abspath(prefix)
        self.env = dict(os.environ, WINEPREFIX=self.prefix, WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=", LC_ALL="C.UTF-8")
        users = [u for u in glob.glob(os.path.join(self.prefix, "drive_c", "users", "*"))
                 if os.path.basename(u) != "Public"]
        if len(users) != 1:
            raise Failure(f"the prefix has the users {users}, not one")
        self.home = users[0]

    def drive_c(self, *parts):
        return os.path.join(self.prefix, "drive_c", *parts)

    def run(self, *args, timeout=300):
        done = subprocess.run(["wine", *args], env=self.env, capture_output=True, timeout=timeout)
        return done.returncode, done.stdout.decode(errors="replace")

    def start(self, *args, stderr=None):
        return subprocess.Popen(["wine", *args], env=self.env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=stderr)

    def wait_idle(self, timeout=120):
        """Waits until every program of the prefix has ended and the server has
        written the registry out."""
        subprocess.run(["wineserver", "-w"], env=self.env, timeout=timeout)

    def files(self):
        found = set()
        for folder, _, names in os.walk(self.drive_c()):
            for name in names:
                found.add(os.path.relpath(os.path.join(folder, name), self.drive_c()))
        return found

    def registry_sections(self, with_values=False):
        """The keys written in the registry files, as `file: key`; only those
        that hold a value, if asked."""
        sections = []
        for name in ("user.reg", "system.reg", "userdef.reg"):
            path = os.path.join(self.prefix, name)
            if not os.path.exists(path):
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                key, has_value = None, False
                for line in f:
                    if line.startswith("["):
                        if key and (has_value or not with_values):
                            sections.append(f"{name}: {key}")
                        key, has_value = line.split("]")[0][1:], False
                    elif line.startswith(('"', "@")):
                        has_value = True
                if key and (has_value or not with_values):
                    sections.append(f"{name}: {key}")
        return sections


# --- the window of the installed program -------------------------------------


def visible_windows():
    """The program's windows on the screen: its main window, dialogs and message
    boxes (some have no title), not the 1-pixel windows that Wine and the
    clipboard keep."""
    done = subprocess.run(["xdotool", "search", "--onlyvisible", "--classname", "ostrelu"],
                          capture_output=True, timeout=30)
    return {w for w in done.stdout.decode().split() if window_geometry(w)[2] > 20}


def window_geometry(window):
    values = {}
    for line in command("xdotool", "getwindowgeometry", "--shell", window).decode().splitlines():
        key, _, value = line.partition("=")
        values[key] = int(value) if value.lstrip("-").isdigit() else value
    return values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]


def screenshot(path):
    command("import", "-window", "root", path)


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_char)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


_x11 = ctypes.CDLL("libX11.so.6")
_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XDefaultRootWindow.restype = ctypes.c_ulong
_x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_x11.XGetImage.restype = ctypes.POINTER(XImage)
_x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                           ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
_x11.XFree.argtypes = [ctypes.c_void_p]
_displays = {}


def screen_pixels(rect):
    """The RGB bytes of `rect` (x, y, width, height) of the screen, read from the
    X server directly: a screenshot through ImageMagick takes a second."""
    x, y, w, h = rect
    name = os.environ["DISPLAY"]
    if name not in _displays:
        _displays[name] = _x11.XOpenDisplay(name.encode())
    display = _displays[name]
    image = _x11.XGetImage(display, _x11.XDefaultRootWindow(display), x, y, w, h,
                           0xFFFFFFFF, 2)  # all planes, ZPixmap
    if not image or image.contents.bits_per_pixel != 32:
        raise Failure(f"the screen's pixels of {rect} could not be read")
    line = image.contents.bytes_per_line
    raw = ctypes.string_at(image.contents.data, line * h)
    _x11.XFree(image.contents.data)
    _x11.XFree(image)
    bgrx = b"".join(raw[row * line:row * line + 4 * w] for row in range(h))
    rgb = bytearray(w * h * 3)
    rgb[0::3], rgb[1::3], rgb[2::3] = bgrx[2::4], bgrx[1::4], bgrx[0::4]
    return bytes(rgb)


class InstalledProgram:
    def __init__(self, wine, exe, positions, shots):
        self.wine, self.shots = wine, shots
        self.positions = positions
        self.before = visible_windows()
        self.stderr_path = os.path.join(shots, "program-stderr.txt")
        self.stderr = open(self.stderr_path, "wb")
        self.process = wine.start(exe, stderr=self.stderr)
        self.window = wait_until("the program's window", self._main_window, timeout=60)
        time.sleep(2.0)  # Wine places the window after it first shows it

        self.shift = (0, 0)
        self.shift = self._find_canvas()

    @property
    def origin(self):
        x, y = window_geometry(self.window)[:2]
        return x + self.shift[0], y + self.shift[1]

    def _find_canvas(self, margin=12):
        """How far the gray canvas lies from where the positions put it: the X
        window's origin and the client area's may differ by a border."""
        x, y, w, h = self.canvas_rect()
        ww, hh = w + 2 * margin, h + 2 * margin
        data = screen_pixels((x - margin, y - margin, ww, hh))

        def gray(px, py):
            i = (py * ww + px) * 3
            return tuple(data[i:i + 3]) == GRAY

        for dy in range(-margin, margin + 1):
            for dx in range(-margin, margin + 1):
                left, top = margin + dx, margin + dy
                if (gray(left, top) and gray(left + w - 1, top) and gray(left, top + h - 1)
                        and gray(left + w - 1, top + h - 1) and not gray(left + w, top)
                        and not gray(left, top + h)):
                    return dx, dy
        raise Failure(f"no gray canvas of {w} x {h} within {margin} pixels of {(x, y)}")

    def _main_window(self):
        if self.process.poll() is not None:
            raise Failure(f"the program exited with code {self.process.returncode}: "
                          f"{self.errors()}")
        done = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Ostrelu$"],
                              capture_output=True, timeout=30)
        found = done.stdout.decode().split()
        return found[0] if found else None

    def errors(self):
        if not self.stderr.closed:
            self.stderr.flush()
        with open(self.stderr_path, "rb") as f:
            return f.read().decode(errors="replace")

    def point(self, name):
        x, y, _, _ = self.positions[name]
        return self.origin[0] + x, self.origin[1] + y

    def click(self, name):
        x, y = self.point(name)
        command("xdotool", "mousemove", str(x), str(y), "click", "1")
        time.sleep(0.5)

    def canvas_rect(self):
        # The centre that control_positions prints is QRect::center(), which
        # rounds down: (width - 1) / 2 from the left edge.
        x, y, w, h = self.positions["canvas"]
        return (self.origin[0] + x - (w - 1) // 2, self.origin[1] + y - (h - 1) // 2, w, h)

    def canvas(self):
        return screen_pixels(self.canvas_rect())

    def new_window(self, what):
        """A window that the program opened: a dialog or a message box."""
        def found():
            fresh = visible_windows() - self.before - {self.window}
            return sorted(fresh, key=int)[-1] if fresh else None
        window = wait_until(what, found, timeout=30)
        time.sleep(1.0)  # the dialog takes the keyboard focus once it is shown
        return window

    def gone(self, window, what):
        wait_until(what, lambda: window not in visible_windows(), timeout=30)
        time.sleep(0.5)

    def answer(self, text, what, shot=None, keys=(), question=False):
        """Pastes `text` into the dialog that the last click opened, after
        pressing `keys` there, and confirms it; answers yes to the question
        that this asks, if told to expect one."""
        window = self.new_window(what)
        for key in keys:
            command("xdotool", "key", key)
            time.sleep(0.3)
        paste(text)
        if shot:
            screenshot(os.path.join(self.shots, shot))
        command("xdotool", "key", "Return")
        if question:
            self.before.add(window)
            box = self.new_window("the question whether to replace")
            screenshot(os.path.join(self.shots, "question-" + shot))
            command("xdotool", "key", "y")
            self.gone(box, "the question to close")
            self.before.discard(window)
        self.gone(window, f"{what} to close")

    def drag(self, start, end, keys=()):
        """A left-button drag from the canvas pixel `start` to `end`, with `keys`
        held from before the press to after the release."""
        x, y, w, h = self.canvas_rect()
        sx, sy = x + start[0] * w // CANVAS[0], y + start[1] * h // CANVAS[1]
        ex, ey = x + end[0] * w // CANVAS[0], y + end[1] * h // CANVAS[1]
        command("xdotool", "mousemove", str(sx), str(sy))
        time.sleep(0.2)
        for key in keys:
            command("xdotool", "keydown", key)
        command("xdotool", "mousedown", "1")
        time.sleep(0.2)
        command("xdotool", "mousemove", str(ex), str(ey))
        time.sleep(0.2)
        command("xdotool", "mouseup", "1")
        for key in reversed(keys):
            command("xdotool", "keyup", key)
        time.sleep(0.3)

    def close(self):
        command("xdotool", "windowfocus", self.window)
        command("xdotool", "key", "alt+F4")
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end when its window was closed")
        self.stderr.close()


class WindowsRoad:
    """Takes the road's steps in the installed program."""

    def __init__(self, wine, program):
        self.wine, self.program = wine, program
        self.saves = 0

    def canvas(self):
        return self.program.canvas()

    def step(self, kind, *args):
        program = self.program
        if kind in ("open", "refuse", "stamp"):
            program.click("スタンプ追加" if kind == "stamp" else "開く")
            program.answer(f"C:\\{PICTURE_FOLDER}\\{FILES[args[0]][1]}", f"the open dialog ({kind})",
                           "open-dialog.png" if kind == "open" else None)
        elif kind == "press":
            program.click(args[0])
        elif kind == "slider":
            program.click(args[0] + "_handle")
            for _ in range(args[1]):
                command("xdotool", "key", "Right")
                time.sleep(0.1)
        elif kind == "drag":
            program.drag(*args)
        elif kind == "text":
            program.click("文字追加")
            for value, what in zip(args, ("the text prompt", "the size prompt", "the colour prompt")):
                program.answer(str(value), what, "text-prompt.png" if value == args[0] else None)
        elif kind == "save":
            name, overwrite = args
            self.saves += 1
            program.click("保存")
            # The type first, in the list beside the name (Tab from the name):
            # Wine's save dialog, unlike Windows', adds the chosen type's
            # extension to a name that ends in another one, and choosing a
            # type afterwards would add it too.
            file_type = "End" if name.endswith(".jpg") else "Home"
            shot = f"save-dialog-{self.saves}.png"
            program.answer(f"C:\\{SAVE_FOLDER}\\{name}", "the save dialog", shot,
                           keys=("Tab", file_type, "shift+Tab"), question=overwrite)
            box = program.new_window("the information box")
            screenshot(os.path.join(program.shots, f"saved-{self.saves}.png"))
            command("xdotool", "key", "Return")
            program.gone(box, "the information box to close")
            return self.wine.drive_c(SAVE_FOLDER, name)
        else:
            raise ValueError(kind)
        return None


# --- the checks ----------------------------------------------------------------


def chroma(pixel):
    return max(pixel[:3]) - min(pixel[:3])


def as_rows(data, width, channels):
    """`data` as a function (x, y) -> the pixel's RGB."""
    def pixel(x, y):
        i = (y * width + x) * channels
        return tuple(data[i:i + 3])
    return pixel


def text_box(pixel, grow=2):
    """The box around the text: the pixels in colour in the text's area, where
    the picture is monochrome; None where there is no text."""
    xs, ys = [], []
    x0, y0, x1, y1 = TEXT_AREA
    for y in range(y0, y1):
        for x in range(x0, x1):
            if chroma(pixel(x, y)):
                xs.append(x)
                ys.append(y)
    if not xs:
        return None
    return (max(min(xs) - grow, 0), max(min(ys) - grow, 0), max(xs) + grow, max(ys) + grow)


def inside(box, x, y):
    return box is not None and box[0] <= x <= box[2] and box[1] <= y <= box[3]


def ink(pixel, box):
    return sum(chroma(pixel(x, y)) for y in range(box[1], box[3] + 1)
               for x in range(box[0], box[2] + 1))


def emoji_colours(pixel, box):
    """The colours of the emoji: those that are neither gray nor the red text
    over gray (whose red is always its largest channel)."""
    return {pixel(x, y) for y in range(box[1], box[3] + 1) for x in range(box[0], box[2] + 1)
            if max(pixel(x, y)[1:]) > pixel(x, y)[0] + 30}


def compare(expected, actual, size, channels, with_text):
    """Compares two pictures of `size`: exactly outside the text and, where a
    text shows, by its box, its ink and its emoji's colours. Returns the
    figures, or raises Failure with them."""
    width, height = size
    want, got = as_rows(expected, width, channels), as_rows(actual, width, channels)
    box = text_box(want) if with_text else None
    if with_text and box is None:
        raise Failure("the Linux build shows no text")
    outside, in_text = 0, 0
    first = None
    for y in range(height):
        row = slice(y * width * channels, (y + 1) * width * channels)
        if expected[row] == actual[row]:
            continue
        for x in range(width):
            i = (y * width + x) * channels
            if expected[i:i + channels] != actual[i:i + channels]:
                if inside(box, x, y):
                    in_text += 1
                else:
                    outside += 1
                    first = first or (x, y)
    figures = {"pixels": width * height, "differing outside the text": outside}
    if outside:
        x, y = first
        raise Failure(f"{outside} of {width * height} pixels outside the text differ, the first at "
                      f"({x}, {y}): {got(x, y)} instead of {want(x, y)}")
    if not with_text:
        return figures
    windows_box = text_box(got)
    expected_ink, actual_ink = ink(want, box), ink(got, box)
    expected_emoji, actual_emoji = len(emoji_colours(want, box)), len(emoji_colours(got, box))
    figures.update({"text box": box, "Windows' text box": windows_box,
                    "differing in the text box": in_text,
                    "ink": f"{actual_ink} / {expected_ink} = {actual_ink / expected_ink:.3f}",
                    "emoji colours": f"{actual_emoji} (Linux {expected_emoji})"})
    if windows_box is None or any(abs(a - b) > 1 for a, b in zip(box, windows_box)):
        raise Failure(f"the text lies in {windows_box}, Linux's in {box}: {figures}")
    if abs(actual_ink - expected_ink) > 0.03 * expected_ink:
        raise Failure(f"the text has another amount of ink: {figures}")
    if min(expected_emoji, actual_emoji) < 10:
        raise Failure(f"the emoji is not in its colours: {figures}")
    return figures


def compare_jpeg(expected, actual, mean_limit=1.0, max_limit=24):
    """Outside the text (grown by the 8 x 8 blocks that JPEG spreads its edges
    over), the JPEGs differ by no more than the two JPEG encoders do."""
    box = text_box(as_rows(expected.data, expected.width, 4), grow=8)
    total, count, largest = 0, 0, 0
    for i in range(0, len(expected.data), 4):
        if inside(box, i // 4 % expected.width, i // 4 // expected.width):
            continue
        for k in range(3):
            d = abs(expected.data[i + k] - actual.data[i + k])
            total += d
            largest = max(largest, d)
        count += 3
    mean = total / count
    figures = {"pixels": count // 3, "mean difference": round(mean, 3), "largest": largest}
    if mean > mean_limit or largest > max_limit:
        raise Failure(f"the Windows JPEG is further from Linux's than the two encoders differ: "
                      f"{figures}")
    return figures


def with_text(index):
    """Whether a text shows after the road's step `index`: from the text on,
    until the reset."""
    return FIRST_TEXT_STEP <= index and ROAD[index] != ("press", "初期化")


def linux_road(program, workdir, env):
    """The road on the Linux build: the canvas after each step and the saved files."""
    road = LinuxRoad(program, workdir, env)
    canvases, saved = [], []
    try:
        for step in ROAD:
            path = road.step(*step)
            if path:
                kept = os.path.join(workdir, f"linux-{len(saved) + 1}{os.path.splitext(path)[1]}")
                shutil.copy(path, kept)
                saved.append(kept)
            canvases.append(road.canvas())
            if step[0] == "refuse" and canvases[-1] != canvases[-2]:
                raise Failure("the Linux build's canvas changed when it refused the broken file")
    finally:
        road.stop()
    return canvases, saved


def windows_road(wine, exe, positions, workdir, expected_canvases):
    """The road in the installed program, each step's canvas checked against
    the Linux build's; returns the saved files and the figures."""
    program = InstalledProgram(wine, exe, positions, workdir)
    road = WindowsRoad(wine, program)
    saved = []
    screenshot(os.path.join(workdir, "window.png"))
    for index, (step, expected) in enumerate(zip(ROAD, expected_canvases)):
        started = time.monotonic()
        path = road.step(*step)
        if path:
            kept = os.path.join(workdir, f"windows-{len(saved) + 1}{os.path.splitext(path)[1]}")
            shutil.copy(path, kept)
            saved.append(kept)

        def matches():
            if program.process.poll() is not None:
                raise Failure(f"the program ended during {step}: {program.errors()}")
            try:
                return compare(expected, program.canvas(), CANVAS, 3, with_text(index))
            except Failure as failure:
                matches.last = failure
                return None
        matches.last = None
        try:
            figures = wait_until(f"the canvas after {step}", matches, timeout=20)
        except Failure:
            screenshot(os.path.join(workdir, f"failed-step-{index + 1}.png"))
            raise Failure(f"after step {index + 1} {step}, the canvas is not the Linux build's: "
                          f"{matches.last}")
        log(f"step {index + 1} {step[0]} {step[1]}: {time.monotonic() - started:.1f} s; "
            f"canvas {figures}")
        if step[0] in ("text", "refuse", "slider") or index == len(ROAD) - 1:
            screenshot(os.path.join(workdir, f"step-{index + 1}-{step[0]}.png"))
    program.close()
    errors = program.errors().strip()
    failures = [line for line in errors.splitlines() if "failed" in line]
    if len(failures) != 1:
        raise Failure(f"the program's standard error tells of {len(failures)} failures, not the "
                      f"one refused file:\n{errors}")
    log(f"the program's standard error:\n{errors}")
    return saved


def compare_saved(expected, actual):
    for number, (linux, windows) in enumerate(zip(expected, actual), start=1):
        want, got = read_picture(linux), read_picture(windows)
        if (want.width, want.height) != (got.width, got.height):
            raise Failure(f"{windows} is {got.width} x {got.height}, Linux's {want.width} x "
                          f"{want.height}")
        if linux.endswith(".png"):
            figures = compare(want.data, got.data, (want.width, want.height), 4, True)
        else:
            figures = compare_jpeg(want, got)
        log(f"saved picture {number} ({os.path.basename(windows)}): {figures}")
    if read_picture(actual[0]).data == read_picture(actual[1]).data:
        raise Failure("the save over the first PNG left it as it was")


# --- at 150 % -------------------------------------------------------------------


SCALED_SCREEN = (2560, 1440)


def checker(x, y):
    return (0, 0, 0, 255) if (x + y) % 2 else (255, 255, 255, 255)


def scaled_session(wine, exe, positions_exe, workdir):
    """The installed program at 150 % on its own screen of 2560 x 1440."""
    folder = os.path.join(workdir, "150")
    os.makedirs(folder)
    write_png(wine.drive_c(PICTURE_FOLDER, "市松.png"), 1200, 900, checker)
    wine.run("reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t", "REG_DWORD",
             "/d", "144", "/f")
    wine.wait_idle()
    display = next(f":{n}" for n in range(150, 200)
                   if not os.path.exists(f"/tmp/.X{n}-lock")
                   and not os.path.exists(f"/tmp/.X11-unix/X{n}"))
    xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "x".join(map(str, SCALED_SCREEN))
                             + "x24", "-nolisten", "tcp", "-noreset"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    outer = os.environ["DISPLAY"]
    program = None
    try:
        os.environ["DISPLAY"] = display
        wine.env["DISPLAY"] = display
        wait_until("the 150 % display", lambda: os.path.exists(f"/tmp/.X11-unix/X{display[1:]}"))
        held = hold_display()  # noqa: F841  (kept open: the server must not reset)
        positions = control_positions(wine, positions_exe)
        program = InstalledProgram(wine, exe, positions, folder)
        x, y, w, h = window_geometry(program.window)
        screenshot(os.path.join(folder, "window.png"))
        if x < 0 or y < 0 or x + w > SCALED_SCREEN[0] or y + h > SCALED_SCREEN[1]:
            raise Failure(f"at 150 % the window lies at ({x}, {y}), {w} x {h}, off the screen")
        cx, cy, cw, ch = program.canvas_rect()
        if (cw, ch) != (1200, 900):
            raise Failure(f"at 150 % the canvas is {cw} x {ch} device pixels, not 1200 x 900")

        program.click("開く")
        program.answer(f"C:\\{PICTURE_FOLDER}\\市松.png", "the open dialog")
        expected = bytes(v for yy in range(900) for xx in range(1200) for v in checker(xx, yy)[:3])
        wait_until("the checkerboard pixel for pixel on the screen",
                   lambda: program.canvas() == expected)
        screenshot(os.path.join(folder, "checkerboard.png"))

        program.click("スタンプ追加")
        program.answer(f"C:\\{PICTURE_FOLDER}\\{FILES['stamp'][1]}", "the stamp dialog")
        # The stamp's corner (50, 50) lies on the screen pixel (75, 75) of the
        # canvas: a press at (90, 84), canvas pixel (60, 56), and a drag of
        # 150 screen pixels each way, which covers 100 canvas pixels.
        command("xdotool", "mousemove", str(cx + 90), str(cy + 84))
        command("xdotool", "mousedown", "1")
        time.sleep(0.2)
        command("xdotool", "mousemove", str(cx + 240), str(cy + 234))
        time.sleep(0.2)
        command("xdotool", "mouseup", "1")
        time.sleep(0.5)
        screenshot(os.path.join(folder, "dragged.png"))
        program.click("確定配置")
        program.click("保存")
        program.answer(f"C:\\{SAVE_FOLDER}\\150.png", "the save dialog",
                       keys=("Tab", "Home", "shift+Tab"))
        box = program.new_window("the information box")
        command("xdotool", "key", "Return")
        program.gone(box, "the information box to close")
        program.close()
    finally:
        if program and program.process.poll() is None:
            subprocess.run(["wineserver", "-k"], env=wine.env, timeout=60)  # after a failure
        os.environ["DISPLAY"] = outer
        wine.env["DISPLAY"] = outer
        wine.wait_idle()
        xvfb.terminate()
        xvfb.wait(timeout=10)
        wine.run("reg", "delete", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/f")
        wine.wait_idle()

    saved = read_picture(wine.drive_c(SAVE_FOLDER, "150.png"))

    def expected_pixel(px, py):
        if 150 <= px < 150 + STAMP[0] and 150 <= py < 150 + STAMP[1]:
            return stamp_pixel(px - 150, py - 150)
        return checker(px, py)

    saved.expect("the picture saved at 150 %, with the stamp dragged 150 screen pixels",
                 expected_pixel)
    log("at 150 %: the window lies on the 2560 x 1440 screen, the canvas is 1200 x 900 device "
        "pixels and shows the 1-pixel checkerboard exactly (1,080,000 pixels), and a drag of 150 "
        "screen pixels moved the stamp by 100 canvas pixels (480,000 pixels of the saved "
        "picture compared)")


# --- the whole session ---------------------------------------------------------


def control_positions(wine, exe):
    code, out = wine.run(exe)
    positions = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 6:
            rect = tuple(int(p) for p in parts[1:5])
            positions[parts[0]] = positions[parts[5]] = rect
    needed = {"開く", "保存", "文字追加", "スタンプ追加", "確定配置", "明るさ_handle", "canvas"}
    if code != 0 or not needed <= positions.keys():
        raise Failure(f"control_positions.exe ended with {code} and printed {out!r}")
    wine.wait_idle()
    return positions


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--installer", required=True)
    parser.add_argument("--prefix", required=True, help="a fresh Wine prefix")
    parser.add_argument("--positions", required=True, help="control_positions.exe")
    parser.add_argument("--stand-in", required=True, help="the bcryptprimitives.dll for Wine 8")
    parser.add_argument("--linux", required=True, help="the Linux build's program")
    parser.add_argument("--workdir", required=True, help="pictures and screenshots are kept here")
    args = parser.parse_args()

    workdir = os.path.abspath(args.workdir)
    shutil.rmtree(workdir, ignore_errors=True)
    os.makedirs(workdir)
    wine = Wine(args.prefix)

    make_files(workdir)
    os.makedirs(wine.drive_c(PICTURE_FOLDER), exist_ok=True)
    for linux_name, windows_name in FILES.values():
        shutil.copy(os.path.join(workdir, linux_name), wine.drive_c(PICTURE_FOLDER, windows_name))
    os.makedirs(wine.drive_c(SAVE_FOLDER), exist_ok=True)

    started = time.monotonic()
    log("the road on the Linux build, with the Windows prefix's fonts")
    env = dict(os.environ, FONTCONFIG_FILE=fonts_config(wine.drive_c("windows", "Fonts"), workdir))
    expected_canvases, expected_saved = linux_road(args.linux, workdir, env)
    log(f"the Linux road took {time.monotonic() - started:.0f} s")

    # Windows 10 and 11 bring bcryptprimitives.dll; Wine 8 does not.
    shutil.copy(args.stand_in, wine.drive_c("windows", "system32", "bcryptprimitives.dll"))
    # Wine's own dialogs draw with a Japanese family, as on a Japanese Windows.
    wine.run("reg", "add", r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes",
             "/v", "MS Shell Dlg", "/d", "Noto Sans CJK JP", "/f")
    wine.wait_idle()
    files_before = wine.files()

    log(f"installing {os.path.basename(args.installer)} silently")
    code, _ = wine.run(args.installer, "/S")
    wine.wait_idle()
    if code != 0:
        raise Failure(f"the installer ended with code {code}")
    installed = os.path.join(wine.home, "AppData", "Local", "Programs", "Ostrelu")
    for part in ("ostrelu.exe", "uninstall.exe", "Qt6Widgets.dll", "libvips-42.dll",
                 os.path.join("platforms", "qwindows.dll"), os.path.join("fonts", "fonts.conf"),
                 os.path.join("translations", "qtbase_ja.qm")):
        if not os.path.exists(os.path.join(installed, part)):
            raise Failure(f"the installer did not install {part} into {installed}")
    if glob.glob(os.path.join(installed, "[Bb][Cc][Rr][Yy][Pp][Tt]*")):
        raise Failure("the installer ships bcryptprimitives.dll, which is Windows' own")
    shortcut = os.path.join(wine.home, "AppData", "Roaming", "Microsoft", "Windows", "Start Menu",
                            "Programs", "Ostrelu.lnk")
    if not os.path.exists(shortcut):
        raise Failure("the installer made no Start-menu shortcut")
    log(f"installed {len(wine.files() - files_before)} files into {installed}")

    exe = os.path.join(installed, "ostrelu.exe")
    positions = control_positions(wine, args.positions)
    try:
        started = time.monotonic()
        log("the road in the installed program")
        saved = windows_road(wine, exe, positions, workdir, expected_canvases)
        wine.wait_idle()
        compare_saved(expected_saved, saved)
        log(f"the Windows road took {time.monotonic() - started:.0f} s")

        started = time.monotonic()
        scaled_session(wine, exe, args.positions, workdir)
        log(f"the session at 150 % took {time.monotonic() - started:.0f} s")
    except Failure:
        subprocess.run(["wineserver", "-k"], env=wine.env, timeout=60)  # the program, if left
        raise

    # Qt's file dialog reads Qt's shared settings, which on Windows creates
    # the empty key HKCU\Software\QtProject\OrganizationDefaults: a value in
    # it would be a setting written.
    settings = [s for s in wine.registry_sections(with_values=True)
                if ("ostrelu" in s.lower() or "qtproject" in s.lower())
                and "CurrentVersion\\\\Uninstall\\\\Ostrelu" not in s]
    if settings:
        raise Failure("the registry holds settings of ours or Qt's: " + "; ".join(settings))

    log("uninstalling silently")
    code, _ = wine.run(os.path.join(installed, "uninstall.exe"), "/S")
    wine.wait_idle()  # the uninstaller runs on as a copy of itself in the temporary folder
    left = sorted(f for f in wine.files() - files_before
                  if not f.startswith((SAVE_FOLDER + os.sep, PICTURE_FOLDER + os.sep)))
    ours = [f for f in left if "ostrelu" in f.lower() or f.startswith(
        os.path.relpath(installed, wine.drive_c()))]
    if code != 0 or ours or os.path.exists(installed):
        raise Failure(f"the uninstaller ended with {code} and left {ours or installed}")
    remaining = [s for s in wine.registry_sections() if "ostrelu" in s.lower()]
    if remaining:
        raise Failure("the uninstaller left registry keys: " + "; ".join(remaining))
    if left:
        log("files that the session left and that are not ours: " + ", ".join(left))
    log(f"ok; screenshots in {workdir}")


if __name__ == "__main__":
    try:
        main()
    except Failure as failure:
        print(f"installed_session: FAILED: {failure}", file=sys.stderr)
        sys.exit(1)
