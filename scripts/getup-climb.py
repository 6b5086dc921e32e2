#!/usr/bin/env python3
"""Hill climb over the back stand-up's keyframes (ACT/standupB.txt), judged
by the player itself on the real server.

Each candidate table is written into a private copy of ACT/ (a folder under
build/getup-climb/ whose scripts/ links to this one, so the lab runs the
player from there and the player reads the candidate) and measured with
`scripts/simlab.sh SCENARIO -n N` (default getup-back-play, 8 trials). A
candidate that scores better than the best so far gets as many trials again
and is kept only if the mean over both runs is still better; the best table
is re-measured every few steps, so one lucky run cannot hold the lead.

Score of a run: the mean over trials of the time to up, a trial that is not
up within the lab's limit counting as that limit plus 2 s (plus 3 s when it
never stood at all). Lower is better.

What moves: the targets of the keyframes before the rise (one value per
joint pair, the right side the mirror image of the left) and the keyframe
lengths. Every candidate keeps the rules tests/test_motion_files.cpp checks
(targets inside the joint ranges, no joint asked for more than about 7
degrees a cycle after the first keyframe, the slow ankle roll of type 2 no
more than about 4, a last hold keyframe).

    scripts/getup-climb.py --log build/getup-climb.jsonl --minutes 60
    scripts/getup-climb.py --type 2 --start ACT/standupB.txt --out ACT/standupB-type2.txt

The best table is written to --out (default build/getup-climb/best.txt);
nothing in ACT/ changes unless --out points there. Run one climb at a time
on a small machine: each trial runs a server and a player.
"""
import argparse
import json
import os
import random
import shutil
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Joint pairs by the table's row label (joint number + 1): left row, right
# row, sign of the right side's angle, low, high (of the left joint, degrees).
PAIRS = {
    "yawpitch": (3, 4, 1, -90, 1),
    "hiproll": (5, 6, -1, -25, 45),
    "hip": (7, 8, 1, -25, 100),
    "knee": (9, 10, 1, -130, 1),
    "ankle": (11, 12, 1, -45, 75),
    "ankleroll": (13, 14, -1, -45, 25),
    "shoulder": (15, 16, 1, -120, 120),
    "shroll": (17, 18, -1, -1, 95),
    "elbowyaw": (19, 20, -1, -120, 120),
    "elbow": (21, 22, -1, -90, 1),
}
# Degrees a cycle a keyframe may ask (352 deg/s less a margin); ankle roll:
# type 2's 3.47 rad/s.
MAX_STEP = 7.0
MAX_STEP_ANKLE_ROLL = 3.9
ANGLE_STEP = 8.0   # typical perturbation of a target, degrees
TIME_STEP = 0.04   # of a keyframe length, seconds


def read_table(path):
    with open(path) as f:
        n = [float(x) for x in f.read().split()]
    rows, cols = int(n[0]), int(n[1])
    vals = n[2:]
    return [vals[i * cols:(i + 1) * cols] for i in range(rows)]


def fmt(v):
    s = ("%.2f" % v).rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


def write_table(t, path):
    with open(path, "w") as f:
        f.write("%d %d\n" % (len(t), len(t[0])))
        for r in t:
            f.write(" ".join(fmt(v) for v in r) + "\n")


def row_of(t, label):
    return next(i for i in range(2, len(t)) if int(t[i][0]) == label)


def repair(t):
    """Make a table keep the motion-file rules: times chained and on the
    0.01 s grid, mirror pairs, ranges, top speeds, the last keyframe a hold."""
    cols = len(t[0])
    t[0][1] = 0.0
    for i in range(1, cols):
        if i > 1:
            t[0][i] = t[1][i - 1]
        t[1][i] = round(max(t[1][i], t[0][i] + 0.02), 2)
    for _, (lr, rr, sign, lo, hi) in PAIRS.items():
        l, r = row_of(t, lr), row_of(t, rr)
        limit = MAX_STEP_ANKLE_ROLL if lr == 13 else MAX_STEP
        for i in range(1, cols):
            v = min(max(t[l][i], lo), hi)
            if i > 1:
                reach = limit * (t[1][i] - t[0][i]) * 50
                v = min(max(v, t[l][i - 1] - reach), t[l][i - 1] + reach)
            t[l][i] = round(v, 1)
        t[l][cols - 1] = t[l][cols - 2]
        for i in range(1, cols):
            t[r][i] = sign * t[l][i] + 0.0
    return t


def mutate(t, rng, keys, k, first=1):
    """k random changes: a target of one joint pair in one of the first
    `keys` keyframes, or one keyframe's length (later ones shift with it)."""
    t = [r[:] for r in t]
    cols = len(t[0])
    for _ in range(k):
        if rng.random() < 0.2:
            i = rng.randint(first, keys)
            d = round(rng.gauss(0, TIME_STEP), 2)
            for j in range(i, cols):
                t[1][j] += d
                if j > i:
                    t[0][j] += d
        else:
            name = rng.choice(list(PAIRS))
            i = rng.randint(first, keys)
            t[row_of(t, PAIRS[name][0])][i] += rng.gauss(0, ANGLE_STEP)
    return repair(t)


class Lab:
    """Runs the lab with a candidate table from a private copy of ACT/."""

    def __init__(self, work, args):
        self.args = args
        self.root = os.path.join(work, "root")
        shutil.rmtree(self.root, ignore_errors=True)
        os.makedirs(self.root)
        shutil.copytree(os.path.join(ROOT, "ACT"), os.path.join(self.root, "ACT"))
        os.symlink(os.path.join(ROOT, "scripts"), os.path.join(self.root, "scripts"))
        name = "standupB.txt" if args.type == 0 else "standupB-type%d.txt" % args.type
        self.file = os.path.join(self.root, "ACT", name)
        # one build for the whole climb, whatever happens to build/ meanwhile
        self.agent = os.path.join(work, "agent")
        shutil.copy2(args.agent, self.agent)

    def run(self, table, trials):
        write_table(table, self.file)
        cmd = [os.path.join(self.root, "scripts", "simlab.sh"), self.args.scenario, "-n", str(trials),
               "--json", "--side", self.args.side]
        if self.args.type:
            cmd += ["--type", str(self.args.type)]
        env = dict(os.environ, ORVANE_AGENT=self.agent)
        p = subprocess.run(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                           text=True, cwd=self.root)
        try:
            res = json.loads(p.stdout)["trials"][self.args.scenario]
        except (ValueError, KeyError):
            raise RuntimeError("the lab failed: %s" % p.stdout[-500:])
        return [(r.get("ok", False), r.get("time")) for r in res]


def score(results, limit=6.0):
    def one(ok, t):
        if ok:
            return t
        return limit + (2.0 if t is not None else 3.0)
    return sum(one(ok, t) for ok, t in results) / len(results)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--start", default=os.path.join(ROOT, "ACT", "standupB.txt"))
    ap.add_argument("--out", default=os.path.join(ROOT, "build", "getup-climb", "best.txt"))
    ap.add_argument("--log", default=os.path.join(ROOT, "build", "getup-climb", "climb.jsonl"))
    ap.add_argument("--scenario", default="getup-back-play")
    ap.add_argument("-n", "--trials", type=int, default=8)
    ap.add_argument("--type", type=int, default=0, choices=range(5))
    ap.add_argument("--side", default="left", choices=("left", "right"))
    ap.add_argument("--keys", type=int, default=7,
                    help="keyframes open to change, from the first (default 7: up to the rise)")
    ap.add_argument("--first-key", type=int, default=1,
                    help="first keyframe open to change (default 1)")
    ap.add_argument("--changes", type=int, default=2, help="changes per candidate (at most)")
    ap.add_argument("--recheck", type=int, default=6, help="re-measure the best every N steps")
    ap.add_argument("--minutes", type=float, default=60)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--agent", default=os.path.join(ROOT, "build", "agent"))
    args = ap.parse_args()

    rng = random.Random(args.seed)
    work = os.path.join(ROOT, "build", "getup-climb")
    os.makedirs(work, exist_ok=True)
    os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
    lab = Lab(work, args)
    log = open(args.log, "a")

    def record(kind, table, results, s):
        log.write(json.dumps({"kind": kind, "score": round(s, 3),
                              "ok": sum(1 for ok, _ in results if ok), "n": len(results),
                              "results": results, "table": table}) + "\n")
        log.flush()

    best = repair(read_table(args.start))
    best_res = lab.run(best, args.trials)
    record("start", best, best_res, score(best_res))
    print("start: %.2f (%d of %d up)" % (score(best_res), sum(o for o, _ in best_res), len(best_res)),
          flush=True)
    end = time.time() + args.minutes * 60
    step = 0
    while time.time() < end:
        step += 1
        if step % args.recheck == 0:
            best_res += lab.run(best, args.trials)
            record("recheck", best, best_res, score(best_res))
        cand = mutate(best, rng, args.keys, rng.randint(1, args.changes), args.first_key)
        res = lab.run(cand, args.trials)
        s = score(res)
        record("candidate", cand, res, s)
        if s < score(best_res):
            res += lab.run(cand, args.trials)
            s = score(res)
            record("confirm", cand, res, s)
            if s < score(best_res):
                best, best_res = cand, res
                write_table(best, args.out)
        print("step %d: candidate %.2f, best %.2f (%d of %d up)" %
              (step, s, score(best_res), sum(o for o, _ in best_res), len(best_res)), flush=True)
    write_table(best, args.out)
    print("best written to %s" % args.out)


if __name__ == "__main__":
    sys.exit(main())
