#!/usr/bin/env python3
"""Prints the benchmarks of a Google Benchmark JSON file, one table per picture
size: the median time of each, the slowest step where a session was measured
step by step, the ratio to the memory-bandwidth floor of the same size and
run, the peak memory of its session in MiB and in pictures' worth, and the
target it has, against the floor, the decoder, one effect or sepia."""
import json
import re
import sys

# Milliseconds in each of Google Benchmark's time units.
MS_PER_UNIT = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}

# The run's context names each size ("size 24mp": "6000 x 4000", the larger
# ones with the count of steps whose median they give).
SIZE_CONTEXT = re.compile(r"size (\d+mp)$")
# How the names of a size end: "apply_sepia/108mp", "open_image/jpeg108mp",
# "update_canvas/drag_24mp".
SIZED_NAME = re.compile(r"(?:/|jpeg|_)(\d+mp)$")
OTHER = "other"

DECODE = "decode_only/jpeg24mp"
# Sepia as the first effect in a fresh process, against the same effect in a
# long session.
FIRST = "first_effect/24mp"
SEPIA = "apply_sepia/24mp"
# One effect: the mean of the one-click effects of a size as their buttons run
# them, which the benchmarks label so and count in the run's context.
ONE_CLICK_LABEL = "one-click effect"
ONE_CLICK_COUNT = "one_click_effects"


def floor(size):
    return f"copy_floor/{size}"


def effect(size):
    return f"one effect (mean)/{size}"


# name: (target ratio, what the ratio is taken against)
TARGETS = {
    "flip_horizontal/24mp": (1.6, floor("24mp")),
    "apply_grayscale/24mp": (1.6, floor("24mp")),
    "rotate_left/24mp": (1.6, floor("24mp")),
    "apply_sepia/24mp": (2.2, floor("24mp")),
    "adjust_brightness/24mp": (2.2, floor("24mp")),
    "adjust_contrast/24mp": (2.2, floor("24mp")),
    "adjust_colour/24mp": (2.2, floor("24mp")),
    "apply_sharpen/24mp": (2.2, floor("24mp")),
    "apply_blur/24mp": (3.5, floor("24mp")),
    "update_canvas/drag_24mp": (0.25, floor("24mp")),
    "update_canvas/edit_24mp": (0.5, floor("24mp")),
    "open_image/jpeg24mp": (1.15, DECODE),
    FIRST: (1.5, SEPIA),
    # Undo right after an effect, Redo right after it, and the slowest Undo or
    # Redo through a full history: pressed back to back, its picture is made
    # again from the nearest one held; at a person's pace, it was made ahead.
    "history/undo/24mp": (1, effect("24mp")),
    "history/undo_recompute/24mp": (5, effect("24mp")),
}
for _size in ("24mp", "108mp"):
    TARGETS["history/undo/" + _size] = (1, effect(_size))
    TARGETS["history/redo/" + _size] = (2, effect(_size))
    TARGETS["history/undo_paced/" + _size] = (2, effect(_size))
# The pixel loops alone, against the same targets as their commands.
for _name, _target in list(TARGETS.items()):
    if _name.endswith("/24mp") and not _name.startswith("update_canvas"):
        TARGETS["pixels/" + _name] = _target


def reference(name, size):
    """The target and the figure a benchmark's ratio is taken against: its
    target's, or for Undo and Redo at the larger sizes one effect of theirs."""
    if name in TARGETS:
        return TARGETS[name]
    if name.startswith("history/"):
        return None, effect(size)
    return None, None


class Run:
    def __init__(self):
        self.order = []  # names, in the order they ran
        self.ms = {}
        self.slowest_ms = {}
        self.peak_mib = {}
        self.skipped = {}  # name: why
        self.effects = []


def read(path):
    with open(path) as f:
        data = json.load(f)
    run = Run()
    for b in data["benchmarks"]:
        name = re.sub(r"/(real_time|manual_time|iterations:\d+|repeats:\d+)", "",
                      b.get("run_name", b["name"]))
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        if name not in run.ms and name not in run.skipped:
            run.order.append(name)
            if b.get("label") == ONE_CLICK_LABEL:
                run.effects.append(name)
        if b.get("error_occurred"):
            run.skipped[name] = b.get("error_message", "")
            continue
        # A run without repetitions has no aggregates: its one figure stands.
        if b.get("run_type") == "aggregate" or name not in run.ms:
            run.ms[name] = b["real_time"] * MS_PER_UNIT[b["time_unit"]]
            for counter, figures in (("slowest_ms", run.slowest_ms), ("peak_mib", run.peak_mib)):
                if counter in b:
                    figures[name] = b[counter]
    return data.get("context", {}), run


def size_of(name):
    found = SIZED_NAME.search(name)
    return found.group(1) if found else OTHER


def add_means(context, run, sizes):
    """Inserts each size's mean of one effect after its last effect, where all
    the effects of that size were measured."""
    count = int(context.get(ONE_CLICK_COUNT, 0))
    for size in sizes:
        names = [n for n in run.effects if size_of(n) == size and n in run.ms]
        if names and len(names) == count:
            run.ms[effect(size)] = sum(run.ms[n] for n in names) / len(names)
            run.order.insert(max(run.order.index(n) for n in names) + 1, effect(size))


def picture_mib(context, size):
    found = re.match(r"(\d+) x (\d+)", context.get(f"size {size}", ""))
    return int(found.group(1)) * int(found.group(2)) * 4 / 2**20 if found else None


def print_table(context, run, size, names):
    mib = picture_mib(context, size)
    if size == OTHER:
        print("\nAt any size: texts, and pictures of 800 x 600")
    else:
        print(f"\n{size[:-2]} MP: {context.get(f'size {size}', '')}")
    print(f"{'benchmark':<32}{'ms':>9}{'slowest':>9}{'x copy':>8}{'peak MiB':>10}"
          f"{'pictures':>9}{'ratio':>8}{'target':>9}")
    missed = 0
    for name in names:
        if name in run.skipped:
            print(f"{name:<32}  skipped: {run.skipped[name]}")
            continue
        ms = run.ms[name]
        line = f"{name:<32}{ms:>9.2f}"
        line += f"{run.slowest_ms[name]:>9.0f}" if name in run.slowest_ms else " " * 9
        line += f"{ms / run.ms[floor(size)]:>8.2f}" if floor(size) in run.ms else " " * 8
        peak = run.peak_mib.get(name)
        line += f"{peak:>10.0f}" if peak is not None else " " * 10
        line += f"{peak / mib:>9.1f}" if peak is not None and mib else " " * 9
        target, against = reference(name, size)
        if against in run.ms:
            ratio = ms / run.ms[against]
            line += f"{ratio:>8.2f}"
            what = {DECODE: "decode", SEPIA: "sepia"}.get(against, "copy")
            if against.startswith("one effect"):
                what = "effect"
            if target is None:
                line += f"{'':>9}  (x {what})"
            else:
                ok = ratio <= target
                missed += not ok
                line += f"{'<= ' + str(target):>9}  {'ok' if ok else 'MISSED'} (x {what})"
        print(line.rstrip())
    return missed


def main():
    context, run = read(sys.argv[1] if len(sys.argv) > 1 else "bench/results.json")
    sizes = sorted((m.group(1) for m in map(SIZE_CONTEXT.match, context) if m),
                   key=lambda size: int(size[:-2]))
    add_means(context, run, sizes)
    if FIRST in run.order and SEPIA in run.order:
        run.order.remove(FIRST)
        run.order.insert(run.order.index(SEPIA) + 1, FIRST)
    print(f"\n{context.get('num_cpus', '?')} CPUs, load average "
          f"{', '.join(f'{x:.2f}' for x in context.get('load_avg', []))} at the start; "
          "wall-clock time. The peak is the session's most resident memory beyond the idle "
          "program, its photo included.")
    missed = 0
    for size in sizes + [OTHER]:
        names = [n for n in run.order if size_of(n) == size]
        if names:
            missed += print_table(context, run, size, names)
    print(f"\n{missed} target(s) missed" if missed else "\nevery target holds")


if __name__ == "__main__":
    main()
