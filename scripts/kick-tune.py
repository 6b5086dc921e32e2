#!/usr/bin/env python3
"""Hill climb over the kick's phase numbers on the real server.

Needs a tuning build of the player (the kick reads ORVANE_KICK_PARAMS):
    cmake -S . -B build-tune -DCMAKE_CXX_FLAGS=-DORVANE_KICK_TUNING
    cmake --build build-tune --target agent -j2
Each candidate is judged by `scripts/simlab.sh kick` trials; every evaluation
is appended to the log as one JSON line.

    scripts/kick-tune.py --log tune.jsonl --iters 40 --trials 4 [--start 'a.k3=1,...']
"""
import argparse
import json
import math
import os
import random
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# name: (default, low, high, step). The defaults are the built-in plan; 0 stands
# for a joint the plan does not command in that phase (it keeps its last speed).
SPACE = {
    "lean.n": (14, 10, 18, 1.5),
    "lean.k6": (1, 0.5, 1.5, 0.2),
    "windup.n": (7, 3, 14, 2),
    "windup.k3": (-0.25, -7, 2, 1.5),
    "windup.k4": (-3.5, -7, 0, 1.5),
    "windup.s3": (0.75, -1, 3, 0.5),
    "windup.s5": (-0.3, -2, 1, 0.4),
    "ankle.k5": (0.6, -3, 3, 1),
    "aim.n": (8, 1, 12, 2),
    "strike.n": (5, 2, 10, 1),
    "strike.k3": (8, 2, 8, 1.5),
    "strike.k4": (5, -3, 8, 2),
    "strike.k5": (-3, -7, 5, 1.5),
    "strike.s3": (-3, -6, 2, 1),
    "strike.s5": (0, -3, 3, 1),
    "strike.k2": (0, -3, 3, 1),
    "strike.s6": (0, -2, 2, 0.7),
    "brake.n": (5, 1, 10, 2),
    "brake.k3": (-3, -6, 8, 2),
    "brake.k4": (0, -2, 8, 2),
    "brake.k5": (-3, -7, 4, 1.5),
    "brake.s5": (0.8, -2, 3, 0.8),
    "brake.s3": (2, -2, 6, 1),
}
INTS = {k for k in SPACE if k.endswith(".n")}


def text(p):
    """The candidate's changes to the built-in plan (a number at its default
    is left out, so a joint the plan does not command stays uncommanded)."""
    return ",".join("%s=%g" % (k, v) for k, v in sorted(p.items())
                    if k not in SPACE or v != SPACE[k][0])


def evaluate(p, trials, seconds, side="left"):
    """Runs `simlab.sh kick` with the candidate in ORVANE_KICK_PARAMS."""
    env = dict(os.environ, ORVANE_AGENT=os.path.join(ROOT, "build-tune", "agent"),
               ORVANE_KICK_PARAMS=text(p))
    cmd = [os.path.join(ROOT, "scripts", "simlab.sh"), "kick", "-n", str(trials), "-t",
           str(seconds), "--side", side, "--json"]
    r = subprocess.run(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        rows = json.loads(r.stdout)["trials"]["kick"]
    except (ValueError, KeyError, TypeError):
        return None, []
    if not rows:
        return None, []
    gains = []
    for t in rows:
        if t.get("falls", 0) > 0:
            gains.append(-1.0)
        elif t.get("direction_error") is None:
            gains.append(0.0)
        else:
            # the ball's progress toward the aim
            gains.append(t.get("travel", t["distance"]) * math.cos(math.radians(t["direction_error"])))
    gains.sort()
    n = len(gains)
    med = gains[n // 2] if n % 2 else (gains[n // 2 - 1] + gains[n // 2]) / 2
    # the median, pulled down by the worst trial so a fall is never worth it
    return med + min(gains[0], 0), rows


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--log", required=True)
    ap.add_argument("--iters", type=int, default=40)
    ap.add_argument("--trials", type=int, default=4)
    ap.add_argument("--seconds", type=float, default=6)
    ap.add_argument("--start", default="")
    ap.add_argument("--keys", default="", help="comma-separated subset of the numbers to vary")
    ap.add_argument("--scale", type=float, default=1.0)
    ap.add_argument("--side", choices=("left", "right"), default="left")
    args = ap.parse_args()
    p = {k: v[0] for k, v in SPACE.items()}
    for item in filter(None, args.start.split(",")):
        k, v = item.split("=")
        p[k] = float(v)
    keys = [k for k in (args.keys.split(",") if args.keys else SPACE)]
    log = open(args.log, "a")
    best, rows = evaluate(p, args.trials, args.seconds, args.side)
    log.write(json.dumps({"params": text(p), "score": best, "trials": rows, "base": True}) + "\n")
    log.flush()
    print("start %.2f %s" % (best, text(p)), flush=True)
    for it in range(args.iters):
        q = dict(p)
        for k in random.sample(keys, random.choice((1, 2, 3))):
            d, lo, hi, step = SPACE[k]
            v = q[k] + random.gauss(0, step * args.scale)
            if k in INTS:
                v = round(v)
            q[k] = min(hi, max(lo, v))
        if q == p:
            continue
        s, rows = evaluate(q, args.trials, args.seconds, args.side)
        log.write(json.dumps({"params": text(q), "score": s, "trials": rows}) + "\n")
        log.flush()
        mark = ""
        if s is not None and s > best:
            # re-judge the winner once more, so luck alone does not keep it
            s2, rows2 = evaluate(q, args.trials, args.seconds, args.side)
            log.write(json.dumps({"params": text(q), "score": s2, "trials": rows2, "recheck": True}) + "\n")
            log.flush()
            s = min(s, s2) if s2 is not None else s
            if s > best:
                best, p, mark = s, q, " *"
        print("%3d %.2f best %.2f%s %s" % (it, s if s is not None else float("nan"), best, mark,
                                          text(q)), flush=True)
    print("best %.2f %s" % (best, text(p)))


if __name__ == "__main__":
    main()
