#!/usr/bin/env python3
"""The lab with the scenes the gait search and the get-up work need.

Runs scripts/simlab.py's command line with three additions:
  --player-args "STRING"  words added to every player's command line
                          (e.g. "--param stride=0.06 --param lean=2")
  sprint                  player 9 walks 10 m straight toward a far ball:
                          speed over the 10 m, falls (watched 2 s past the end)
  getup-SIDE-play         SIDE = back, front, left, right: laid down during play
                          while stepping in place (odd trials) or walking
                          (even trials), then laid down again right after it
                          stood up; both stand-ups are judged
Everything else (scenarios, --json, --film, --trace...) is simlab's.
"""

import math
import os
import shlex
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import simlab  # noqa: E402
from simlab import DOWN_Z, FRAME_DT, UP_Z, count_falls  # noqa: E402

PLAYER_ARGS = []


class _Players(simlab.Players):
    def start(self, num, team):
        cmd = [self.agent, "--port", str(self.port), "--num", str(num), "--name", team]
        if self.sync:
            cmd.append("--sync")
        cmd += PLAYER_ARGS
        log = open(os.path.join(self.logdir, "%s-%d.log" % (team, num)), "w")
        p = simlab.subprocess.Popen(cmd, cwd=simlab.ROOT, stdout=log,
                                    stderr=simlab.subprocess.STDOUT)
        self.procs.append(p)
        return p


def sc_sprint(lab, trial, args):
    """10 m straight toward a ball 11.5 m ahead (the stride slows only within
    0.8 m of the ball): time from the start of play until the torso has
    covered 10 m, falls until 2 s after that."""
    simlab.fresh_player(lab, 9, args.team)
    sx, sy = -11.0, 0.0
    simlab.place_standing(lab, 9, sx, sy, 0)
    lab.mon.send("(playMode PlayOn)")
    simlab.ball_to(lab, sx + 11.5, sy)
    t0 = lab.mon.frames
    lab.mon.history, lab.mon.film = [], []
    lab.mon.recording = True
    reached, down, far, after = None, 0, 0.0, None
    limit = int(args.seconds / FRAME_DT)
    while lab.mon.frames - t0 < limit:
        s = lab.mon.wait_frames(1)
        r = lab.robot(s, "L", 9)
        far = max(far, r[0] - sx)
        if reached is None and r[0] - sx >= 10.0:
            reached = (s.frame - t0) * FRAME_DT
            after = s.frame
        if after is not None and s.frame - after >= 50:
            break
        down = down + 1 if r[2] < DOWN_Z else 0
        if down > 50:
            break
    lab.mon.recording = False
    h = lab.mon.history
    zs = [x.robots[("L", 9)][2] for x in h]
    falls = count_falls(zs)
    last = h[-1].robots[("L", 9)] if h else (sx, sy)
    return {"ok": falls == 0 and reached is not None, "falls": falls,
            "time": None if reached is None else round(reached, 2),
            "speed": round(10.0 / reached, 3) if reached else round(far / (limit * FRAME_DT), 3),
            "progress": round(far, 2), "drift": round(abs(last[1] - sy), 2),
            "track": [(x.robots[("L", 9)][0], x.robots[("L", 9)][1]) for x in h]}


def _judge_getup(lab, num, args, t0):
    """Seconds from t0 (a frame) until the torso has stayed up for 1 s, or
    None within args.seconds; records the trace."""
    limit = int(args.seconds / FRAME_DT)
    up_since = None
    while lab.mon.frames - t0 < limit + 25:
        s = lab.mon.wait_frames(1)
        r = lab.robot(s, "L", num)
        up = r[2] > UP_Z and r[4] > 0.8
        if up:
            if up_since is None:
                up_since = s.frame
            if s.frame - up_since >= 25:
                return (up_since - t0) * FRAME_DT
        else:
            up_since = None
            if s.frame - t0 >= limit:
                return None
    return None


def _lay_and_time(lab, num, side, args, label):
    r = lab.robot(lab.mon.latest, "L", num)
    simlab.lay(lab, "L", num, r[0], r[1], side)
    s = lab.mon.wait_for(lambda s: lab.robot(s, "L", num)[2] < DOWN_Z, 50)
    if s is None:
        # never seen lying: the trial fails, it does not pass by default
        return None, "never seen lying"
    t0 = s.frame
    start = len(lab.mon.history)
    result = _judge_getup(lab, num, args, t0)
    if args.trace:
        print("  %s:" % label, file=sys.stderr)
        for h in lab.mon.history[start::6]:
            q = h.robots[("L", num)]
            print("  t=%5.2f z=%.2f up=%+.2f fwd=%+.2f right=%+.2f" %
                  ((h.frame - t0) * FRAME_DT, q[2], q[4], q[5], q[6]), file=sys.stderr)
    return result, None


def sc_getup_play(side):
    def run(lab, trial, args):
        walking = trial % 2 == 1
        num = 9 if walking else 10
        simlab.fresh_player(lab, num, args.team)
        if walking:
            # walking toward a far ball, laid down 3 s into the walk
            simlab.place_standing(lab, num, -9, 0, 0)
            lab.mon.send("(playMode PlayOn)")
            simlab.ball_to(lab, 5, 0)
            lab.mon.wait_frames(int(3.0 / FRAME_DT) + (trial % 4) * 3)
        else:
            # player 10 facing the opponent side steps in place during play
            simlab.place_standing(lab, num, -3, 0, 0)
            lab.mon.send("(playMode PlayOn)")
            simlab.ball_to(lab, 2, 0)
            lab.mon.wait_frames(int(2.0 / FRAME_DT) + (trial % 4) * 3)
        lab.mon.history, lab.mon.film = [], []
        lab.mon.recording = True
        first, why = _lay_and_time(lab, num, side, args, "in play")
        second = None
        if first is not None:
            # right after the stand-up: down again at once
            lab.mon.wait_frames(5)
            second, why = _lay_and_time(lab, num, side, args, "after a stand-up")
        lab.mon.recording = False
        out = {"ok": first is not None and second is not None and
               first <= args.seconds and second <= args.seconds,
               "time": None if first is None else round(first, 2),
               "time_again": None if second is None else round(second, 2),
               "walking": walking}
        if why:
            out["failed"] = why
        return out
    return run


def main():
    argv = sys.argv[1:]
    if "--player-args" in argv:
        i = argv.index("--player-args")
        if i + 1 >= len(argv):
            print("tune_lab: --player-args needs a value", file=sys.stderr)
            return 2
        PLAYER_ARGS[:] = shlex.split(argv[i + 1])
        del argv[i:i + 2]
    simlab.Players = _Players
    simlab.SCENARIOS["sprint"] = (sc_sprint, 40, True)
    for side in ("back", "front", "left", "right"):
        simlab.SCENARIOS["getup-%s-play" % side] = (sc_getup_play(side), 6, True)
    sys.argv = [sys.argv[0]] + argv
    return simlab.main()


if __name__ == "__main__":
    sys.exit(main())
