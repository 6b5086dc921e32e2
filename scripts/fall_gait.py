#!/usr/bin/env python3
"""For each fall of a chase run, what the gait did in the 0.6 s before the
torso passed 10 degrees: the mode at that moment, the stride and lift
factors, the ball as the player saw it and the modes walked, beside the
lab's figures (the way it fell, the torso's speed forward and to the left).

    scripts/simlab.sh chase -n 24 --trace --player-args="--trace-falls --trace-gait" --keep-logs > out.txt 2>&1
    scripts/fall_gait.py out.txt logs/simlab/run-NNNN [more pairs of output and log folder]

The lab's scene lines carry the game time of the tipping and the player's
gait lines the same clock; each trial starts it at 0, so a trial's gait
lines are the run between two drops of the time, in trial order.
"""
import glob
import re
import sys

GAIT = re.compile(r"gait ([\d.]+) (\S+) dd=([-\d.]+) bb=([-\d.]+) sin=([-+\d.]+) ball=([\d.]+)@([-+\d]+)")
SCENE = re.compile(r"scene: game time ([\d.]+).*speed fwd ([-+\d.]+) left ([-+\d.]+) m/s.*; falls (\w+)")


def trials_of_log(folder):
    segs, last = [[]], None
    for f in sorted(glob.glob(folder + "/*.log")):
        for line in open(f):
            m = GAIT.match(line)
            if not m:
                continue
            t = float(m.group(1))
            if last is not None and t < last - 5:
                segs.append([])
            last = t
            segs[-1].append((t, m.group(2), float(m.group(3)), float(m.group(4)),
                             float(m.group(6)), float(m.group(7))))
    return segs


def main(argv):
    if len(argv) < 2 or len(argv) % 2:
        sys.exit(__doc__)
    for lab, folder in zip(argv[0::2], argv[1::2]):
        segs = trials_of_log(folder)
        pending, k = [], 0
        for line in open(lab):
            m = SCENE.search(line)
            if m:
                pending.append(m.groups())
            t = re.match(r"chase trial (\d+):", line)
            if not t:
                continue
            for g, fwd, left, way in pending:
                tip = float(g)
                rows = [r for r in (segs[k] if k < len(segs) else []) if tip - 0.6 <= r[0] <= tip + 0.02]
                if not rows:
                    print("%3s %-8s no gait lines at game time %s" % (t.group(1), way, g))
                    continue
                modes = []
                for r in rows:
                    if not modes or modes[-1] != r[1]:
                        modes.append(r[1])
                at = rows[-1]
                print("%3s %-8s moving (%+.2f, %+.2f) m/s, at %-14s stride %+.2f lift %.2f, ball seen %.2f m at %+.0f | %s"
                      % (t.group(1), way, float(fwd), float(left), at[1], at[2], at[3], at[4], at[5], " ".join(modes)))
            pending, k = [], k + 1


if __name__ == "__main__":
    main(sys.argv[1:])
