"""Driving the real editor in a real window, for the end-to-end tests.

The tests run under scripts/with-display, which provides an X display, a
session bus and the accessibility bus. The editor is found on the
accessibility bus by its process id; its controls are found by their names
and pressed; file dialogs are typed into with xdotool; what the canvas shows
is read from screenshots of the whole display.
"""

import ctypes
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

CANVAS_NAME = "キャンバス"
DIALOG_ROLES = {Atspi.Role.DIALOG, Atspi.Role.FILE_CHOOSER, Atspi.Role.ALERT}


class Failure(Exception):
    """A check that did not hold; its message says what was seen."""


class EditorExited(Failure):
    """The editor is gone; no waiting can help."""


def wait_until(what, check, timeout=15.0, interval=0.1):
    """Polls `check` until it returns something true; fails after `timeout` seconds."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            result = check()
            if result:
                return result
        except EditorExited:
            raise
        except (GLib.Error, Failure) as error:  # the bus may not be ready yet
            last_error = error
        if time.monotonic() > deadline:
            detail = f" (last error: {last_error})" if last_error else ""
            raise Failure(f"timed out after {timeout:.0f} s waiting for {what}{detail}")
        time.sleep(interval)


def run(test, command=None, env=None):
    """Runs `test(editor, workdir)` on a fresh editor; exits 0 on success, 1 on failure.

    The editor is the program named on the command line, or `command` (a list of
    arguments) started with the environment `env` (default: this one's)."""
    if command is None:
        if len(sys.argv) != 2:
            print(f"usage: {sys.argv[0]} path/to/ostrelu", file=sys.stderr)
            sys.exit(2)
        command = [sys.argv[1]]
    workdir = tempfile.mkdtemp(prefix="ostrelu-e2e-")
    editor = None
    try:
        editor = Editor(command, workdir, env)
        editor.connect()
        test(editor, workdir)
        print(f"{os.path.basename(sys.argv[0])}: ok")
        code = 0
    except Failure as failure:
        print(f"{os.path.basename(sys.argv[0])}: FAILED: {failure}", file=sys.stderr)
        if editor:
            shot = os.path.join(tempfile.gettempdir(), os.path.basename(sys.argv[0]) + ".png")
            try:
                editor.screenshot(shot)
                print(f"  screenshot at failure: {shot}", file=sys.stderr)
            except Failure:
                pass
            print("  editor's standard error:\n    " +
                  editor.errors().replace("\n", "\n    "), file=sys.stderr)
        code = 1
    finally:
        if editor:
            editor.stop()
        shutil.rmtree(workdir, ignore_errors=True)
    sys.exit(code)


def command(*args, timeout=30):
    done = subprocess.run(args, capture_output=True, timeout=timeout)
    if done.returncode != 0:
        raise Failure(f"{' '.join(args)} failed: {done.stderr.decode(errors='replace').strip()}")
    return done.stdout


def hold_display():
    """Opens a connection to the X display and keeps it for the whole test.

    An X server resets itself whenever its last client leaves, and refuses
    connections while it does; the bus launchers connect and leave just before
    the editor starts. A connection held open keeps the server from resetting.
    """
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    return wait_until(f"the X display {os.environ.get('DISPLAY')!r} to answer",
                      lambda: x11.XOpenDisplay(None), timeout=20)


def walk(node, depth=0):
    """Every accessible below `node`, depth first."""
    if node is None or depth > 30:
        return
    yield node
    for i in range(node.get_child_count()):
        yield from walk(node.get_child_at_index(i), depth + 1)


class Editor:
    def __init__(self, command, workdir, env=None):
        """`command`: the editor's program and its arguments, started with `env`."""
        self._command = list(command)
        self._env = dict(os.environ if env is None else env, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        self._display = hold_display()
        self._stderr_path = os.path.join(workdir, "editor-stderr.txt")
        self._stderr = open(self._stderr_path, "wb")
        self._start()

    def _start(self):
        self.process = subprocess.Popen(self._command, env=self._env, stdout=subprocess.DEVNULL,
                                        stderr=self._stderr, stdin=subprocess.DEVNULL)

    def connect(self):
        """Waits for the editor's window on the accessibility bus and on screen."""
        for attempt in range(3):
            try:
                self.app = wait_until("the editor on the accessibility bus", self._find_app,
                                      timeout=30)
                break
            except EditorExited:
                # A display whose previous server is still shutting down can refuse
                # the first connection; that is the test machine, not the editor.
                if attempt == 2 or self.alive() or "connect to display" not in self.errors():
                    raise
                print(f"the editor could not reach {os.environ.get('DISPLAY')}; starting it again",
                      file=sys.stderr)
                time.sleep(1)
                self._start()
        self.window = wait_until("the main window", self._main_window)
        self.canvas = wait_until("the canvas", lambda: self.find(CANVAS_NAME))
        wait_until("the canvas on screen", self._canvas_shown)

    # --- the process ---

    def alive(self):
        return self.process.poll() is None

    def errors(self):
        self._stderr.flush()
        with open(self._stderr_path, "rb") as f:
            return f.read().decode(errors="replace")

    def stop(self):
        if self.alive():
            self.process.terminate()
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(timeout=5)
        self._stderr.close()

    def check_alive(self):
        if not self.alive():
            raise EditorExited(f"the editor exited with code {self.process.returncode}")

    # --- the accessibility tree ---

    def _find_app(self):
        self.check_alive()
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is not None and app.get_process_id() == self.process.pid:
                return app
        return None

    def _main_window(self):
        for i in range(self.app.get_child_count()):
            child = self.app.get_child_at_index(i)
            if child is not None and child.get_name() == "Ostrelu":
                return child
        return None

    def find(self, name, role=None, within=None):
        for node in walk(within or self.window):
            if node.get_name() == name and (role is None or node.get_role() == role):
                return node
        return None

    def press(self, name):
        """Presses the button named `name`; returns at once, also when it opens a dialog."""
        self.check_alive()
        button = self.find(name, Atspi.Role.PUSH_BUTTON)
        if button is None:
            raise Failure(f"no button named {name!r}")
        button.get_action_iface().do_action(0)

    def click(self, name):
        """Clicks the middle of the button named `name` with the mouse, as a user does."""
        self.check_alive()
        button = self.find(name, Atspi.Role.PUSH_BUTTON)
        if button is None:
            raise Failure(f"no button named {name!r}")
        e = button.get_extents(Atspi.CoordType.SCREEN)
        command("xdotool", "mousemove", str(e.x + e.width // 2), str(e.y + e.height // 2),
                "click", "1")

    def dialogs(self):
        found = []
        for i in range(self.app.get_child_count()):
            child = self.app.get_child_at_index(i)
            if child is None or child.get_name() == "Ostrelu":
                continue
            if child.get_role() in DIALOG_ROLES or child.get_child_count() > 0:
                found.append(child)
        return found

    def wait_for_dialog(self, what="a dialog", timeout=15.0):
        return wait_until(what, lambda: (self.check_alive(), self.dialogs())[1], timeout)[0]

    def wait_no_dialog(self, timeout=15.0):
        wait_until("the dialog to close", lambda: (self.check_alive(), not self.dialogs())[1],
                   timeout)

    def settle(self):
        """Returns once the editor has handled everything before this call."""
        self.check_alive()
        # The editor answers on its one thread, so an answer means it is idle.
        self.window.get_child_count()
        self.canvas.get_extents(Atspi.CoordType.SCREEN)
        time.sleep(0.3)
        self.check_alive()

    # --- dialogs ---

    def answer_file_dialog(self, path, what="the file dialog"):
        """Types `path` into the file dialog that is open and confirms it."""
        self.wait_for_dialog(what)
        time.sleep(0.3)  # the dialog takes the keyboard focus once it is shown
        command("xdotool", "key", "ctrl+a")
        command("xdotool", "type", "--delay", "15", path)
        for _ in range(3):
            command("xdotool", "key", "Return")
            try:
                # A completion list may swallow the first Return.
                self.wait_no_dialog(timeout=3)
                break
            except Failure:
                continue
        self.wait_no_dialog(timeout=5)
        self.settle()

    def open_picture(self, path, button="開く"):
        self.press(button)
        self.answer_file_dialog(path, f"the file dialog of {button!r}")

    def save_to(self, path_typed, replace=False):
        """Presses "保存", types the path, answers yes when asked whether to replace the
        file there (`replace`: the file exists), and closes the information box;
        returns its text."""
        self.press("保存")
        if replace:
            self.wait_for_dialog("the save dialog")
            time.sleep(0.3)
            command("xdotool", "key", "ctrl+a")
            command("xdotool", "type", "--delay", "15", path_typed)
            command("xdotool", "key", "Return")
            name = os.path.basename(path_typed)
            wait_until("the question whether to replace", lambda: any(
                name in (n.get_name() or "") for d in self.dialogs() for n in walk(d)
                if n.get_role() == Atspi.Role.LABEL))
            command("xdotool", "key", "y")
        else:
            self.answer_file_dialog_keeping_open(path_typed)
        box = wait_until("the information box", self._info_box)
        text = " ".join(n.get_name() for n in walk(box) if n.get_role() == Atspi.Role.LABEL)
        command("xdotool", "key", "Return")
        self.wait_no_dialog()
        self.settle()
        return text

    def answer_file_dialog_keeping_open(self, path):
        dialog = self.wait_for_dialog("the save dialog")
        time.sleep(0.3)
        command("xdotool", "key", "ctrl+a")
        command("xdotool", "type", "--delay", "15", path)
        for _ in range(3):
            command("xdotool", "key", "Return")
            try:
                wait_until("the save dialog to close",
                           lambda: dialog not in self.dialogs() or self._info_box(), timeout=3)
                return
            except Failure:
                continue
        raise Failure("the save dialog did not close")

    def _info_box(self):
        self.check_alive()
        for d in self.dialogs():
            for n in walk(d):
                if n.get_role() == Atspi.Role.LABEL and "画像を保存しました" in (n.get_name() or ""):
                    return d
        return None

    # --- the screen ---

    def canvas_rect(self):
        e = self.canvas.get_extents(Atspi.CoordType.SCREEN)
        return (e.x, e.y, e.width, e.height)

    def _canvas_shown(self):
        """800 x 600, or smaller in the same shape on a low screen."""
        _, _, width, height = self.canvas_rect()
        return width > 0 and width * 3 == height * 4

    def screenshot(self, path):
        command("import", "-window", "root", path)

    def screen_region(self, rect):
        """The RGB pixels of `rect` (x, y, width, height) of the screen, as an Image."""
        x, y, w, h = rect
        shot = tempfile.NamedTemporaryFile(suffix=".png", delete=False).name
        try:
            self.screenshot(shot)
            data = command("convert", shot, "-crop", f"{w}x{h}+{x}+{y}", "+repage",
                           "-depth", "8", "rgb:-")
        finally:
            os.unlink(shot)
        if len(data) != w * h * 3:
            raise Failure(f"screenshot crop {rect} gave {len(data)} bytes")
        return Image(w, h, 3, data)

    def canvas_pixels(self, margin=0):
        """What the canvas shows, with `margin` pixels of its surroundings."""
        x, y, w, h = self.canvas_rect()
        return self.screen_region((x - margin, y - margin, w + 2 * margin, h + 2 * margin))

    def screen_point(self, point):
        """The screen pixel over the canvas pixel `point`: the first whose position the
        editor maps to it (a canvas drawn smaller has pixels that no screen pixel maps
        to; `reachable` tells)."""
        cx, cy, width, height = self.canvas_rect()
        return (cx + -(-point[0] * width // 800), cy + -(-point[1] * height // 600))

    def reachable(self, point):
        """Whether a screen pixel lies over the canvas pixel `point`."""
        cx, cy, width, height = self.canvas_rect()
        sx, sy = self.screen_point(point)
        return ((sx - cx) * 800 // width, (sy - cy) * 600 // height) == tuple(point)

    def drag(self, start, end, keys=()):
        """A left-button drag on the canvas from `start` to `end` (canvas coordinates),
        with `keys` held from before the press to after the release."""
        sx, sy = self.screen_point(start)
        ex, ey = self.screen_point(end)
        command("xdotool", "mousemove", str(sx), str(sy))
        for key in keys:
            command("xdotool", "keydown", key)
        command("xdotool", "mousedown", "1")
        command("xdotool", "mousemove", str(ex), str(ey))
        command("xdotool", "mouseup", "1")
        for key in reversed(keys):
            command("xdotool", "keyup", key)
        self.settle()


class Image:
    """Pixels as bytes, `channels` per pixel, rows top to bottom."""

    def __init__(self, width, height, channels, data):
        self.width, self.height, self.channels, self.data = width, height, channels, data

    def pixel(self, x, y):
        i = (y * self.width + x) * self.channels
        return tuple(self.data[i:i + self.channels])

    def differences(self, expected, limit=5):
        """Up to `limit` pixels where `expected(x, y)` differs, as text; empty when all match."""
        found = []
        for y in range(self.height):
            for x in range(self.width):
                want = expected(x, y)
                if want is not None and self.pixel(x, y) != want:
                    found.append(f"({x}, {y}) is {self.pixel(x, y)}, expected {want}")
                    if len(found) >= limit:
                        return found
        return found

    def expect(self, what, expected):
        wrong = self.differences(expected)
        if wrong:
            raise Failure(f"{what}: " + "; ".join(wrong))


def read_picture(path):
    """A picture file's RGBA pixels."""
    if not os.path.exists(path):
        raise Failure(f"{path} was not written")
    size = command("identify", "-format", "%w %h", path).decode().split()
    width, height = int(size[0]), int(size[1])
    data = command("convert", path, "-depth", "8", "rgba:-")
    if len(data) != width * height * 4:
        raise Failure(f"{path}: could not read its {width} x {height} pixels")
    return Image(width, height, 4, data)


def write_png(path, width, height, pixel):
    """Writes an RGBA PNG whose pixel (x, y) is `pixel(x, y)`, an (r, g, b, a) tuple."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y))

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    png = (b"\x89PNG\r\n\x1a\n" +
           chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(png)
    return path


def check(condition, message):
    if not condition:
        raise Failure(message)
