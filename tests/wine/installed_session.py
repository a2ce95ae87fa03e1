"""The Windows program as a user gets it: installed, used and uninstalled under Wine.

scripts/test-windows runs this inside a private X display (scripts/with-display):

1. The session on the Linux build, driven through the accessibility bus
   (tests/e2e/ostrelu_e2e.py), makes the expected pictures.
2. The installer runs silently (/S) in a Wine prefix of its own; the files it
   installs and its Start-menu shortcut are checked.
3. The installed program, started from where the installer put it, is driven
   with the pointer at the positions of its controls that control_positions.exe
   reports, and through the native file dialogs and Qt's prompts with the
   keyboard. Japanese is pasted from the clipboard, as Wine takes no Japanese
   typed on an X keyboard. Each step is checked on a screenshot, and the
   screenshots are kept in the work folder.
4. The PNG that the program saved equals the Linux build's in every pixel
   outside the text; the text, drawn by each build's own Pango and FreeType,
   lies in the same box with the same amount of ink. Outside the text, the
   JPEG is within the two JPEG encoders' difference.
5. The registry holds no settings of ours or Qt's.
6. The uninstaller, run silently, leaves no file of ours behind.
"""

import argparse
import glob
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from ostrelu_e2e import Editor, Failure, command, read_picture, wait_until  # noqa: E402

GRAY = (190, 190, 190)
PICTURE_FOLDER = "写真"
PICTURE_NAME = "夕焼け.jpg"
SAVE_FOLDER = "出力"
TEXT = "こんにちは世界"


def log(message):
    print(f"installed_session: {message}", flush=True)


# --- the session on the Linux build --------------------------------------------


def linux_session(program, picture, workdir):
    """The steps on the Linux build; returns the paths of the PNG and the JPEG it saved."""
    editor = Editor([program], workdir)
    try:
        editor.connect()
        editor.open_picture(picture)
        wait_until("the photo on the canvas", lambda: editor.canvas_pixels().pixel(400, 300) != GRAY)
        for button in ("モノクロ", "左右反転"):
            editor.press(button)
            editor.settle()
        editor.press("文字追加")
        for value in (TEXT, "30", "red"):
            dialog = editor.wait_for_dialog("a prompt")
            time.sleep(0.3)
            paste(value)  # xdotool types only some of a run of Japanese characters
            command("xdotool", "key", "Return")
            wait_until("the prompt to close", lambda: dialog not in editor.dialogs())
        editor.press("確定配置")
        editor.settle()
        saved = []
        for extension in ("png", "jpg"):
            path = os.path.join(workdir, f"linux.{extension}")
            message = editor.save_to(path)
            if "画像を保存しました" not in message:
                raise Failure(f"the Linux build's information box says {message!r}")
            saved.append(path)
        return saved
    finally:
        editor.stop()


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
    done = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", ""],
                          capture_output=True, timeout=30)
    return set(done.stdout.decode().split())


def window_geometry(window):
    values = {}
    for line in command("xdotool", "getwindowgeometry", "--shell", window).decode().splitlines():
        key, _, value = line.partition("=")
        values[key] = int(value) if value.lstrip("-").isdigit() else value
    return values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]


def screenshot(path):
    command("import", "-window", "root", path)


def screen_pixels(rect):
    """The RGB bytes of `rect` (x, y, width, height) of the screen."""
    x, y, w, h = rect
    data = command("sh", "-c", f"import -window root png:- | convert png:- -crop {w}x{h}+{x}+{y} "
                               "+repage -depth 8 rgb:-")
    if len(data) != w * h * 3:
        raise Failure(f"a screenshot of {rect} gave {len(data)} bytes")
    return data


def paste(text):
    """Puts `text` on the clipboard and pastes it where the keyboard focus is,
    over what the field held."""
    subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=text.encode(), check=True,
                   timeout=10)
    time.sleep(0.3)
    command("xdotool", "key", "End", "shift+Home")
    command("xdotool", "key", "ctrl+v")
    time.sleep(0.3)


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

    def answer(self, text, what, shot=None, keys=()):
        """Pastes `text` into the dialog that the last click opened, after
        pressing `keys` there, and confirms it."""
        window = self.new_window(what)
        for key in keys:
            command("xdotool", "key", key)
            time.sleep(0.3)
        paste(text)
        if shot:
            screenshot(os.path.join(self.shots, shot))
        command("xdotool", "key", "Return")
        self.gone(window, f"{what} to close")

    def close(self):
        command("xdotool", "windowfocus", self.window)
        command("xdotool", "key", "alt+F4")
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end when its window was closed")
        self.stderr.close()


def gray_share(data):
    pixels = len(data) // 3
    gray = sum(1 for i in range(0, len(data), 3)
               if data[i] == data[i + 1] == data[i + 2])
    return gray / pixels


def wine_session(wine, exe, positions, shots):
    """The steps in the installed program; returns the paths of what it saved."""
    program = InstalledProgram(wine, exe, positions, shots)
    time.sleep(1.0)
    canvas = program.canvas()
    screenshot(os.path.join(shots, "1-window.png"))
    _, _, w, h = program.canvas_rect()
    corners = [tuple(canvas[(y * w + x) * 3:(y * w + x) * 3 + 3])
               for x, y in ((0, 0), (w - 1, 0), (0, h - 1), (w - 1, h - 1))]
    if any(c != GRAY for c in corners):
        raise Failure("the canvas is not where control_positions says, or not gray: its "
                      f"corners show {corners} at {program.canvas_rect()}")

    program.click("open_image")
    program.answer(f"C:\\{PICTURE_FOLDER}\\{PICTURE_NAME}", "the open dialog", "2-open-dialog.png")
    wait_until("the photo on the canvas", lambda: program.canvas()[:3] != bytes(GRAY))
    if gray_share(program.canvas()) > 0.5:
        raise Failure("the opened photo shows gray before any monochrome")

    program.click("apply_grayscale")
    wait_until("the monochrome photo", lambda: gray_share(program.canvas()) == 1.0)
    before_mirror = program.canvas()
    program.click("flip_horizontal")
    wait_until("the mirrored photo", lambda: program.canvas() != before_mirror)

    program.click("add_text")
    for value, what in ((TEXT, "the text prompt"), ("30", "the size prompt"),
                        ("red", "the colour prompt")):
        program.answer(value, what, "3-text-prompt.png" if value == TEXT else None)
    wait_until("the red text on the canvas", lambda: gray_share(program.canvas()) < 1.0)
    program.click("commit_objects")
    time.sleep(1.0)

    saved = []
    for extension, file_type in (("png", "Home"), ("jpg", "End")):
        program.click("save_image")
        # The type first, in the list beside the name (Tab from the name):
        # Wine's save dialog, unlike Windows', adds the chosen type's extension
        # to a name that ends in another one, and choosing a type afterwards
        # would add it too.
        program.answer(f"C:\\{SAVE_FOLDER}\\結果.{extension}", "the save dialog",
                       f"4-save-dialog-{extension}.png", keys=("Tab", file_type, "shift+Tab"))
        box = program.new_window("the information box")
        screenshot(os.path.join(shots, f"5-saved-{extension}.png"))
        command("xdotool", "key", "Return")
        program.gone(box, "the information box to close")
        saved.append(wine.drive_c(SAVE_FOLDER, f"結果.{extension}"))
    screenshot(os.path.join(shots, "6-after-saving.png"))
    program.close()
    errors = program.errors().strip()
    if errors:
        log(f"the program's standard error:\n{errors}")
    return saved


# --- the checks ----------------------------------------------------------------


def text_box(picture, grow=2):
    """The box around the text: on a monochrome photo, the pixels that are not gray."""
    xs, ys = [], []
    for i in range(0, len(picture.data), 4):
        r, g, b = picture.data[i:i + 3]
        if not r == g == b:
            xs.append(i // 4 % picture.width)
            ys.append(i // 4 // picture.width)
    if not xs:
        raise Failure("the Linux build's picture shows no text")
    return (max(min(xs) - grow, 0), max(min(ys) - grow, 0),
            min(max(xs) + grow, picture.width - 1), min(max(ys) + grow, picture.height - 1))


def inside(box, x, y):
    return box[0] <= x <= box[2] and box[1] <= y <= box[3]


def redness(picture, box):
    return sum(picture.data[i] - picture.data[i + 1] for i in range(0, len(picture.data), 4)
               if inside(box, i // 4 % picture.width, i // 4 // picture.width))


def read_pair(expected_path, actual_path, kind):
    expected, actual = read_picture(expected_path), read_picture(actual_path)
    if (expected.width, expected.height) != (actual.width, actual.height):
        raise Failure(f"the Windows {kind} is {actual.width} x {actual.height}, "
                      f"Linux's {expected.width} x {expected.height}")
    return expected, actual


def compare_text(expected, actual, box, kind):
    """The text is drawn by each build's own Pango and FreeType, which smooth the
    glyphs' edges a little differently: the same box and, within 3 %, the same ink."""
    windows_box = text_box(actual)
    if any(abs(a - b) > 1 for a, b in zip(box, windows_box)):
        raise Failure(f"the text of the Windows {kind} lies in {windows_box}, Linux's in {box}")
    ink, windows_ink = redness(expected, box), redness(actual, box)
    if abs(windows_ink - ink) > 0.03 * ink:
        raise Failure(f"the text of the Windows {kind} has {windows_ink} of red, Linux's {ink}")
    return ink, windows_ink


def compare_png(expected_path, actual_path):
    expected, actual = read_pair(expected_path, actual_path, "PNG")
    box = text_box(expected)
    differing, in_text = [], 0
    for i in range(0, len(expected.data), 4):
        if expected.data[i:i + 4] != actual.data[i:i + 4]:
            x, y = i // 4 % expected.width, i // 4 // expected.width
            if inside(box, x, y):
                in_text += 1
            else:
                differing.append((x, y))
    if differing:
        x, y = differing[0]
        raise Failure(f"{len(differing)} pixels of the Windows PNG outside the text differ from "
                      f"Linux's, the first at ({x}, {y}): {actual.pixel(x, y)} instead of "
                      f"{expected.pixel(x, y)}")
    ink, windows_ink = compare_text(expected, actual, box, "PNG")
    log(f"the PNG equals the Linux build's in every pixel outside the text box {box}; inside "
        f"it {in_text} edge pixels differ and the text has {windows_ink} of red against {ink}")


def compare_jpeg(expected_path, actual_path, mean_limit=1.0, max_limit=24):
    expected, actual = read_pair(expected_path, actual_path, "JPEG")
    # JPEG spreads the text's edges over the 8 x 8 blocks around it.
    box = text_box(read_picture(expected_path.removesuffix(".jpg") + ".png"), grow=8)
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
    log(f"outside the text, the JPEG differs from Linux's by {mean:.3f} on average, {largest} at "
        f"most (limits {mean_limit} and {max_limit})")
    if mean > mean_limit or largest > max_limit:
        raise Failure("the Windows JPEG is further from Linux's than the two encoders differ")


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

    # A photo under a Japanese name in a Japanese folder, on both systems.
    linux_folder = os.path.join(workdir, PICTURE_FOLDER)
    os.makedirs(linux_folder)
    picture = os.path.join(linux_folder, PICTURE_NAME)
    command("convert", "-size", "1600x1200", "-seed", "7", "plasma:orange-navy", "-blur", "0x1",
            "-quality", "92", picture)
    os.makedirs(wine.drive_c(PICTURE_FOLDER), exist_ok=True)
    shutil.copy(picture, wine.drive_c(PICTURE_FOLDER, PICTURE_NAME))
    os.makedirs(wine.drive_c(SAVE_FOLDER), exist_ok=True)

    log("the session on the Linux build")
    # Under an ASCII name there: typed Japanese names meet the Linux file
    # dialog's completion, which the Linux end-to-end tests cover.
    ascii_copy = os.path.join(workdir, "photo.jpg")
    shutil.copy(picture, ascii_copy)
    expected = linux_session(args.linux, ascii_copy, workdir)

    # Windows 10 and 11 bring bcryptprimitives.dll; Wine 8 does not.
    shutil.copy(args.stand_in, wine.drive_c("windows", "system32", "bcryptprimitives.dll"))
    # Wine's own dialogs draw with a Japanese family, as on a Japanese Windows.
    wine.run("reg", "add", r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes",
             "/v", "MS Shell Dlg", "/d", "IPAGothic", "/f")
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

    code, out = wine.run(args.positions)
    positions = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 5:
            positions[parts[0]] = tuple(int(p) for p in parts[1:])
    needed = {"open_image", "save_image", "apply_grayscale", "flip_horizontal", "add_text",
              "commit_objects", "canvas"}
    if code != 0 or not needed <= positions.keys():
        raise Failure(f"control_positions.exe ended with {code} and printed {out!r}")
    wine.wait_idle()

    log("the session in the installed program")
    saved = wine_session(wine, os.path.join(installed, "ostrelu.exe"), positions, workdir)
    wine.wait_idle()

    compare_png(expected[0], saved[0])
    compare_jpeg(expected[1], saved[1])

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
                  if not f.startswith(SAVE_FOLDER + os.sep))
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
