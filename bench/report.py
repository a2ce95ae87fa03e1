#!/usr/bin/env python3
"""Prints the median of every benchmark in a Google Benchmark JSON file, its
ratio to the memory-bandwidth floor of the same run, and the target it has."""
import json
import re
import sys

FLOOR = "copy_floor/24mp"
DECODE = "decode_only/jpeg24mp"
# Sepia as the first effect in a fresh process, against the same effect in a
# long session.
FIRST = "first_effect/24mp"
SEPIA = "apply_sepia/24mp"
# One effect: the mean of the one-click effects as their buttons run them,
# which the benchmarks label so and count in the run's context.
EFFECT = "one effect (mean)"
ONE_CLICK_LABEL = "one-click effect"
ONE_CLICK_COUNT = "one_click_effects"

# Milliseconds in each of Google Benchmark's time units.
MS_PER_UNIT = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}

# name: (target ratio, what the ratio is taken against)
TARGETS = {
    "flip_horizontal/24mp": (1.6, FLOOR),
    "apply_grayscale/24mp": (1.6, FLOOR),
    "rotate_left/24mp": (1.6, FLOOR),
    "apply_sepia/24mp": (2.2, FLOOR),
    "adjust_brightness/24mp": (2.2, FLOOR),
    "adjust_contrast/24mp": (2.2, FLOOR),
    "adjust_colour/24mp": (2.2, FLOOR),
    "apply_sharpen/24mp": (2.2, FLOOR),
    "apply_blur/24mp": (3.5, FLOOR),
    "update_canvas/drag_24mp": (0.25, FLOOR),
    "update_canvas/edit_24mp": (0.5, FLOOR),
    "open_image/jpeg24mp": (1.15, DECODE),
    FIRST: (1.5, SEPIA),
    # Undo right after an effect, and the slowest Undo or Redo through a full
    # history, whose picture is made again from the nearest one held.
    "history/undo/24mp": (1, EFFECT),
    "history/undo_recompute/24mp": (5, EFFECT),
}
# The pixel loops alone, against the same targets as their commands.
for _name, _target in list(TARGETS.items()):
    if _name.endswith("/24mp") and not _name.startswith("update_canvas"):
        TARGETS["pixels/" + _name] = _target


def medians(path):
    with open(path) as f:
        data = json.load(f)
    out, order, effects = {}, [], []
    for b in data["benchmarks"]:
        name = re.sub(r"/(real_time|manual_time|iterations:\d+)", "", b.get("run_name", b["name"]))
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        if name not in out:
            order.append(name)
            if b.get("label") == ONE_CLICK_LABEL:
                effects.append(name)
        ms = b["real_time"] * MS_PER_UNIT[b["time_unit"]]
        # A run without repetitions has no aggregates: its one figure stands.
        if b.get("run_type") == "aggregate" or name not in out:
            out[name] = ms
    return data.get("context", {}), order, out, effects


def main():
    context, order, ms, effects = medians(
        sys.argv[1] if len(sys.argv) > 1 else "bench/results.json")
    if effects and len(effects) == int(context.get(ONE_CLICK_COUNT, 0)):
        ms[EFFECT] = sum(ms[name] for name in effects) / len(effects)
        order.insert(max(order.index(name) for name in effects) + 1, EFFECT)
    if FIRST in order and SEPIA in order:
        order.remove(FIRST)
        order.insert(order.index(SEPIA) + 1, FIRST)
    print(f"\n{context.get('num_cpus', '?')} CPUs, load average "
          f"{', '.join(f'{x:.2f}' for x in context.get('load_avg', []))}; medians, wall-clock time")
    print(f"{'benchmark':<28}{'ms':>10}{'ratio':>9}{'target':>9}  ")
    missed = 0
    for name in order:
        line = f"{name:<28}{ms[name]:>10.2f}"
        if name in TARGETS and TARGETS[name][1] in ms:
            target, against = TARGETS[name]
            ratio = ms[name] / ms[against]
            ok = ratio <= target
            missed += not ok
            floor = {DECODE: "decode", EFFECT: "effect", SEPIA: "sepia"}.get(against, "copy")
            line += f"{ratio:>9.2f}{'<= ' + str(target):>9}  {'ok' if ok else 'MISSED'} (x {floor})"
        print(line)
    print(f"\n{missed} target(s) missed" if missed else "\nevery target holds")


if __name__ == "__main__":
    main()
