"""Peak resident memory of the real editor in a real window: a 24 MP photo
opened through the file dialog, then either taken through 20 mixed effects and
Undo x 19, Redo x 19, Undo x 19 by pressing the buttons, or moved through 19
steps of the brightness slider. Reads VmHWM from /proc/PID/status.

    scripts/with-display /usr/bin/python3 bench/window_memory.py \\
        build/release/src/ostrelu build/bench/bench/ostrelu_peak_memory effects|sliders
"""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from ostrelu_e2e import Editor, Failure  # noqa: E402

MIXED = ["セピア", "ぼかし", "左右反転", "シャープ", "90°回転", "モノクロ"]


def status(pid, key):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1]) // 1024  # kB to MiB
    raise Failure(f"no {key} for process {pid}")


def main():
    binary, peak_memory, session = sys.argv[1:4]
    workdir = tempfile.mkdtemp(prefix="ostrelu-window-memory-")
    photo = os.path.join(workdir, "photo.jpg")
    subprocess.run([peak_memory, "--make", "6000", "4000", photo], check=True)
    editor = Editor([binary], workdir)
    try:
        editor.connect()
        editor.open_picture(photo)
        pid = editor.process.pid
        print(f"after open: VmHWM {status(pid, 'VmHWM')} MiB")
        if session == "effects":
            for i in range(20):
                editor.press(MIXED[i % 6])
                editor.settle()
            for name in ["Undo"] * 19 + ["Redo"] * 19 + ["Undo"] * 19:
                editor.press(name)
                editor.settle()
        else:
            slider = editor.find("明るさ", "slider")
            for tenths in range(2, 21):
                slider.get_value_iface().set_current_value(tenths)
                editor.settle()
        print(f"{session}: VmRSS {status(pid, 'VmRSS')} MiB, VmHWM {status(pid, 'VmHWM')} MiB")
        print(editor.errors(), end="")
    finally:
        editor.stop()


main()
