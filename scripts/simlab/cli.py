"""The command line: runs the scenarios, prints each trial, a table of the
scenarios' figures (or JSON), and the exit status."""

import argparse
import json
import os
import re
import shlex
import shutil
import signal
import sys

from .common import FRAME_DT, ROOT, SERVER_DIR_DEFAULT, LabError, TrialError
from .judge import match_totals, summarize
from .lab import Lab
from .lineup import mixed_rule_faults, parse_types, team_types
from .match import opponent
from .pictures import filmstrip, svg
from .scenarios import SCENARIOS

HIDDEN = ("track", "ball_track", "tracks", "pools")


def lay_spot(text):
    try:
        x, y, head = (float(v) for v in text.split(","))
    except ValueError:
        raise argparse.ArgumentTypeError("expected X,Y,HEAD, e.g. -14.8,0.2,0")
    return x, y, head


def figure(v):
    return "-" if v is None else "%g" % v


def summary_row(s, keys):
    """A person's lines for one scenario: success rate, then each key figure
    as median (least-greatest)."""
    cells = ["%d/%d ok (%g %%)" % (s["ok"], s["trials"], s["ok_rate"])]
    for k in keys:
        if k == "falls" and "falls_total" in s:
            cells.append("falls %d in all" % s["falls_total"])
            continue
        m = s.get(k + "_median")
        never = " (never in %d)" % s["time_never"] if k == "time" and s.get("time_never") else ""
        if m is None or s[k + "_min"] == s[k + "_max"]:
            cells.append("%s %s%s" % (k, figure(m), never))
        else:
            cells.append("%s %g (%g-%g)%s" % (k, m, s[k + "_min"], s[k + "_max"], never))
    if s.get("errors"):
        cells.append("%d failed loudly" % s["errors"])
    return cells


MATCH_HEAD = ("half", "side", "kick-off", "score", "upright %", "falls/robot-min",
              "fall to up s (median, worst)", "down > 10 s", "moved off")


def match_rows(s):
    """A match: one row per half and one for the whole match, each team's
    figure as ours / theirs."""
    def pair(h, k, fmt=figure):
        return "%s / %s" % (fmt(h.get(k + "_ours")), fmt(h.get(k + "_theirs")))

    def up_again(h):
        return "%s, %s / %s, %s" % tuple(figure(h.get(k)) for k in (
            "recovery_median_ours", "recovery_worst_ours", "recovery_median_theirs", "recovery_worst_theirs"))
    rows = [MATCH_HEAD]
    for i, h in enumerate(s["halves"]):
        if h.get("error"):
            rows.append((str(i + 1), "", "", "FAILED", h["error"], "", "", "", ""))
            continue
        rows.append((str(i + 1), h["side"], h["kick_off"], "%d:%d" % (h["goals"], h["conceded"]),
                     pair(h, "upright"), pair(h, "falls_per_robot_min"), up_again(h), pair(h, "down_over_10"),
                     pair(h, "moved_off")))
    t = s["total"]
    rows.append(("all", "", "", "%d:%d" % (t["goals"], t["conceded"]), pair(t, "upright"),
                 pair(t, "falls_per_robot_min"), up_again(t), pair(t, "down_over_10"), pair(t, "moved_off")))
    widths = [max(len(r[c]) for r in rows if len(r[c]) < 40) for c in range(len(MATCH_HEAD))]
    lines = ["  ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip() for r in rows]
    lines.append("goal difference (ours minus theirs): %+d in all, %s per half; figures are ours / theirs"
                 % (t["goal_diff"], figure(t["goal_diff_per_half"])))
    if t.get("ball_ahead_m") is not None:
        lines.append("the ball on average %s m toward their goal, in their half %s %% of the time"
                     % (figure(t["ball_ahead_m"]), figure(t.get("ball_their_half_pct"))))
    ctx = [t.get("fall_context_" + team) for team in ("ours", "theirs")]
    if all(ctx) and (ctx[0]["falls"] or ctx[1]["falls"]):
        lines.append("falls with another robot within 0.5 m in the second before: %d of %d / %d of %d; "
                     "within 1 m of the ball: %d / %d"
                     % (ctx[0]["contact"], ctx[0]["falls"], ctx[1]["contact"], ctx[1]["falls"],
                        ctx[0]["at_ball"], ctx[1]["at_ball"]))
        if "with_mate" in ctx[0] and "with_mate" in ctx[1]:
            lines.append("of those in contact, a team mate the nearest: %d / %d"
                         % (ctx[0]["with_mate"], ctx[1]["with_mate"]))
    slow = [h["wall_per_game_s"] for h in s["halves"]
            if h.get("wall_per_game_s", 0) > 1.05 and not h.get("sync")]
    if any(h.get("sync") for h in s["halves"]):
        lines.append("synchronous server: every player answered every cycle, whatever the wall time")
    if slow:
        lines.append("the machine did not keep real time (up to %g s of wall time per game second): "
                     "the timing was not a game's, compare these figures with care" % max(slow))
    return lines


def table(summaries):
    """One row per scenario: its success rate and key figures; a match adds
    its rows per half below its own."""
    rows = [("scenario", "ok", "figures: median (least-greatest)")]
    extra = {}
    for s in summaries:
        if "halves" in s:
            cells = ["%d/%d halves" % (s["ok"], s["trials"]), "score %d:%d" % (
                s["total"]["goals"], s["total"]["conceded"])]
            extra[s["scenario"]] = match_rows(s)
        else:
            cells = summary_row(s, SCENARIOS[s["scenario"]].keys)
        rows.append((s["scenario"], cells[0], ", ".join(cells[1:])))
    w0 = max(len(r[0]) for r in rows)
    w1 = max(len(r[1]) for r in rows)
    lines = []
    for r in rows:
        lines.append("%-*s  %-*s  %s" % (w0, r[0], w1, r[1], r[2]))
        for x in extra.get(r[0], []):
            lines.append("    " + x)
    return "\n".join(lines)


def public(r):
    return {k: v for k, v in r.items() if k not in HIDDEN}


def player_args(text):
    return shlex.split(text or "")


def numbered(path, k, n, ext):
    """FILE for one picture, FILE-K.ext for picture K of several."""
    if n <= 1:
        return path
    return re.sub(r"(\.%s)?$" % ext, "-%d.%s" % (k + 1, ext), path, count=1)


def parser():
    ap = argparse.ArgumentParser(prog="simlab.sh",
                                 description="Measure the player on the real simulation server.")
    ap.add_argument("scenarios", nargs="+", help="scenario names: " + ", ".join(SCENARIOS))
    ap.add_argument("-n", "--trials", type=int, default=1, help="trials per scenario")
    ap.add_argument("-t", "--seconds", type=float, help="seconds per trial or half (default per scenario)")
    ap.add_argument("--sync", dest="sync", action="store_true", default=None,
                    help="run the server in synchronous mode (fast; default except for team and match)")
    ap.add_argument("--realtime", dest="sync", action="store_false",
                    help="run the server in real time (default for team and match)")
    ap.add_argument("--opponent", action="store_true", help="team: a second team of the same build")
    ap.add_argument("--after-goal", action="store_true",
                    help="team: a goal into our own goal first, so that our kick-off is the one "
                         "after a goal (the trial starts when it is given)")
    ap.add_argument("--halves", type=int, default=1, metavar="N",
                    help="match: halves to play, our team on the left and the right in turn (default 1)")
    ap.add_argument("--defenders", type=int, choices=range(3), default=2, metavar="N",
                    help="shoot: defenders (0-2) beside the other team's goalkeeper")
    ap.add_argument("--opponent-rev", metavar="REV",
                    help="match: the opponent is this commit (a tag such as baseline-1, a ladder "
                         "name, a hash), built aside in build/rev-HASH/; default: today's build")
    ap.add_argument("--opponent-name", metavar="NAME",
                    help="match: the opponent's team name (default Baseline with --opponent-rev)")
    ap.add_argument("--team", default="Orvane3D", help="team name of the players")
    ap.add_argument("--side", choices=("left", "right"), default="left",
                    help="the side our team plays on (the right team attacks -x); match: the "
                         "side of the first half")
    ap.add_argument("--type", type=int, choices=range(5), default=0, metavar="N",
                    help="robot type 0-4 of our player(s) (default 0, the plain model)")
    ap.add_argument("--types", metavar="LIST",
                    help="team, match: our line-up, eleven types by player number, "
                         "e.g. 0,1,1,2,2,3,3,0,0,0,0")
    ap.add_argument("--rules", choices=("mixed",),
                    help="team make-up rules of the server: mixed (at most 7 of one type, "
                         "at least 3 types, the two most used at most 9)")
    ap.add_argument("--player-args", default="", metavar="STRING",
                    help="extra arguments for each of our players (split like a shell does)")
    ap.add_argument("--lay-at", type=lay_spot, metavar="X,Y,HEAD",
                    help="getup-front: lay player --lay-num there (own frame) with the head "
                         "pointing HEAD degrees along the ground, in play, ball far away")
    ap.add_argument("--lay-num", type=int, default=1, metavar="N", help="the player --lay-at lays down (default 1)")
    ap.add_argument("--json", action="store_true", help="print JSON instead of the table")
    ap.add_argument("--keep-logs", action="store_true",
                    help="keep the players' output even when every trial met its goal")
    ap.add_argument("--min-ok", type=float, metavar="PCT",
                    help="exit with status 1 unless every scenario met its goal in at least "
                         "PCT %% of its trials (for CI)")
    ap.add_argument("--film", help="one-robot scenarios: side-view filmstrip PNG of each trial "
                    "(FILE, or FILE-N.png for trial N when there are several)")
    ap.add_argument("--film-view", choices=("side", "front"), default="side",
                    help="film: look at the robot from its side (default) or its front")
    ap.add_argument("--film-from", type=float, default=0.0, metavar="S",
                    help="film: start S seconds into the trial")
    ap.add_argument("--film-to", type=float, metavar="S", help="film: end S seconds into the trial")
    ap.add_argument("--film-step", type=int, default=2, metavar="N",
                    help="film: one panel every N monitor frames (0.04 s each; default 2)")
    ap.add_argument("--trace", action="store_true", help="getup (also getup-pair), kick, chase, keeper: print the torso's pose "
                    "over time; chase, keeper: also when each fall began to tip")
    ap.add_argument("--svg", help="team, match, shoot, walk, sprint: write a top view of the tracks to this "
                    "file (FILE-N.svg for trial or half N when there are several)")
    ap.add_argument("--agent", default=os.path.join(ROOT, "build", "agent"))
    ap.add_argument("--server", default=os.environ.get("SIMLAB_SERVER", SERVER_DIR_DEFAULT),
                    help="the simulator's folder, with bin/simsrv (env SIMLAB_SERVER)")
    return ap


def check(ap, args):
    for s in args.scenarios:
        if s not in SCENARIOS:
            ap.error("unknown scenario '%s' (known: %s)" % (s, ", ".join(SCENARIOS)))
    if not os.access(args.agent, os.X_OK):
        ap.error("no player binary at %s (build first)" % args.agent)
    if args.halves < 1 or args.trials < 1:
        ap.error("trials and halves must be 1 or more")
    try:
        args.extra = player_args(args.player_args)
    except ValueError as e:
        ap.error("--player-args: %s" % e)
    if args.types:
        try:
            args.types = parse_types(args.types)
        except ValueError as e:
            ap.error(str(e))
    if args.rules == "mixed" and ({"team", "match"} & set(args.scenarios)):
        faults = mixed_rule_faults(team_types(args))
        if faults:
            ap.error("the line-up %s breaks the mixed rules: %s (give a legal one with --types)"
                     % (",".join(map(str, team_types(args))), "; ".join(faults)))


def pictures(args, name, k, trials, lab, r):
    if args.film and lab.mon.film:
        a = int(args.film_from / FRAME_DT)
        b = int(args.film_to / FRAME_DT) if args.film_to else None
        filmstrip(numbered(args.film, k, trials, "png"), lab.mon.film[a:b:args.film_step], args.film_view)
    if args.svg and ("tracks" in r or "track" in r):
        tracks = r.get("tracks") or {"%s9" % lab.side: r["track"]}
        words = " ".join("%s=%s" % (a, b) for a, b in public(r).items() if not isinstance(b, dict))
        svg(numbered(args.svg, k, trials, "svg"), tracks, r.get("ball_track", []),
            "%s %d  %s" % (name, k + 1, words), ours=lab.side,
            names=(args.team, getattr(args, "opponent_team", ("other",))[0]))


def run_scenario(args, name, logdir):
    kind = SCENARIOS[name]
    sync = kind.sync if args.sync is None else args.sync
    run_args = argparse.Namespace(**vars(args))
    run_args.seconds = args.seconds or kind.seconds
    trials = args.halves if name == "match" else args.trials
    results = []
    lab = None
    try:
        for k in range(trials):
            side = kind.side_of(k, args)
            if lab is None or kind.lab_per_trial:
                if lab:
                    lab.close()
                lab = Lab(args, sync, logdir, side=side)
            try:
                r = kind.fn(lab, k, run_args)
            except TrialError as e:
                r = {"ok": False, "error": str(e)}
                # whatever ran is in an unknown state: start afresh
                lab.close()
                lab = None
            if r.get("error"):
                print("simlab: %s %s %d FAILED: %s" % (name, "half" if name == "match" else "trial",
                                                       k + 1, r["error"]), file=sys.stderr, flush=True)
            results.append(r)
            line = "%s %s %d: %s" % (name, "half" if name == "match" else "trial", k + 1, " ".join(
                "%s=%s" % (a, b) for a, b in public(r).items() if not isinstance(b, (list, dict))))
            print(line, file=sys.stderr if args.json else sys.stdout, flush=True)
            if lab:
                pictures(args, name, k, trials, lab, r)
    finally:
        if lab:
            lab.close()
    summary = summarize(name, results, kind.keys)
    if name == "match":
        summary["total"] = match_totals(results)
        summary["halves"] = [{k: v for k, v in public(r).items() if k != "ok"} for r in results]
    return results, summary


def main():
    ap = parser()
    args = ap.parse_args()
    check(ap, args)

    # the players' output, one folder per run (several runs may go on at once);
    # kept when a trial failed, removed when all went well
    logdir = os.path.join(ROOT, "logs", "simlab", "run-%d" % os.getpid())
    os.makedirs(logdir, exist_ok=True)
    summaries, all_results = [], {}

    def stop(signum, frame):
        raise KeyboardInterrupt
    signal.signal(signal.SIGTERM, stop)
    try:
        if "match" in args.scenarios or "shoot" in args.scenarios:
            args.opponent_team = opponent(args)
        for name in args.scenarios:
            results, summary = run_scenario(args, name, logdir)
            all_results[name] = [public(r) for r in results]
            summaries.append(summary)
    except LabError as e:
        print("simlab: %s" % e, file=sys.stderr)
        print("simlab: the players' logs are in %s" % logdir, file=sys.stderr)
        return 2
    except KeyboardInterrupt:
        return 130
    if args.keep_logs or any(s["ok"] < s["trials"] for s in summaries):
        print("simlab: the players' logs are in %s" % logdir, file=sys.stderr)
    else:
        shutil.rmtree(logdir, ignore_errors=True)
    if args.json:
        settings = {"side": args.side, "type": args.type, "types": args.types, "rules": args.rules,
                    "player_args": args.extra, "agent": args.agent}
        if "match" in args.scenarios:
            settings.update(halves=args.halves, opponent=args.opponent_team[0],
                            opponent_rev=getattr(args, "opponent_sha", None))
        print(json.dumps({"scenarios": {s["scenario"]: s for s in summaries},
                          "summaries": summaries, "trials": all_results, "settings": settings}, indent=1))
    else:
        print()
        print(table(summaries))
    if args.min_ok is not None:
        short = [s for s in summaries if s["ok_rate"] < args.min_ok]
        for s in short:
            print("simlab: %s met its goal in %d of %d trials, below %g %%" %
                  (s["scenario"], s["ok"], s["trials"], args.min_ok), file=sys.stderr)
        if short:
            return 1
    return 0
