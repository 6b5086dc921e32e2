#!/usr/bin/env python3
"""Pairs the falls of a chase run with the player's fall lines and prints,
for each, the walking modes it began relative to the moment its torso
started to tip (negative: before), then a count over all falls.

    scripts/simlab.sh chase -n 24 --trace --player-args="--trace-falls" --keep-logs > out.txt 2>&1
    scripts/fall_tipping.py out.txt logs/simlab/run-NNNN [more pairs of output and log folder]

The lab prints "fall: tipping from T0, down at T1" per fall (monitor clock),
the player "fall T: ... before: mode@t, ..." (its own clock, which runs 20
to 25 s ahead and drifts), so the two are paired in order; the player's
lines that follow a stand-up action (lying again after it) are skipped.
"""
import glob
import re
import sys


def side(mode):
    if mode.endswith("L") and mode != "wlk":
        return 1
    if mode.endswith("R"):
        return -1
    return 0


def main(argv):
    if len(argv) < 2 or len(argv) % 2:
        sys.exit(__doc__)
    n = turn_before = turn_after = reversals = busy = 0
    at = {}
    for lab, folder in zip(argv[0::2], argv[1::2]):
        text = open(lab).read()
        tips = [(float(a), float(b)) for a, b in re.findall(r"tipping from ([\d.]+), down at ([\d.]+)", text)]
        lines = []
        for f in glob.glob(folder + "/*.log"):
            for line in open(f):
                m = re.match(r"fall ([\d.]+): lying \d .*before: (.*)", line)
                if not m:
                    continue
                acts = [(a.strip(), float(t)) for a, t in re.findall(r"([^,@]+)@([\d.]+)", m.group(2))]
                if acts and acts[-1][0].startswith("act"):
                    continue
                lines.append((float(m.group(1)), acts))
        lines.sort()
        if len(tips) != len(lines):
            print("%s: %d falls but %d fall lines, skipped" % (lab, len(tips), len(lines)))
            continue
        for (tip, down), (said, acts) in zip(tips, lines):
            t0 = tip + said - down
            rel = [(a, t - t0) for a, t in acts]
            before = [(a, dt) for a, dt in rel if dt <= 0]
            now = before[-1][0] if before else "?"
            print("tipping %.2f s before down, walking %-13s| %s" %
                  (down - tip, now, " ".join("%s%+.2f" % r for r in rel)))
            n += 1
            key = "turn" if now.startswith("turn") else now
            at[key] = at.get(key, 0) + 1
            if any(a.startswith("turn") and dt > -0.5 for a, dt in before):
                turn_before += 1
            elif any(a.startswith("turn") for a, dt in rel if dt > 0):
                turn_after += 1
            last = [a for a, dt in before if dt > -1.0]
            if any(side(x) * side(y) < 0 for x, y in zip(last, last[1:])):
                reversals += 1
            if len(last) >= 3:
                busy += 1
    print("falls %d; a turn begun in the 0.5 s before tipping %d; a turn only after tipping began %d; "
          "a left-right reversal in the second before %d; three or more mode changes in it %d" %
          (n, turn_before, turn_after, reversals, busy))
    print("walking at the tipping: " + ", ".join("%s %d" % kv for kv in sorted(at.items(), key=lambda kv: -kv[1])))


if __name__ == "__main__":
    main(sys.argv[1:])
