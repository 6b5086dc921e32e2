"""The scenarios. Each takes the lab and the trial number and returns a dict
of figures; "ok" says whether the trial met its goal."""

import math
import random
import sys
import time

from .common import FRAME_DT, LabError, TrialError
from .field import LAY, TEAM_WORD, ball_to, lay, lay_heading, own_point, place, place_own, wrap180
from .judge import (count_falls, fall_starts, first_up_after_lying, is_lying, is_up, judge_getup,
                    judge_kick, judge_sprint, team_figures, top_view_tracks, vanished, TEAM_FIGURES)
from .lab import fresh_player, place_standing, start_joined, start_team, trace, track_of, zs_of
from .lineup import team_types
from .match import half_side, sc_match


def sc_stand(lab, trial, args):
    fresh_player(lab, 9)
    h = lab.record(args.seconds)
    tr = track_of(lab, h, 9)
    if any(r is None for _, r in tr):
        raise TrialError("robot %s9 went missing from the monitor stream" % lab.side)
    zs = zs_of(tr)
    falls = count_falls(zs)
    return {"falls": falls, "min_z": round(min(zs), 3), "ok": falls == 0}


def sc_getup(side):
    def run(lab, trial, args):
        if getattr(args, "lay_at", None):
            return getup_at(lab, args, side)
        # a fresh player each trial: one that could not get up would still
        # be running its stand-up motion
        fresh_player(lab, 9)
        x, y = -3.0, 0.0
        place_standing(lab, 9, x, y, 0)
        lab.mon.wait_frames(25)
        t0 = lab.mon.latest.clock
        lay(lab, 9, x, y, side)
        h = lab.record(args.seconds + 3.0, stop=judged(lab, 9, args.seconds))
        if args.trace:
            trace(lab, h, 9, t0)
        return judge_getup(track_of(lab, h, 9), args.seconds)
    return run


def getup_at(lab, args, side):
    """--lay-at X,Y,HEAD: player --lay-num laid on its front at a
    spot of our own frame, the head pointing HEAD degrees, in play with the
    ball far away (the keeper in its goal mouth, say)."""
    x, y, head = args.lay_at
    num = args.lay_num
    if side != "front":
        raise LabError("--lay-at lays a robot on its front only (the back's scene rotation is not checked)")
    fresh_player(lab, num)
    lab.mon.send("(playMode PlayOn)")
    ball_to(lab, 5.0, 0.0)
    lab.record(1.5)
    t0 = lab.mon.latest.clock
    lay_heading(lab, num, x, y, side, head)
    h = lab.record(args.seconds + 3.0, stop=judged(lab, num, args.seconds))
    if args.trace:
        trace(lab, h, num, t0)
    tr = track_of(lab, h, num)
    first = next((r for _, r in tr if r is not None and is_lying(r)), None)
    if first is None:
        raise TrialError("robot %s%d was never seen lying after being laid down" % (lab.side, num))
    res = judge_getup(tr, args.seconds)
    res["laid_head"] = round(first[7], 1) if len(first) > 7 else None
    return res


def judged(lab, num, limit):
    """Stop a get-up recording once the robot has stood its second."""
    return lambda s: judge_getup(track_of(lab, lab.mon.history, num), limit)["time"] is not None


# Robots in play, each trial one of these, so that the robot is laid down in
# the middle of what a game makes it do: (what, player, start, facing, ball)
PLAY_STATES = [
    ("walk", 9, (-6.0, 0.0), 0.0, (-2.0, 0.3)),     # walks to a ball 4 m ahead
    ("turn", 9, (-3.0, 0.0), 0.0, (-5.5, 0.8)),     # turns toward a ball behind it
    ("step", 10, (-3.0, 0.0), 0.0, (-1.2, 0.2)),    # steps in place, ball ahead
]


def play_delay(trial):
    """1 to 3 s of play before the robot is laid down, spread over trials."""
    return round(1.0 + 2.0 * ((trial * 0.618034) % 1.0), 2)


def sc_getup_play(side, again=False):
    def run(lab, trial, args):
        what, num, (x, y), deg, (bx, by) = PLAY_STATES[trial % len(PLAY_STATES)]
        delay = play_delay(trial)
        fresh_player(lab, num)
        place_standing(lab, num, x, y, deg)
        lab.mon.send("(playMode PlayOn)")
        ball_to(lab, bx, by)
        # the player takes about a second to set off: the delay counts from
        # when it moves (or 1.5 s, for stepping in place)
        start = lab.own(lab.mon.latest, num)

        def set_off(s):
            r = lab.own(s, num)
            return r is not None and (math.hypot(r[0] - start[0], r[1] - start[1]) > 0.03 or
                                      abs(wrap180(r[3] - start[3])) > 3)
        lab.record(1.5, stop=set_off)
        before = track_of(lab, lab.record(delay), num)
        r0, r1 = before[0][1], before[-1][1]
        res = {"state": what, "delay": delay}
        if r0 and r1:
            res["moved"] = round(math.hypot(r1[0] - r0[0], r1[1] - r0[1]), 2)
            res["turned"] = round(abs(wrap180(r1[3] - r0[3])), 1)
        if r1 is None:
            raise TrialError("robot %s%d is gone from the field" % (lab.side, num))
        t0 = lab.mon.latest.clock
        lay(lab, num, r1[0], r1[1], side)
        if again:
            # laid down again half a second after it is first up
            seen = {"lying": False}

            def up_again(s):
                r = lab.own(s, num)
                seen["lying"] = seen["lying"] or is_lying(r)
                return seen["lying"] and is_up(r)
            first = track_of(lab, lab.record(args.seconds + 2.0, stop=up_again, after=0.5), num)
            t_up = first_up_after_lying(first)
            lie = next((t for t, q in first if is_lying(q)), None)
            if lie is None or lie - t0 > 2.0:
                return dict(res, ok=False, time=None, error="the robot was never seen lying")
            if t_up is None:
                return dict(res, ok=False, time=None, error="the robot did not get up the first time")
            res["first_time"] = round(t_up - lie, 2)
            r = lab.own(lab.mon.latest, num)
            if r is None:
                raise TrialError("robot %s%d is gone from the field" % (lab.side, num))
            t0 = lab.mon.latest.clock
            lay(lab, num, r[0], r[1], side)
        h = lab.record(args.seconds + 3.0, stop=judged(lab, num, args.seconds))
        if args.trace:
            trace(lab, h, num, t0)
        res.update(judge_getup(track_of(lab, h, num), args.seconds))
        return res
    return run


# Two robots down side by side, as after a collision in a game: players 8 and
# 9 laid down GAP m apart across the field, 8 on its front, 9 on its front or
# back, facing as 8 does or turned round; each trial one of these:
# (gap, 8's side, 9's side, 9 turned round)
PAIR_STATES = [
    (0.45, "front", "front", False),
    (0.45, "front", "back", True),
    (0.6, "front", "front", True),
    (0.35, "front", "back", False),
]
TURNED = {"front": "(rot 90 0 180)", "back": "(rot -90 0 180)"}


def sc_getup_pair(lab, trial, args):
    gap, side8, side9, turned = PAIR_STATES[trial % len(PAIR_STATES)]
    x, y = -3.0, 0.0
    return pair_trial(lab, args, "%g m, %s/%s%s" % (gap, side8, side9, " turned" if turned else ""),
                      ((8, (x, y - gap / 2), LAY[side8]),
                       (9, (x, y + gap / 2), TURNED[side9] if turned else LAY[side9])))


# One robot on its side, as the side roll fails in a game: 8 laid on its
# left side, 9 on its front 0.4 m from it, beside it in turn in the four
# directions of the field (own frame), so that 8's roll onto its front or
# back runs into 9 in some of them; each trial one of these: (dx, dy) of 9
# from 8.
PAIR_SIDE_STATES = [(0.0, 0.4), (0.0, -0.4), (0.4, 0.0), (-0.4, 0.0)]


def sc_getup_pair_side(lab, trial, args):
    dx, dy = PAIR_SIDE_STATES[trial % len(PAIR_SIDE_STATES)]
    x, y = -3.0, 0.0
    return pair_trial(lab, args, "8 left side, 9 front at %+g %+g" % (dx, dy),
                      ((8, (x, y), LAY["left"]), (9, (x + dx, y + dy), LAY["front"])))


def pair_trial(lab, args, state, poses):
    """Players 8 and 9 started afresh, then laid down in play at the poses
    (number, spot of our own frame, scene rotation); judged as both up."""
    lab.players.stop()
    lab.mon.send("(playMode BeforeKickOff)")
    lab.mon.send("(time 0)")
    lab.mon.wait_frames(10)
    for num in (8, 9):
        lab.start_ours(num)
        lab.wait_robot(lab.side, num)
        lab.mon.wait_frames(60)
    lab.mon.wait_frames(100)
    # in play, the ball far from both, so that neither is drawn to it at once
    lab.mon.send("(playMode PlayOn)")
    ball_to(lab, 6.0, 5.0)
    lab.record(1.0)
    for num, spot, rot in poses:
        fx, fy = own_point(lab.side, spot)
        lab.mon.send("(agent (unum %d) (team %s) (pos %g %g 0.12) %s)" %
                     (num, TEAM_WORD[lab.side], fx, fy, rot))
    t0 = lab.mon.latest.clock
    # a robot up at the limit still has to stand its second
    h = lab.record(args.seconds + 1.5)
    res = {"state": state}
    times = []
    for num in (8, 9):
        if args.trace:
            print("robot %d" % num, file=sys.stderr)
            trace(lab, h, num, t0)
        j = judge_getup(track_of(lab, h, num), args.seconds)
        res["time%d" % num] = j["time"]
        times.append(j["time"])
        if j.get("error"):
            raise TrialError("robot %s%d: %s" % (lab.side, num, j["error"]))
    res["worst"] = None if None in times else max(times)
    res["ok"] = res["worst"] is not None and res["worst"] <= args.seconds
    return res


def sc_walk(lab, trial, args):
    # The attacker alone is its own closest player and walks to the ball.
    # every trial starts from a fresh player, whatever the last one left running
    fresh_player(lab, 9)
    sx, sy = -8.0, 0.0
    bx, by = sx + 5.2, sy
    tx, ty = bx - 0.2, by
    place_standing(lab, 9, sx, sy, 0)
    # before kick-off the referee keeps the ball on the centre spot
    lab.mon.send("(playMode PlayOn)")
    ball_to(lab, bx, by)
    t0 = lab.mon.latest.clock

    def arrived(s):
        r = lab.own(s, 9)
        return r is not None and math.hypot(r[0] - tx, r[1] - ty) < 0.3
    # a fall just after arriving counts too
    h = lab.record(args.seconds, stop=arrived, after=2.0)
    tr = track_of(lab, h, 9)
    rs = [(t, r) for t, r in tr if r]
    best = min(math.hypot(r[0] - tx, r[1] - ty) for _, r in rs) if rs else None
    reached = next((t - t0 for t, r in rs if math.hypot(r[0] - tx, r[1] - ty) < 0.3), None)
    falls = count_falls(zs_of(tr))
    return {"ok": falls == 0 and reached is not None, "falls": falls,
            "time": None if reached is None else round(reached, 2),
            "end_error": None if best is None else round(best, 2),
            "track": [r[:2] for _, r in rs],
            "ball_track": [lab.own_ball(s)[:2] for s in h if s.ball]}


def sc_turn(lab, trial, args):
    # Player 10 turns to face the opponent side and otherwise steps in place.
    fresh_player(lab, 10)
    place_standing(lab, 10, -3, 0, 180)
    lab.mon.send("(playMode PlayOn)")
    ball_to(lab, 2, 0)
    t0 = lab.mon.latest.clock

    def faces(s):
        r = lab.own(s, 10)
        return r is not None and abs(r[3]) < 15
    h = lab.record(args.seconds, stop=faces, after=2.0)  # a turn that ends in a fall counts
    tr = track_of(lab, h, 10)
    done = next((t - t0 for t, r in tr if r and abs(r[3]) < 15), None)
    falls = count_falls(zs_of(tr))
    return {"ok": falls == 0 and done is not None, "falls": falls,
            "time": None if done is None else round(done, 2)}


def sc_sidestep(lab, trial, args):
    # The goalkeeper keeps to its line by side steps, toward the ball's side.
    fresh_player(lab, 1)
    y0 = -1.0 if trial % 2 == 0 else 1.0
    # the goalkeeper keeps to its line even before kick-off: no time to settle
    place_standing(lab, 1, -14.5, y0, 0, settle=8)
    lab.mon.send("(playMode PlayOn)")
    ball_to(lab, -6, 0)
    y0 = lab.own(lab.mon.latest, 1)[1]
    tr = track_of(lab, lab.record(args.seconds), 1)
    last = tr[-1][1]
    if last is None:
        raise TrialError("the goalkeeper is gone from the field")
    moved = last[1] - y0
    toward = -moved if y0 > 0 else moved
    drift = abs(last[0] + 14.5)
    falls = count_falls(zs_of(tr))
    return {"ok": falls == 0 and toward > 0.8, "falls": falls, "sideways": round(toward, 2),
            "forward_drift": round(drift, 2)}


def sc_sprint(lab, trial, args):
    # The attacker alone walks straight at a ball far ahead: its speed over 10 m.
    fresh_player(lab, 9)
    place_standing(lab, 9, -10.0, 0.0, 0)
    lab.mon.send("(playMode PlayOn)")
    # far enough beyond the 10 m that the approach to the ball does not slow it
    ball_to(lab, 3.0, 0.0)
    x0 = lab.own(lab.mon.latest, 9)[0]

    def covered(s):
        r = lab.own(s, 9)
        return r is not None and r[0] - x0 >= 10.0
    h = lab.record(args.seconds, stop=covered, after=2.0)
    tr = track_of(lab, h, 9)
    res = judge_sprint(tr, 10.0)
    res["track"] = [r[:2] for _, r in tr if r]
    return res


def sc_kick(lab, trial, args):
    # The attacker with the ball in front of it, facing the opponent goal.
    fresh_player(lab, 9)
    # in the own half: before kick-off the referee keeps robots out of the other
    place_standing(lab, 9, -5, 0, 0)
    lab.mon.send("(playMode PlayOn)")
    start = (-4.6, 0.0)
    ball_to(lab, *start)
    lab.mon.wait_for(lambda s: s.ball and math.hypot(lab.own_ball(s)[0] - start[0],
                                                      lab.own_ball(s)[1] - start[1]) < 0.05, 25)
    t0 = lab.mon.latest.clock
    # falls over the whole trial and 2 s after it
    h = lab.record(args.seconds + 2.0)
    balls = [(s.clock, lab.own_ball(s)[:2]) for s in h if s.ball]
    tr = track_of(lab, h, 9)
    if args.trace:
        trace(lab, h, 9, t0)
    far = max((math.hypot(b[0] - start[0], b[1] - start[1]) for _, b in balls), default=0.0)
    res = judge_kick(balls, start)
    falls = count_falls(zs_of(tr))
    res.update({"ok": res["travel"] > 1.0 and falls == 0, "distance": round(far, 2), "falls": falls})
    res.update(strike_figures(h, list(lab.mon.film), (lab.side, 9), own_point(lab.side, start), t0))
    return res


def strike_figures(h, film, who, start, t0, moved=0.05, touched=0.01):
    """When the ball first moved (moved_s: `moved` m from `start`, in the
    server's frame; s from t0) and when it was first touched (touch_s: it
    left the spot where it lay as the recording began by `touched` m). In
    the frame before the touch, where it lay from the robot's lower foot, the
    one it stands on (touch_foot "l" or "r"), along the robot's heading
    (touch_fwd_cm) and to its left (touch_left_cm), and from the other foot
    (other_fwd_cm, other_left_cm), and the robot's heading in its own frame
    (touch_heading, deg). The foot it stands on does not move from
    the kick's lean to its strike, so for a kick these say where the ball lay
    as the kick began; a touch well before moved_s is a nudge."""
    res = {"moved_s": None, "touch_s": None, "touch_foot": None, "touch_fwd_cm": None,
           "touch_left_cm": None, "other_fwd_cm": None, "other_left_cm": None,
           "touch_heading": None}

    def first(ref, dist):
        return next((i for i, s in enumerate(h)
                     if s.ball and math.hypot(s.ball[0] - ref[0], s.ball[1] - ref[1]) > dist), None)
    k = first(start, moved)
    if k is None:
        return res
    res["moved_s"] = round(h[k].clock - t0, 2)
    b0 = next((s.ball for s in h if s.ball), None)
    k = first(b0, touched)
    res["touch_s"] = round(h[k].clock - t0, 2)
    # the film has one entry per frame only while the robot was in the stream
    if k == 0 or len(film) != len(h) or who not in h[k - 1].robots or not h[k - 1].ball:
        return res
    body, ball, r = film[k - 1], h[k - 1].ball, h[k - 1].robots[who]
    if "lfoot" not in body or "rfoot" not in body:
        return res
    low = "l" if body["lfoot"][2] <= body["rfoot"][2] else "r"
    a = math.radians(r[3])
    res["touch_foot"] = low
    res["touch_heading"] = round(wrap180(r[3] if who[0] == "L" else r[3] + 180.0), 1)
    for foot, key in ((low, "touch"), ("r" if low == "l" else "l", "other")):
        f = body[foot + "foot"]
        fx, fy = ball[0] - f[0], ball[1] - f[1]
        res[key + "_fwd_cm"] = round(100 * (fx * math.cos(a) + fy * math.sin(a)), 1)
        res[key + "_left_cm"] = round(100 * (-fx * math.sin(a) + fy * math.cos(a)), 1)
    return res


def tipping_report(tr, upright=0.985, scene=None):
    """For each fall, the clock when the torso last stood within 10 degrees
    of vertical and when it went down. A player's fall line (--trace-falls)
    comes when it lies, 0.5 to 1.2 s after the tipping began, so the modes
    it names for its last half second were often chosen by a robot already
    going down. (The player's clock runs 20 to 25 s ahead of the monitor's
    and drifts between trials: pair the falls in order.
    scripts/fall_tipping.py does.)"""
    zs = zs_of(tr)
    for i in fall_starts(zs):
        j = i
        while j > 0 and not (tr[j][1] is not None and tr[j][1][4] > upright):
            j -= 1
        print("  fall: tipping from %.2f, down at %.2f" % (tr[j][0], tr[i][0]), file=sys.stderr)
        if scene is not None:
            print("    " + fall_scene(tr, j, i, *scene), file=sys.stderr)


def foot_reach(pts, ball):
    """The ball's distance on the ground from the torso and the nearer foot."""
    def d(p):
        return math.hypot(p[0] - ball[0], p[1] - ball[1])
    feet = [pts[k] for k in ("lfoot", "rfoot") if k in pts]
    return d(pts["torso"]), min(d(p) for p in feet) if feet else float("nan")


def fall_scene(tr, j, i, h, film, moved_at, side_):
    """What the robot and the ball did around a fall's tipping (frame j; down
    at frame i): where the ball lay from the torso and the nearer foot, how
    far the robot itself moved the ball in the second before and up to the
    fall (the scenario's own ball moves left out), its walking speed, and the
    way the torso went (forward, back, left, right)."""
    n = len(tr)
    fr = int(round(1.0 / FRAME_DT))
    t_tip = tr[j][0]
    since = [t_tip - t for t in moved_at if t <= t_tip + 1e-6]
    nxt = [t - t_tip for t in moved_at if t > t_tip + 1e-6]
    parts = ["scene: game time %.2f; ball moved by the lab %s s before, %s s after" %
             (h[j].time, "%.2f" % min(since) if since else "-", "%.2f" % min(nxt) if nxt else "-")]
    if j < len(film) and h[j].ball is not None:
        dt_, df_ = foot_reach(film[j], h[j].ball)
        near = [foot_reach(film[k], h[k].ball)[1] for k in range(max(0, j - fr), min(n, i + 1))
                if k < len(film) and h[k].ball is not None]
        parts.append("ball from torso %.2f, foot %.2f at the tipping, nearest foot %.2f in [-1 s, down]"
                     % (dt_, df_, min(near) if near else float("nan")))
    # the ball moved by the robot: steps between frames, leaving out those
    # within two frames of a lab move
    pushed = 0.0
    first_push = None
    for k in range(max(1, j - fr), min(n, i + 1)):
        a, b = h[k - 1].ball, h[k].ball
        if a is None or b is None or any(abs(h[k].clock - t) < 3 * FRAME_DT for t in moved_at):
            continue
        step = math.hypot(b[0] - a[0], b[1] - a[1])
        # a jump of the ball is the lab's move seen a little late
        if 0.004 < step < 0.3:
            pushed += step
            if first_push is None:
                first_push = h[k].clock - t_tip
    parts.append("ball moved by the robot %.2f m (first %s s from the tipping)"
                 % (pushed, "%+.2f" % first_push if first_push is not None else "-"))
    k0 = max(0, j - fr // 2)
    if tr[k0][1] is not None and tr[j][1] is not None:
        a, b = tr[k0][1], tr[j][1]
        span = max(tr[j][0] - tr[k0][0], 1e-6)
        dx, dy = b[0] - a[0], b[1] - a[1]
        hd = math.radians(b[3])
        fwd = (dx * math.cos(hd) + dy * math.sin(hd)) / span
        side = (-dx * math.sin(hd) + dy * math.cos(hd)) / span
        parts.append("speed fwd %+.2f left %+.2f m/s, turned %+.0f deg in the 0.5 s before"
                     % (fwd, side, wrap180(b[3] - a[3])))
        if h[j].ball is not None:
            bl = own_point(side_, h[j].ball)
            parts.append("ball bearing %+.0f deg" % wrap180(
                math.degrees(math.atan2(bl[1] - b[1], bl[0] - b[0])) - b[3]))
    # the way it falls: the torso's axes where it has tilted 30 degrees
    k = j
    while k < i and tr[k][1] is not None and tr[k][1][4] > 0.866:
        k += 1
    r = tr[k][1]
    if r is not None:
        way = ("back" if r[5] > 0 else "forward") if abs(r[5]) >= abs(r[6]) else \
              ("left" if r[6] > 0 else "right")
        parts.append("falls %s (fwd %+.2f right %+.2f at 30 deg, %.2f s after the tipping)"
                     % (way, r[5], r[6], tr[k][0] - t_tip))
    return "; ".join(p for p in parts if p)


def sc_chase(num=9, start=(-5.0, 0.0), area=((-12, -1), (-6, 6)), near=(1.0, 3.0)):
    """A player alone in play, the ball moved to a new spot every 2.5 s: for
    the attacker (9) 1 to 3 m from it, so that it chases with the turns,
    backward steps and side steps of play at the ball one after another;
    for the goalkeeper (1) anywhere on the field in front of its goal, mostly
    far away as in a game, so that it follows the ball along its line.
    Falls are what counts."""
    def run(lab, trial, args):
        rnd = random.Random(1000 + trial)
        fresh_player(lab, num)
        place_standing(lab, num, start[0], start[1], 0)
        lab.mon.send("(playMode PlayOn)")
        ball_to(lab, start[0] + 1.5, start[1])
        next_move = [lab.mon.latest.clock + 2.5]
        moved_at = []
        (x0, x1), (y0, y1) = area

        def move(s):
            if s.clock < next_move[0]:
                return
            r = lab.own(s, num)
            if r is None:
                return
            for _ in range(20):
                a, d = rnd.uniform(-180, 180), rnd.uniform(*near)
                x, y = r[0] + d * math.cos(math.radians(a)), r[1] + d * math.sin(math.radians(a))
                if x0 < x < x1 and y0 < y < y1:
                    break
            else:
                x, y = (x0 + x1) / 2.0, 0.0
            ball_to(lab, x, y)
            moved_at.append(s.clock)
            next_move[0] = s.clock + 2.5
        h = lab.record(args.seconds, each=move)
        if args.trace:
            trace(lab, h, num, 0.0)
        tr = track_of(lab, h, num)
        if any(r is None for _, r in tr):
            raise TrialError("robot %s%d went missing from the monitor stream" % (lab.side, num))
        falls = count_falls(zs_of(tr))
        if args.trace:
            tipping_report(tr, scene=(h, list(lab.mon.film), moved_at, lab.side))
        minutes = max(tr[-1][0] - tr[0][0], 1e-9) / 60.0
        up = sum(1 for _, r in tr if is_up(r)) / float(len(tr))
        res = {"ok": falls == 0, "falls": falls, "falls_per_min": round(falls / minutes, 2),
               "upright": round(100.0 * up, 1)}
        if num == 1:
            # the goalkeeper's line is 0.5 m in front of the goal line; more
            # than 0.3 m behind it the keeper stands in its goal mouth
            res["in_goal"] = round(100.0 * sum(1 for _, r in tr if r[0] < -14.8) / float(len(tr)), 1)
        return res
    return run


# Attacks on the goal: (ball x, ball y) in our frame, one per trial in turn;
# our attacker stands 1 m behind the ball facing the goal.
SHOOT_SPOTS = [(8.0, 0.0), (6.0, -2.5), (9.0, 2.0), (7.0, 3.5), (10.0, -1.0)]
# the other team's goalkeeper on its line and two defenders in front of it
SHOOT_DEFENCE = [(1, 14.5, 0.0), (2, 11.0, 1.5), (3, 11.0, -1.5)]


def sc_shoot(lab, trial, args):
    """Our attacker with the ball in the other half against a goalkeeper and
    two defenders (the opponent build): does it score, and how soon."""
    ours = lab.side
    theirs = "R" if ours == "L" else "L"
    name, agent, cwd = args.opponent_team
    defence = SHOOT_DEFENCE[:1 + args.defenders]
    lab.players.stop()
    lab.mon.send("(playMode BeforeKickOff)")
    lab.mon.wait_frames(10)
    # the first team to connect plays on the left
    order = [(ours, 9), (theirs, None)] if ours == "L" else [(theirs, None), (ours, 9)]
    for side, num in order:
        for n in ([num] if num else [d[0] for d in defence]):
            if side == ours:
                start_joined(lab, n, args.team, getattr(args, "type", 0) or 0, args.extra)
            else:
                start_joined(lab, n, name, 0, (), agent, cwd)
    lab.wait_robot(ours, 9)
    for n, _, _ in defence:
        lab.wait_robot(theirs, n)
    lab.mon.film_robot = (ours, 9)
    # the players beam and settle before kick-off; the scene is set in play,
    # where the referee lets robots stand in the other half
    lab.mon.wait_frames(int(4 / FRAME_DT))
    bx, by = SHOOT_SPOTS[trial % len(SHOOT_SPOTS)]
    lab.mon.send("(playMode PlayOn)")
    place_own(lab, 9, bx - 1.0, by, 0.0)
    for n, x, y in defence:
        fx, fy = own_point(ours, (x, y))
        place(lab, theirs, n, fx, fy, 180.0 if ours == "L" else 0.0)
    ball_to(lab, bx, by)
    lab.mon.wait_frames(5)
    score0 = lab.mon.latest.score
    t0 = lab.mon.latest.clock

    def over(s):
        return s.score != score0 or s.mode != "PlayOn"
    h = lab.record(args.seconds, stop=over)
    end = h[-1] if h else lab.mon.latest
    mine = 0 if ours == "L" else 1
    goal = end.score[mine] > score0[mine]
    conceded = end.score[1 - mine] > score0[1 - mine]
    balls = [lab.own_ball(s) for s in h if s.ball]
    falls = count_falls(zs_of(track_of(lab, h, 9)))
    tracks, ball_track = top_view_tracks(h) if h else ({}, [])
    return {"ok": goal, "goal": int(goal), "conceded": int(conceded),
            "time": round(end.clock - t0, 2) if goal else None,
            "ball_x": round(max((b[0] for b in balls), default=bx), 2),
            "end": end.mode, "falls": falls, "spot": "%g,%g" % (bx, by),
            "tracks": tracks, "ball_track": ball_track}


def kickoff_figures(h, film, ours):
    """The kick-off kicker (our 9) as play began, from the monitor: the ball
    ahead of and to the left of its left foot in its own frame (cm), its
    heading from our side (deg); when the ball had first moved 0.3 m (s after
    the kick-off) and where it lay at the end (its angle from the spot toward
    the goal we attack, deg; positive to our left)."""
    res = {"ko_ball_fwd_cm": None, "ko_ball_left_cm": None, "ko_heading": None,
           "ko_moved_s": None, "ko_end_deg": None}
    modes = [s.mode for s in h]
    res["modes"] = ",".join(m for i, m in enumerate(modes) if i == 0 or m != modes[i - 1])
    k = next((i for i, s in enumerate(h) if (ours, 9) in s.robots and s.ball), None)
    if k is None:
        return res
    theirs = "R" if ours == "L" else "L"
    if (theirs, 9) in h[k].robots:
        # the other side's 9 (--opponent) where the kick-off left it
        res["ko_their9"] = "%.2f,%.2f" % own_point(ours, h[k].robots[(theirs, 9)][:2])
        later = next((s for s in h[k:] if s.clock >= h[k].clock + 1.0 and (theirs, 9) in s.robots), None)
        if later is not None:
            res["ko_their9_1s"] = "%.2f,%.2f" % own_point(ours, later.robots[(theirs, 9)][:2])
    r, ball = h[k].robots[(ours, 9)], h[k].ball
    if k < len(film) and "lfoot" in film[k]:
        a = math.radians(r[3])
        fx, fy = ball[0] - film[k]["lfoot"][0], ball[1] - film[k]["lfoot"][1]
        res["ko_ball_fwd_cm"] = round(100 * (fx * math.cos(a) + fy * math.sin(a)), 1)
        res["ko_ball_left_cm"] = round(100 * (-fx * math.sin(a) + fy * math.cos(a)), 1)
    res["ko_heading"] = round(wrap180(r[3] if ours == "L" else r[3] + 180.0), 1)
    b0 = own_point(ours, ball)
    moved = next((s for s in h[k:] if s.ball and math.hypot(s.ball[0] - ball[0], s.ball[1] - ball[1]) > 0.3),
                 None)
    if moved is not None:
        res["ko_moved_s"] = round(moved.clock - h[k].clock, 2)
    end = own_point(ours, next(s.ball for s in reversed(h) if s.ball))
    if math.hypot(end[0] - b0[0], end[1] - b0[1]) > 0.3:
        res["ko_end_deg"] = round(math.degrees(math.atan2(end[1] - b0[1], end[0] - b0[0])), 1)
    return res


def sc_team(lab, trial, args):
    """Our team alone (the other half empty), or against a second team of
    today's build (--opponent)."""
    ours = lab.side
    stagger = 0.05 if lab.sync else 0.3
    if args.opponent:
        other = "R" if ours == "L" else "L"
        teams = {ours: (args.team, None, None, team_types(args), args.extra),
                 other: (args.team + "B", None, None, [0] * 11, ())}
        for side in ("L", "R"):
            start_team(lab, side, *teams[side], stagger=stagger)
    else:
        lab.take_left_side()
        start_team(lab, ours, args.team, None, None, team_types(args), args.extra, stagger=stagger)
    lab.mon.wait_frames(int(4 / FRAME_DT))
    lab.mon.film_robot = (ours, 9)
    lab.mon.send("(kickOff %s)" % TEAM_WORD[ours])
    if getattr(args, "after_goal", False):
        # the ball into our own goal: the server gives the goal to the other
        # side, then the kick-off to us; our players beam in the goal stoppage
        lab.mon.wait_frames(10)
        lab.mon.send("(playMode PlayOn)")
        fx, fy = own_point(ours, (-14.6, 0.0))
        lab.mon.send("(ball (pos %g %g 0.042) (vel %g 0 0))" % (fx, fy, -4.0 if ours == "L" else 4.0))
        kick_off = "KickOff_" + TEAM_WORD[ours]
        if lab.mon.wait_for(lambda s: s.mode.startswith("Goal"), int(5 / FRAME_DT)) is None:
            raise TrialError("no goal after the ball was put into our goal")
        if lab.mon.wait_for(lambda s: s.mode == kick_off, int(30 / FRAME_DT)) is None:
            raise TrialError("no %s within 30 s of the goal" % kick_off)
    wall = time.time()
    h = lab.record(args.seconds)
    gone = vanished(h, (ours,))
    if gone:
        raise TrialError("robot(s) %s went missing from the monitor stream"
                         % ", ".join("%s%d" % k for k in gone))
    res = team_figures(h, ours)
    res.update(kickoff_figures(h, list(lab.mon.film), ours))
    res["wall_per_game_s"] = round((time.time() - wall) / max(h[-1].clock - h[0].clock, 1e-9), 2)
    return res


class ScenarioKind:
    """A scenario: its function, default seconds, whether it runs in the
    synchronous mode by default, its key figures, whether every trial gets a
    server of its own, and our side in trial k."""

    def __init__(self, fn, seconds, sync, keys, lab_per_trial=False, side_of=None):
        self.fn, self.seconds, self.sync, self.keys = fn, seconds, sync, keys
        self.lab_per_trial = lab_per_trial
        self.side_of = side_of or (lambda k, args: "R" if args.side == "right" else "L")


def match_side(k, args):
    side = half_side(k)
    if args.side == "right":
        side = "L" if side == "R" else "R"
    return side


GETUP_KEYS = ["time"]
TEAM_KEYS = ["upright", "falls_per_robot_min", "recovery_median", "recovery_worst", "moved_off",
             "ball_progress", "ball_end_x", "goals", "conceded"]
MATCH_KEYS = ["goals", "conceded", "goal_diff"] + [
    k + t for k in TEAM_FIGURES for t in ("_ours", "_theirs")]
SCENARIOS = {
    "stand": ScenarioKind(sc_stand, 60, True, ["falls", "min_z"]),
    "walk": ScenarioKind(sc_walk, 40, True, ["time", "end_error", "falls"]),
    "turn": ScenarioKind(sc_turn, 20, True, ["time", "falls"]),
    "sidestep": ScenarioKind(sc_sidestep, 10, True, ["sideways", "forward_drift", "falls"]),
    "kick": ScenarioKind(sc_kick, 15, True, ["travel", "direction_error", "distance", "falls"]),
    "sprint": ScenarioKind(sc_sprint, 40, True, ["speed", "time", "drift", "falls"]),
    "team": ScenarioKind(sc_team, 60, False, TEAM_KEYS, lab_per_trial=True),
    "shoot": ScenarioKind(sc_shoot, 40, True, ["goal", "time", "ball_x", "falls"]),
    "chase": ScenarioKind(sc_chase(), 60, True, ["falls_per_min", "upright", "falls"]),
    "keeper": ScenarioKind(sc_chase(1, (-14.5, 0.0), ((-13.5, 13), (-8, 8)), (1.0, 28.0)), 60, True,
                           ["falls_per_min", "upright", "falls"]),
    "match": ScenarioKind(sc_match, 300, False, MATCH_KEYS, lab_per_trial=True, side_of=match_side),
}
SCENARIOS["getup-pair"] = ScenarioKind(sc_getup_pair, 10, True, ["worst", "time8", "time9"])
SCENARIOS["getup-pair-side"] = ScenarioKind(sc_getup_pair_side, 10, True, ["worst", "time8", "time9"])
for _side in ("back", "front", "left", "right"):
    SCENARIOS["getup-" + _side] = ScenarioKind(sc_getup(_side), 6, True, GETUP_KEYS)
    SCENARIOS["getup-%s-play" % _side] = ScenarioKind(sc_getup_play(_side), 6, True, GETUP_KEYS)
    SCENARIOS["getup-%s-again" % _side] = ScenarioKind(sc_getup_play(_side, again=True), 6, True,
                                                       GETUP_KEYS + ["first_time"])
