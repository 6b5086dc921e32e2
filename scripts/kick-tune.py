#!/usr/bin/env python3
"""Hill climb over the kick's phase numbers on the real server.

Needs a tuning build of the player (the kick reads ORVANE_KICK_PARAMS):
    cmake -S . -B build-tune -DCMAKE_CXX_FLAGS=-DORVANE_KICK_TUNING
    cmake --build build-tune --target agent -j2
Each candidate is judged by `scripts/simlab.sh kick` trials; every evaluation
is appended to the log as one JSON line.

    scripts/kick-tune.py --log tune.jsonl --iters 40 --trials 4 [--start 'a.k3=1,...']

--cmaes searches the wider table CMAES_SPACE with CMA-ES instead (optuna's
CmaEsSampler, the study kept in SQLite so that a stopped search goes on where
it stopped when started again with the same --study and --name; it needs
python3-optuna and python3-cmaes, which Debian's python3 has):

    /usr/bin/python3 scripts/kick-tune.py --cmaes --study tune/k.db --name k1 \
        --log tune/k1.jsonl --iters 100 --trials 4 [--agent PATH] [--seed 1] [--long]

--long searches the long kick's plan (the player runs with kick_long 1) over
LONG_SPACE instead.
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

# The CMA-ES table: name: (start, low, high). Wider than SPACE: the
# supporting leg's rolls, knee and ankle, the hip yaw-pitch, the arms'
# shoulder pitch ("a1" the arm on the kicking side, "b1" the other), the
# phases' lengths and the backswing. The start is the built-in plan.
CMAES_SPACE = {
    "lean.n": (14, 8, 18),
    "windup.n": (7, 3, 14),
    "windup.k3": (-0.25, -7, 2),
    "windup.k4": (-3.5, -7, 0),
    "windup.s3": (0.75, -2, 3),
    "windup.s5": (-0.3, -2, 1.5),
    "windup.s2": (0, -1.5, 1.5),
    "windup.s6": (0, -1.5, 1.5),
    "windup.a1": (0, -8, 8),
    "pause.n": (5, 0, 10),
    "ankle.k5": (0.6, -3, 3),
    "aim.n": (8, 1, 12),
    "strike.n": (5, 2, 9),
    "strike.k1": (0, -4, 4),
    "strike.k2": (0, -3, 3),
    "strike.k3": (8, 3, 8),
    "strike.k4": (5, -3, 8),
    "strike.k5": (-3, -7, 5),
    "strike.s2": (0, -3, 3),
    "strike.s3": (-3, -7, 3),
    "strike.s4": (0, -4, 4),
    "strike.s5": (0, -4, 4),
    "strike.s6": (0, -3, 3),
    "strike.a1": (0, -8, 8),
    "strike.b1": (0, -8, 8),
    "brake.n": (5, 1, 10),
    "brake.k3": (-3, -7, 4),
    "brake.k5": (-3, -7, 4),
    "brake.s3": (2, -2, 6),
    "brake.s5": (0.8, -2, 3),
}

# The long kick's table (--long: the player runs with kick_long 1): its
# backswing, the swing's two steps (the thigh alone, then the shank), the
# body carried forward by the supporting leg, the arms and the brake. The
# start is the built-in long plan.
LONG_SPACE = {
    "windup.n": (6, 4, 16),
    "windup.k3": (-5.12, -7, 0),
    "windup.k4": (-2.96, -7, 0),
    "windup.k5": (-0.52, -3, 3),
    "windup.s3": (1.92, -1, 3),
    "windup.s5": (-0.57, -2, 1.5),
    "pause.n": (3, 0, 8),
    "swing.n": (1, 0, 6),
    "swing.k4": (0, -4, 4),
    "swing.s3": (-3.35, -6, 2),
    "swing.s5": (0, -2, 3),
    "strike.n": (4, 2, 8),
    "strike.k4": (6.76, 0, 8),
    "strike.k5": (-4.7, -7, 5),
    "strike.s3": (-5.57, -7, 2),
    "strike.s4": (0.06, -4, 4),
    "strike.s5": (0.76, -2, 4),
    "strike.a1": (0, -8, 8),
    "strike.b1": (0, -8, 8),
    "brake.n": (5, 1, 10),
    "brake.k3": (-4.56, -7, 4),
    "brake.s3": (4.74, -2, 6),
    "brake.s5": (0.8, -2, 3),
}
PLAYER_ARGS = []


def text(p, space=SPACE):
    """The candidate's changes to the built-in plan (a number at its default
    is left out, so a joint the plan does not command stays uncommanded)."""
    return ",".join("%s=%g" % (k, v) for k, v in sorted(p.items())
                    if k not in space or v != space[k][0])


AGENT = os.path.join(ROOT, "build-tune", "agent")


def evaluate(p, trials, seconds, side="left", space=SPACE, score=None):
    """Runs `simlab.sh kick` with the candidate in ORVANE_KICK_PARAMS."""
    env = dict(os.environ, ORVANE_AGENT=AGENT, ORVANE_KICK_PARAMS=text(p, space))
    cmd = [os.path.join(ROOT, "scripts", "simlab.sh"), "kick", "-n", str(trials), "-t",
           str(seconds), "--side", side, "--json"]
    if PLAYER_ARGS:
        cmd.append("--player-args=" + " ".join(PLAYER_ARGS))
    r = subprocess.run(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        rows = json.loads(r.stdout)["trials"]["kick"]
    except (ValueError, KeyError, TypeError):
        return None, []
    if not rows:
        return None, []
    if score:
        return score(rows), rows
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


def median(xs):
    xs = sorted(xs)
    n = len(xs)
    return xs[n // 2] if n % 2 else (xs[n // 2 - 1] + xs[n // 2]) / 2


def cmaes_score(rows):
    """The ball's progress toward the aim (a kick off by more than 15 degrees
    counting three quarters), half the median and half the mean of the
    better half: about one kick in three misses for reasons of the approach
    (docs/physics.md), and over a handful of trials the median alone is
    mostly that luck. Less 1.5 for each trial with a fall: a kick that falls
    once in a handful never pays."""
    gains, falls = [], 0
    for t in rows:
        if t.get("falls", 0) > 0:
            falls += 1
            gains.append(0.0)
        elif t.get("direction_error") is None:
            gains.append(0.0)
        else:
            g = t.get("travel", t["distance"]) * math.cos(math.radians(t["direction_error"]))
            gains.append(g * (0.75 if t["direction_error"] > 15 else 1.0))
    top = sorted(gains)[len(gains) // 2:]
    return 0.5 * median(gains) + 0.5 * sum(top) / len(top) - 1.5 * falls


def run_cmaes(args):
    import optuna  # only the search needs it
    optuna.logging.set_verbosity(optuna.logging.WARNING)
    space = dict(LONG_SPACE if args.long else CMAES_SPACE)
    keys = args.keys.split(",") if args.keys else sorted(space)
    # The sampler works on each number scaled to 0..1, so one step size
    # fits all of them; the start is the built-in plan (or --start).
    start = {k: v[0] for k, v in space.items()}
    for item in filter(None, args.start.split(",")):
        k, v = item.split("=")
        start[k] = float(v)

    def unit(k, v):
        lo, hi = space[k][1], space[k][2]
        return min(1.0, max(0.0, (v - lo) / (hi - lo)))

    def value(k, u):
        lo, hi = space[k][1], space[k][2]
        v = lo + u * (hi - lo)
        return int(round(v)) if k.endswith(".n") else round(v, 2)

    x0 = {k: unit(k, start[k]) for k in keys}
    sampler = optuna.samplers.CmaEsSampler(x0=x0, sigma0=args.sigma, seed=args.seed,
                                           n_startup_trials=0)
    study = optuna.create_study(study_name=args.name, storage="sqlite:///" + args.study,
                                direction="maximize", sampler=sampler, load_if_exists=True)
    if not study.trials:
        study.enqueue_trial(x0)  # the start itself first, scored like the rest
    log = open(args.log, "a")

    def objective(trial):
        p = dict(start)
        for k in keys:
            p[k] = value(k, trial.suggest_float(k, 0.0, 1.0))
        s, rows = evaluate(p, args.trials, args.seconds, args.side, space, cmaes_score)
        if s is None:
            # a trial that could not be set up must not read as a result
            raise RuntimeError("the lab gave no kick trials for " + text(p, space))
        trial.set_user_attr("params", text(p, space))
        log.write(json.dumps({"n": trial.number, "params": text(p, space), "score": s,
                              "trials": rows}) + "\n")
        log.flush()
        print("%3d %.2f %s | %s" % (trial.number, s,
                                    " ".join("%.2f/%d" % (t["travel"], t["falls"]) for t in rows),
                                    text(p, space)), flush=True)
        return s

    done = len([t for t in study.trials if t.state.is_finished()])
    study.optimize(objective, n_trials=max(0, args.iters - done), catch=(RuntimeError,))
    best = study.best_trial
    print("best %.2f (trial %d) %s" % (best.value, best.number, best.user_attrs.get("params")))


def main():
    global AGENT
    ap = argparse.ArgumentParser()
    ap.add_argument("--log", required=True)
    ap.add_argument("--iters", type=int, default=40)
    ap.add_argument("--trials", type=int, default=4)
    ap.add_argument("--seconds", type=float, default=6)
    ap.add_argument("--start", default="")
    ap.add_argument("--keys", default="", help="comma-separated subset of the numbers to vary")
    ap.add_argument("--scale", type=float, default=1.0)
    ap.add_argument("--side", choices=("left", "right"), default="left")
    ap.add_argument("--agent", default=AGENT, help="the tuning build (a copy set aside)")
    ap.add_argument("--cmaes", action="store_true", help="CMA-ES over CMAES_SPACE")
    ap.add_argument("--study", default="tune/kick-cmaes.db", help="--cmaes: SQLite file")
    ap.add_argument("--name", default="kick", help="--cmaes: the study's name")
    ap.add_argument("--sigma", type=float, default=0.15, help="--cmaes: first step, 0..1 scale")
    ap.add_argument("--seed", type=int, default=1, help="--cmaes: the sampler's seed")
    ap.add_argument("--long", action="store_true",
                    help="--cmaes: the long kick (kick_long 1) over LONG_SPACE")
    args = ap.parse_args()
    AGENT = os.path.abspath(args.agent)
    if args.long:
        if not args.cmaes:
            ap.error("--long goes with --cmaes")
        PLAYER_ARGS.extend(["--param", "kick_long=1"])
    if args.cmaes:
        run_cmaes(args)
        return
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
