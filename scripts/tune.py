#!/usr/bin/env python3
"""Gait search on the real server: CMA-ES (optuna) over the gait's numbers.

  tune.py create  [--study NAME] [--storage URL] [--sigma S] [--seed N] [--only NAMES]
                  [--from-defaults] [--start NAME=VALUE,...]
  tune.py work    [--study NAME] [--storage URL] [--trials N] [--sprints K] [--checks LIST]
                  [--popsize P]
  tune.py best    [--study NAME] [--storage URL]
  tune.py trial   [--sprints K] [--checks LIST] [--param NAME=VALUE ...]

`create` makes the study (once, before any worker starts) and queues the
current defaults as its first trial. `work` runs trials until N are done by
this worker; several workers may share one study (one storage URL), on one
machine or many. Each trial is one lab command: the parameters go in as
player options, the figures come out as JSON, and the lab starts its own
server on its own free ports. `best` prints the best trial's figures and its
parameters as player options. `trial` runs one trial without a study.

The storage is an SQLite file by default (tune/gait.db in the repository);
workers on other machines share a PostgreSQL study with
--storage postgresql://USER:PASSWORD@HOST/DB.
"""

import argparse
import json
import math
import os
import shlex
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# name: (centre, half-width of the search around it, lowest sane value).
# The search works on u in [-1, 1] for each, value = centre + u * half-width,
# so that one step size suits numbers of very different scales. The centres
# are where the search starts: the player's defaults, except for the longer
# strides and the higher lift that a first scan found faster (and shakier).
SPACE = {
    "stride_top":   (0.35, 0.35, 0.0),
    "angle_stride": (1.4, 0.3, 0.5),
    "lift":         (0.02, 0.008, 0.004),
    "stride":       (0.05, 0.01, 0.01),
    "leg_cycle":    (20.943951023931955, 3.0, 12.0),
    "hip_shift":    (0.5, 0.3, 0.0),
    "hip_height":   (0.0, 0.015, None),
    "hip_forward":  (0.0, 0.015, None),
    "lean":         (0.0, 6.0, None),
    "joint_gain":   (0.5, 0.2, 0.2),
    # balance feedback from the torso's pitch (world/Tilt.h); off at the centre
    "balance_ref":        (9.0, 4.0, None),
    "balance_ankle":      (0.0, 1.0, None),
    "balance_ankle_rate": (0.0, 0.03, None),
    "balance_hip":        (0.0, 1.0, None),
    "balance_shift":      (0.0, 0.003, None),
    # the lateral sway, the lift's profile and the far walk's lift and leg
    # cycle; off (or the default) at the centre except far_cycle, whose
    # centre is a little above leg_cycle (at leg_cycle it changes nothing)
    "sway":           (0.0, 4.0, None),
    "sway_phase":     (0.0, 90.0, None),
    "lift_shape":     (0.0, 0.5, 0.0),
    "land_soft":      (0.0, 0.5, 0.0),
    "lift_top":       (1.4, 0.4, 1.0),
    "far_cycle":      (23.5, 2.0, 12.0),
    "far_cycle_ramp": (0.05, 0.04, 0.005),
    "far_cycle_drop": (0.5, 0.4, 0.01),
}

# Highest sane values, where there is one (the lift's blends are shares).
HIGH = {"lift_shape": 1.0, "land_soft": 1.0}

# The player's own defaults (skills/GaitParams.h) of the searched numbers.
DEFAULTS = {"stride_top": 0.1, "angle_stride": 1.1, "lift": 0.017, "stride": 0.05,
            "leg_cycle": 22.0, "hip_shift": 0.5, "hip_height": 0.0,
            "hip_forward": 0.0, "lean": 0.0, "joint_gain": 0.5,
            "balance_ref": 0.0, "balance_ankle": 0.0, "balance_ankle_rate": 0.0,
            "balance_hip": 0.0, "balance_shift": 0.0,
            "sway": 0.0, "sway_phase": 0.0, "lift_shape": 0.0, "land_soft": 0.0,
            "lift_top": 1.4, "far_cycle_ramp": 0.05, "far_cycle_drop": 0.5,
            # far_cycle is off (0) by default; at leg_cycle it is the same gait
            "far_cycle": 22.0}

# What a trial checks once its sprints held: a walk up to a ball (its last
# steps are the kick's approach), a turn and a side step, one trial each.
# "kick:6" adds a standing kick of 6 s (the walk in and the kick).
DEFAULT_CHECKS = "walk,turn,sidestep"

DEFAULT_STORAGE = "sqlite:///" + os.path.join(ROOT, "tune", "gait.db")


def searched(study_space):
    """The names a study searches: all of SPACE, or the ones it was created
    with (--only)."""
    return [k for k in SPACE if study_space is None or k in study_space]


def value_of(name, u):
    default, half, low = SPACE[name]
    v = default + u * half
    v = v if low is None else max(low, v)
    return min(HIGH[name], v) if name in HIGH else v


def player_args(params):
    return " ".join("--param %s=%.6g" % (k, v) for k, v in sorted(params.items()))


def lab_command(scenarios, trials, pargs, seconds=None):
    """The lab's command line for one set of scenarios: it starts its own
    server on free ports, so that workers run side by side."""
    return [os.path.join(ROOT, "scripts", "simlab.sh")] + scenarios + [
        "-n", str(trials), "--sync", "--json", "--player-args", pargs] + (
        ["-t", "%g" % seconds] if seconds else [])


def parse_checks(text):
    """"walk,turn,kick:6" -> [(seconds or None, [scenarios])], one lab
    command per length (the lab takes one -t per command)."""
    groups = {}
    for item in (text or "").split(","):
        item = item.strip()
        if not item:
            continue
        name, _, secs = item.partition(":")
        if name == "sprint" or name not in CHECKABLE:
            raise ValueError("not a check: %s (known: %s)" % (name, " ".join(CHECKABLE)))
        seconds = float(secs) if secs else None
        if seconds is not None and not (math.isfinite(seconds) and seconds > 0):
            raise ValueError("not a length in seconds: %s" % item)
        groups.setdefault(seconds, []).append(name)
    return sorted(groups.items(), key=lambda g: (g[0] is not None, g[0] or 0))


# The lab's one-robot scenarios a trial can check after its sprints.
CHECKABLE = ("walk", "turn", "sidestep", "kick", "chase")


def run_lab(scenarios, trials, pargs, seconds=None):
    cmd = lab_command(scenarios, trials, pargs, seconds)
    r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if r.returncode not in (0, 1):
        raise RuntimeError("lab failed (%d): %s" % (r.returncode, r.stderr.strip()[-400:]))
    return json.loads(r.stdout)


def score(figures):
    """Speed over the sprint, less a heavy price for every fall anywhere and a
    smaller one for a turn, side step or walk to the ball that missed its
    goal: a faster walk must not buy falls."""
    sprint = figures["trials"]["sprint"]
    # a sprint that never covered its 10 m counts what it covered in 40 s
    speed = sum(t["speed"] if t.get("speed") else (t.get("covered") or 0) / 40.0
                for t in sprint) / len(sprint)
    falls = sum(t.get("falls", 0) or 0 for ts in figures["trials"].values() for t in ts)
    missed = sum(1 for name, ts in figures["trials"].items() if name != "sprint"
                 for t in ts if not t.get("ok"))
    return speed - 0.5 * falls - 0.2 * missed, speed, falls, missed


def trial_figures(params, sprints, checks=DEFAULT_CHECKS):
    """One trial: the sprint first; only a sprint without a fall earns the
    checks (by default the walk to the ball, a turn and a side step), which
    cost time."""
    pargs = player_args(params)
    groups = parse_checks(checks)
    figures = run_lab(["sprint"], sprints, pargs)
    if all(t.get("falls", 0) == 0 and t.get("ok") for t in figures["trials"]["sprint"]):
        for seconds, names in groups:
            more = run_lab(names, 1, pargs, seconds)
            figures["trials"].update(more["trials"])
            figures["summaries"] += more["summaries"]
    else:
        # the checks were not run: count them as missed
        figures["trials"].update({k: [{"ok": False}] for _, names in groups for k in names})
    return figures


def need_optuna():
    try:
        import optuna  # noqa: F401
        import cmaes  # noqa: F401
    except ImportError:
        sys.exit("tune.py: python3-optuna and python3-cmaes are needed (scripts/tune.sh "
                 "installs them as root)")


def u_of(name, value):
    default, half, _ = SPACE[name]
    return max(-1.0, min(1.0, (value - default) / half))


def start_point(names, from_defaults, start):
    """Where the search starts, in u: the centres, or with from_defaults the
    player's defaults; start ("NAME=VALUE,...") overrides either."""
    x0 = {k: (u_of(k, DEFAULTS[k]) if from_defaults else 0.0) for k in names}
    for item in (start or "").split(","):
        if not item.strip():
            continue
        name, _, text = item.strip().partition("=")
        if name not in names:
            raise ValueError("--start: %s is not searched by this study" % name)
        x0[name] = u_of(name, float(text))
    return x0


def sampler(args, names, x0=None):
    import optuna
    x0 = {"u_" + k: (x0 or {}).get(k, 0.0) for k in names}
    return optuna.samplers.CmaEsSampler(x0=x0, sigma0=args.sigma, seed=args.seed,
                                        n_startup_trials=1, popsize=args.popsize)


def cmd_create(args):
    need_optuna()
    import optuna
    if args.storage.startswith("sqlite:///"):
        os.makedirs(os.path.dirname(args.storage[len("sqlite:///"):]) or ".", exist_ok=True)
    names = list(SPACE)
    if args.only:
        names = [k.strip() for k in args.only.split(",") if k.strip()]
        unknown = [k for k in names if k not in SPACE]
        if unknown:
            sys.exit("tune.py: unknown parameter %s (known: %s)" % (", ".join(unknown), " ".join(SPACE)))
    try:
        x0 = start_point(names, args.from_defaults, args.start)
    except ValueError as e:
        sys.exit("tune.py: %s" % e)
    study = optuna.create_study(study_name=args.study, storage=args.storage,
                                direction="maximize", sampler=sampler(args, names, x0))
    study.set_user_attr("space", {k: list(SPACE[k]) for k in names})
    study.set_user_attr("x0", x0)
    # the player's current defaults first, as the yardstick
    study.enqueue_trial({"u_" + k: u_of(k, DEFAULTS[k]) for k in names})
    print("study %s created in %s; start workers with: scripts/tune.sh work --study %s%s"
          % (args.study, args.storage, args.study,
             "" if args.storage == DEFAULT_STORAGE else " --storage " + args.storage))


def cmd_work(args):
    need_optuna()
    import optuna
    optuna.logging.set_verbosity(optuna.logging.WARNING)
    attrs = optuna.load_study(study_name=args.study, storage=args.storage).user_attrs
    names = searched(attrs.get("space"))
    study = optuna.load_study(study_name=args.study, storage=args.storage,
                              sampler=sampler(args, names, attrs.get("x0")))
    try:
        parse_checks(args.checks)  # a bad list fails here, not in every trial
    except ValueError as e:
        sys.exit("tune.py: %s" % e)

    def objective(trial):
        params = {k: value_of(k, trial.suggest_float("u_" + k, -1.0, 1.0)) for k in names}
        t = time.time()
        figures = trial_figures(params, args.sprints, args.checks)
        s, speed, falls, missed = score(figures)
        trial.set_user_attr("params", params)
        trial.set_user_attr("speed", speed)
        trial.set_user_attr("falls", falls)
        trial.set_user_attr("missed", missed)
        trial.set_user_attr("figures", figures["trials"])
        print("trial %d: score %.3f speed %.3f falls %d missed %d (%.0f s)  %s" %
              (trial.number, s, speed, falls, missed, time.time() - t, player_args(params)),
              flush=True)
        return s

    study.optimize(objective, n_trials=args.trials, catch=(RuntimeError, ValueError, KeyError))


def cmd_best(args):
    need_optuna()
    import optuna
    study = optuna.load_study(study_name=args.study, storage=args.storage)
    done = [t for t in study.trials if t.value is not None]
    if not done:
        sys.exit("tune.py: no finished trial in %s yet" % args.study)
    for t in sorted(done, key=lambda t: -t.value)[:args.top]:
        print("trial %d score %.3f speed %.3f falls %s missed %s" %
              (t.number, t.value, t.user_attrs.get("speed", float("nan")),
               t.user_attrs.get("falls"), t.user_attrs.get("missed")))
        print("  " + player_args(t.user_attrs.get("params", {})))


def cmd_trial(args):
    params = {}
    for a in args.param or []:
        name, _, text = a.partition("=")
        if name not in SPACE:
            sys.exit("tune.py: unknown parameter %s (known: %s)" % (name, " ".join(SPACE)))
        v = float(text)
        if not math.isfinite(v):
            sys.exit("tune.py: %s is not finite" % a)
        params[name] = v
    try:
        figures = trial_figures(params, args.sprints, args.checks)
    except ValueError as e:
        sys.exit("tune.py: %s" % e)
    s, speed, falls, missed = score(figures)
    print(json.dumps({"score": s, "speed": speed, "falls": falls, "missed": missed,
                      "params": params, "trials": figures["trials"]}, indent=1))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    sub = ap.add_subparsers(dest="cmd", required=True)
    for name in ("create", "work", "best", "trial"):
        p = sub.add_parser(name)
        p.add_argument("--study", default="gait")
        p.add_argument("--storage", default=DEFAULT_STORAGE,
                       help="optuna storage URL (default: the SQLite file tune/gait.db)")
        p.add_argument("--sigma", type=float, default=0.3, help="CMA-ES step, in half-widths")
        p.add_argument("--seed", type=int)
        p.add_argument("--popsize", type=int,
                       help="work: CMA-ES generation size (default: optuna's, 4 + 3 ln(numbers)); "
                            "smaller fits more generations into few trials")
        p.add_argument("--only", metavar="NAMES",
                       help="create: search only these numbers (comma separated); the others "
                            "stay at the player's defaults")
        p.add_argument("--from-defaults", action="store_true",
                       help="create: start the search at the player's defaults, not the centres")
        p.add_argument("--start", metavar="NAME=VALUE,...",
                       help="create: start these numbers of the search here")
        p.add_argument("--trials", type=int, default=40, help="work: trials for this worker")
        p.add_argument("--sprints", type=int, default=1, help="sprint trials per trial")
        p.add_argument("--checks", default=DEFAULT_CHECKS, metavar="LIST",
                       help="work, trial: the checks after sprints that held, comma separated, "
                            "NAME or NAME:SECONDS (default %(default)s; e.g. walk,turn,kick:6)")
        p.add_argument("--top", type=int, default=5, help="best: how many trials to show")
        p.add_argument("--param", action="append", metavar="NAME=VALUE",
                       help="trial: one gait number (repeatable)")
    args = ap.parse_args()
    return {"create": cmd_create, "work": cmd_work, "best": cmd_best,
            "trial": cmd_trial}[args.cmd](args)


if __name__ == "__main__":
    sys.exit(main())
