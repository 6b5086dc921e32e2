#!/usr/bin/env python3
"""Gait search on the real server: CMA-ES (optuna) over the gait's numbers.

  tune.py create  [--study NAME] [--storage URL] [--sigma S] [--seed N] [--only NAMES]
  tune.py work    [--study NAME] [--storage URL] [--trials N] [--sprints K]
  tune.py best    [--study NAME] [--storage URL]
  tune.py trial   [--sprints K] [--param NAME=VALUE ...]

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
}

# The player's own defaults (skills/GaitParams.h) of the searched numbers.
DEFAULTS = {"stride_top": 0.1, "angle_stride": 1.1, "lift": 0.017, "stride": 0.05,
            "leg_cycle": 22.0, "hip_shift": 0.5, "hip_height": 0.0,
            "hip_forward": 0.0, "lean": 0.0, "joint_gain": 0.5,
            "balance_ref": 0.0, "balance_ankle": 0.0, "balance_ankle_rate": 0.0,
            "balance_hip": 0.0, "balance_shift": 0.0}

DEFAULT_STORAGE = "sqlite:///" + os.path.join(ROOT, "tune", "gait.db")


def searched(study_space):
    """The names a study searches: all of SPACE, or the ones it was created
    with (--only)."""
    return [k for k in SPACE if study_space is None or k in study_space]


def value_of(name, u):
    default, half, low = SPACE[name]
    v = default + u * half
    return v if low is None else max(low, v)


def player_args(params):
    return " ".join("--param %s=%.6g" % (k, v) for k, v in sorted(params.items()))


def lab_command(scenarios, trials, pargs):
    """The lab's command line for one set of scenarios: it starts its own
    server on free ports, so that workers run side by side."""
    return [os.path.join(ROOT, "scripts", "simlab.sh")] + scenarios + [
        "-n", str(trials), "--json", "--player-args", pargs]


def run_lab(scenarios, trials, pargs):
    cmd = lab_command(scenarios, trials, pargs)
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


def trial_figures(params, sprints):
    """One trial: the sprint first; only a sprint without a fall earns the
    checks (walk to the ball, turn, side step), which cost time."""
    pargs = player_args(params)
    figures = run_lab(["sprint"], sprints, pargs)
    if all(t.get("falls", 0) == 0 and t.get("ok") for t in figures["trials"]["sprint"]):
        more = run_lab(["walk", "turn", "sidestep"], 1, pargs)
        figures["trials"].update(more["trials"])
        figures["summaries"] += more["summaries"]
    else:
        # the checks were not run: count them as missed
        figures["trials"].update({k: [{"ok": False}] for k in ("walk", "turn", "sidestep")})
    return figures


def need_optuna():
    try:
        import optuna  # noqa: F401
        import cmaes  # noqa: F401
    except ImportError:
        sys.exit("tune.py: python3-optuna and python3-cmaes are needed (scripts/tune.sh "
                 "installs them as root)")


def sampler(args, names):
    import optuna
    x0 = {"u_" + k: 0.0 for k in names}
    return optuna.samplers.CmaEsSampler(x0=x0, sigma0=args.sigma, seed=args.seed,
                                        n_startup_trials=1)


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
    study = optuna.create_study(study_name=args.study, storage=args.storage,
                                direction="maximize", sampler=sampler(args, names))
    study.set_user_attr("space", {k: list(SPACE[k]) for k in names})
    # the player's current defaults first, as the yardstick
    study.enqueue_trial({"u_" + k: max(-1.0, min(1.0, (DEFAULTS[k] - SPACE[k][0]) / SPACE[k][1]))
                         for k in names})
    print("study %s created in %s; start workers with: scripts/tune.sh work --study %s%s"
          % (args.study, args.storage, args.study,
             "" if args.storage == DEFAULT_STORAGE else " --storage " + args.storage))


def cmd_work(args):
    need_optuna()
    import optuna
    optuna.logging.set_verbosity(optuna.logging.WARNING)
    names = searched(optuna.load_study(study_name=args.study, storage=args.storage)
                     .user_attrs.get("space"))
    study = optuna.load_study(study_name=args.study, storage=args.storage,
                              sampler=sampler(args, names))

    def objective(trial):
        params = {k: value_of(k, trial.suggest_float("u_" + k, -1.0, 1.0)) for k in names}
        t = time.time()
        figures = trial_figures(params, args.sprints)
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
    figures = trial_figures(params, args.sprints)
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
        p.add_argument("--only", metavar="NAMES",
                       help="create: search only these numbers (comma separated); the others "
                            "stay at the player's defaults")
        p.add_argument("--trials", type=int, default=40, help="work: trials for this worker")
        p.add_argument("--sprints", type=int, default=1, help="sprint trials per trial")
        p.add_argument("--top", type=int, default=5, help="best: how many trials to show")
        p.add_argument("--param", action="append", metavar="NAME=VALUE",
                       help="trial: one gait number (repeatable)")
    args = ap.parse_args()
    return {"create": cmd_create, "work": cmd_work, "best": cmd_best,
            "trial": cmd_trial}[args.cmd](args)


if __name__ == "__main__":
    sys.exit(main())
