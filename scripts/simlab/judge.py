"""Judging: pure functions over recorded tracks, and the summaries."""

import math

from .common import DOWN_Z, UP_Z
from .field import own_point, wrap180

UP_AXIS = 0.8   # "up" also needs the torso's up-axis within about 37 degrees of vertical


def fall_starts(track):
    """Indices in a list of torso heights where a fall begins: each drop
    below DOWN_Z after being up (above UP_Z)."""
    starts, up = [], True
    for i, z in enumerate(track):
        if up and z < DOWN_Z:
            starts.append(i)
            up = False
        elif not up and z > UP_Z:
            up = True
    return starts


def count_falls(track):
    """Falls in a list of torso heights."""
    return len(fall_starts(track))


def top_view_tracks(h, every=5):
    """Every robot's (x, y) track and the ball's, one frame in `every`, for
    the top-view picture."""
    return ({"%s%d" % k: [(s.robots[k][0], s.robots[k][1]) for s in h[::every] if k in s.robots]
             for k in h[-1].robots},
            [s.ball[:2] for s in h[::every] if s.ball])


def is_up(r):
    """On its feet: torso high and upright (a kneeling robot can hold its
    torso high enough, but tilted)."""
    return r is not None and r[2] > UP_Z and r[4] > UP_AXIS


def is_lying(r):
    return r is not None and r[2] < DOWN_Z


def judge_getup(samples, limit=6.0, hold=1.0, lie_within=2.0):
    """samples: [(t, robot or None)] from the moment the robot was laid down.
    ok: seen lying within lie_within s, then up for `hold` s, that second
    starting at most `limit` s after it was first seen lying."""
    if not samples:
        return {"ok": False, "time": None, "error": "nothing recorded"}
    t0 = samples[0][0]
    t_lie = next((t for t, r in samples if is_lying(r)), None)
    if t_lie is None or t_lie - t0 > lie_within:
        return {"ok": False, "time": None, "error": "the robot was never seen lying"}
    since = None
    for t, r in samples:
        if t < t_lie:
            continue
        if is_up(r):
            if since is None:
                since = t
            if t - since >= hold - 1e-6:
                up = since - t_lie
                return {"ok": up <= limit + 1e-6, "time": round(up, 2)}
        else:
            since = None
    return {"ok": False, "time": None}


def first_up_after_lying(samples):
    """The time the robot was first up after being seen lying, or None."""
    lying = False
    for t, r in samples:
        if is_lying(r):
            lying = True
        elif lying and is_up(r):
            return t
    return None


def judge_sprint(samples, distance=10.0, start_move=0.05):
    """samples: [(t, robot)] in our own frame from the start of play, the
    last ones past the end. The walk starts when the torso has moved
    start_move forward; time is from there until it has covered `distance`
    in x from where it stood."""
    rs = [(t, r) for t, r in samples if r is not None]
    if not rs:
        return {"ok": False, "error": "the robot was never seen"}
    x0, y0 = rs[0][1][0], rs[0][1][1]
    t_walk = next((t for t, r in rs if r[0] - x0 >= start_move), None)
    t_done = next((t for t, r in rs if r[0] - x0 >= distance), None)
    falls = count_falls([r[2] for _, r in rs])
    upto = [r for t, r in rs if t_done is None or t <= t_done]
    drift = max(abs(r[1] - y0) for r in upto)
    res = {"ok": t_done is not None and falls == 0, "falls": falls, "drift": round(drift, 2),
           "covered": round(max(r[0] for r in upto) - x0, 2), "time": None, "speed": None}
    if t_done is not None and t_walk is not None and t_done > t_walk:
        res["time"] = round(t_done - t_walk, 2)
        res["speed"] = round(distance / (t_done - t_walk), 3)
        res["start_delay"] = round(t_walk - rs[0][0], 2)
    return res


def judge_kick(balls, start, aim=(15.0, 0.0), moved=0.05, rest=0.02, rest_for=0.4, window=6.0):
    """balls: [(t, (x, y))] in our own frame. The kick's travel: from the
    start to where the ball comes to rest after it first moved (still within
    `rest` m for rest_for s), or where it is `window` s after it moved."""
    def dist(p, q):
        return math.hypot(p[0] - q[0], p[1] - q[1])
    t_move = next((t for t, b in balls if dist(b, start) > moved), None)
    if t_move is None:
        return {"travel": 0.0, "direction_error": None}
    after = [(t, b) for t, b in balls if t >= t_move]
    end = after[-1][1]
    for i, (t, b) in enumerate(after):
        if t - t_move >= window:
            end = b
            break
        back = [c for s, c in after[:i + 1] if t - s <= rest_for + 1e-6]
        if t - t_move >= rest_for and after[0][0] <= t - rest_for and all(dist(c, b) < rest for c in back):
            end = b
            break
    travel = dist(end, start)
    direction = math.degrees(math.atan2(end[1] - start[1], end[0] - start[0]))
    want = math.degrees(math.atan2(aim[1] - start[1], aim[0] - start[0]))
    # direction_off: signed, + when the ball went left of the aim (in the
    # own frame), so that a foot's bias shows
    off = wrap180(direction - want)
    return {"travel": round(travel, 2), "direction_error": round(abs(off), 1),
            "direction_off": round(off, 1)}


def vanished(h, sides=("L", "R")):
    """Robots that were on the field when the recording began and are gone
    from its last frame (a robot the server dropped)."""
    if not h:
        return []
    return sorted(k for k in h[0].robots if k[0] in sides and k not in h[-1].robots)


def robot_figures(track, moved_gap=1.0, touch_y=9.9):
    """One robot's share of a team's figures. track: [(t, robot or None)] at
    the stream's frames; a robot missing from the stream counts as down.
    Each fall (the torso below DOWN_Z after being up) is timed until the
    robot is up again; one still down at the end counts with the time it
    has been down so far, in `still_down`."""
    up_frames = sum(1 for _, r in track if is_up(r))
    falls, recoveries, still_down, moved = 0, [], [], 0
    fell_at, was_up = None, True
    prev = None
    for t, r in track:
        if r is not None:
            if was_up and r[2] < DOWN_Z:
                falls += 1
                was_up = False
                fell_at = t
            elif not was_up and r[2] > UP_Z:
                was_up = True
            if fell_at is not None and is_up(r):
                recoveries.append(round(t - fell_at, 2))
                fell_at = None
            # moved off by the referee: the torso jumps beyond the touch line
            if prev is not None and math.hypot(r[0] - prev[0], r[1] - prev[1]) > moved_gap \
                    and abs(r[1]) >= touch_y:
                moved += 1
            prev = r
    if fell_at is not None:
        still_down.append(round(track[-1][0] - fell_at, 2))
    seconds = track[-1][0] - track[0][0] if len(track) > 1 else 0.0
    return {"frames": len(track), "up_frames": up_frames, "falls": falls, "seconds": seconds,
            "recoveries": recoveries, "still_down": still_down, "moved_off": moved,
            "seen": any(r is not None for _, r in track)}


def fall_events(h, sides=("L", "R"), before=1.0, near=0.5, at_ball=1.0):
    """Each fall in recorded snapshots, with what was around the robot in the
    second before it went down: the nearest other robot (either team) and the
    ball. A fall with another robot within `near` m counts as one in contact;
    one at the ball (within `at_ball` m) is a fall in play for the ball."""
    events = []
    keys = sorted({k for s in h for k in s.robots if k[0] in sides})
    for key in keys:
        seen = [i for i, s in enumerate(h) if key in s.robots]
        for f in fall_starts([h[i].robots[key][2] for i in seen]):
            i = seen[f]
            s, r = h[i], h[i].robots[key]
            other, ball = None, None
            j = i
            while j >= 0 and h[j].clock >= s.clock - before:
                me = h[j].robots.get(key)
                if me is not None:
                    for k, o in h[j].robots.items():
                        if k != key:
                            d = math.hypot(o[0] - me[0], o[1] - me[1])
                            if other is None or d < other[0]:
                                other = (d, k)
                    if h[j].ball:
                        d = math.hypot(h[j].ball[0] - me[0], h[j].ball[1] - me[1])
                        ball = d if ball is None else min(ball, d)
                j -= 1
            events.append({"t": round(s.clock, 2), "robot": "%s%d" % key,
                           "x": round(r[0], 2), "y": round(r[1], 2),
                           "nearest": None if other is None else round(other[0], 2),
                           "nearest_robot": None if other is None else "%s%d" % other[1],
                           "ball": None if ball is None else round(ball, 2),
                           "contact": other is not None and other[0] < near,
                           "at_ball": ball is not None and ball < at_ball})
    return events


def fall_context(events, side):
    """How one team's falls came about: in all, in contact with another
    robot, in contact with a team mate the nearest robot (two of ours
    after the same ball or in each other's way), at the ball."""
    mine = [e for e in events if e["robot"][0] == side]
    return {"falls": len(mine), "contact": sum(1 for e in mine if e["contact"]),
            "with_mate": sum(1 for e in mine if e["contact"] and (e["nearest_robot"] or " ")[0] == side),
            "at_ball": sum(1 for e in mine if e["at_ball"])}


def pool(parts):
    """A team's figures from its robots' (robot_figures), or from several
    halves' pools: upright share of robot-time, falls per robot-minute, the
    times from a fall to standing (median and worst, a robot still down at
    the end counting with its time so far), robots moved off."""
    frames = sum(p["frames"] for p in parts)
    up = sum(p["up_frames"] for p in parts)
    falls = sum(p["falls"] for p in parts)
    minutes = sum(p["seconds"] for p in parts) / 60.0
    rec = [x for p in parts for x in p["recoveries"]]
    down = [x for p in parts for x in p["still_down"]]
    m = median(rec)
    return {"frames": frames, "up_frames": up, "falls": falls, "seconds": minutes * 60.0,
            "recoveries": rec, "still_down": down, "moved_off": sum(p["moved_off"] for p in parts),
            "missing": sum(p.get("missing", 0 if p.get("seen", True) else 1) for p in parts),
            "upright": round(100.0 * up / frames, 1) if frames else None,
            "falls_per_robot_min": round(falls / minutes, 2) if minutes > 0 else None,
            "recovery_median": None if m is None else round(m, 2),
            "recovery_worst": round(max(rec + down), 2) if rec + down else None,
            # the match goal is nobody down longer than 10 s: how often it broke
            "down_over_10": sum(1 for x in rec + down if x > 10.0)}


def side_pool(h, side, numbers=range(1, 12)):
    """The pooled figures of the team on one side over recorded snapshots."""
    return pool([robot_figures([(s.clock, s.robots.get((side, n))) for s in h]) for n in numbers])


def team_figures(h, side):
    p = side_pool(h, side)
    balls = [own_point(side, s.ball) for s in h if s.ball]
    ball0 = balls[0] if balls else (0, 0, 0)
    best = max((b[0] for b in balls), default=0.0)
    score = h[-1].score if side == "L" else h[-1].score[::-1]
    tracks, ball_track = top_view_tracks(h)
    return {"ok": True, "upright": p["upright"], "falls_per_robot_min": p["falls_per_robot_min"],
            "recovery_median": p["recovery_median"], "recovery_worst": p["recovery_worst"],
            "moved_off": p["moved_off"], "ball_progress": round(best - ball0[0], 2),
            "ball_end_x": round(balls[-1][0], 2) if balls else None,
            "goals": score[0], "conceded": score[1],
            "tracks": tracks, "ball_track": ball_track}


TEAM_FIGURES = ("upright", "falls_per_robot_min", "recovery_median", "recovery_worst", "down_over_10",
                "moved_off")


def ball_territory(h, ours):
    """Where the ball was, seen from our side: its mean x toward the goal we
    attack (m) and the share of the half it spent in the other team's half
    (%). Goals are few; these tell builds apart in fewer halves."""
    sign = 1 if ours == "L" else -1
    xs = [sign * s.ball[0] for s in h if s.ball]
    if not xs:
        return {"ball_ahead_m": None, "ball_their_half_pct": None}
    return {"ball_ahead_m": round(sum(xs) / len(xs), 2),
            "ball_their_half_pct": round(100.0 * sum(1 for x in xs if x > 0) / len(xs), 1)}


def ball_ahead_by_minute(h, ours, span=60.0):
    """The ball's mean x toward the goal we attack in each `span` s of the
    half, as "a/b/c..." (m; "-" for a stretch without the ball seen): whether
    a half's territory came from its start (the kick-off) or built up."""
    sign = 1 if ours == "L" else -1
    if not h:
        return ""
    t0 = h[0].clock
    parts = {}
    for s in h:
        if s.ball:
            parts.setdefault(int((s.clock - t0) // span), []).append(sign * s.ball[0])
    n = int((h[-1].clock - t0) // span) + 1
    return "/".join("%.1f" % (sum(parts[k]) / len(parts[k])) if k in parts else "-" for k in range(n))


def half_figures(h, ours):
    """A match half: the score from our side, and each team's figures."""
    theirs = "R" if ours == "L" else "L"
    score = h[-1].score if ours == "L" else h[-1].score[::-1]
    po, pt = side_pool(h, ours), side_pool(h, theirs)
    res = {"ok": True, "side": "left" if ours == "L" else "right",
           "goals": score[0], "conceded": score[1], "goal_diff": score[0] - score[1]}
    for k in TEAM_FIGURES + ("missing",):
        res[k + "_ours"] = po[k]
        res[k + "_theirs"] = pt[k]
    res["pools"] = {"ours": po, "theirs": pt}
    res.update(ball_territory(h, ours))
    res["ball_ahead_by_min"] = ball_ahead_by_minute(h, ours)
    res["fall_events"] = fall_events(h)
    res["fall_context_ours"] = fall_context(res["fall_events"], ours)
    res["fall_context_theirs"] = fall_context(res["fall_events"], theirs)
    return res


def match_totals(halves):
    """The whole match from its halves: the score, the goal difference (in
    all and per half), and each team's figures pooled over the halves."""
    played = [h for h in halves if h.get("pools")]
    goals = sum(h["goals"] for h in played)
    conceded = sum(h["conceded"] for h in played)
    total = {"halves": len(halves), "halves_played": len(played), "goals": goals, "conceded": conceded,
             "goal_diff": goals - conceded,
             "goal_diff_per_half": round((goals - conceded) / len(played), 2) if played else None}
    for k in ("ball_ahead_m", "ball_their_half_pct"):
        vs = [h[k] for h in played if h.get(k) is not None]
        total[k] = round(sum(vs) / len(vs), 2) if vs else None
    for team in ("ours", "theirs"):
        p = pool([h["pools"][team] for h in played]) if played else {}
        for k in TEAM_FIGURES:
            total[k + "_" + team] = p.get(k)
        ctx = [h["fall_context_" + team] for h in played if h.get("fall_context_" + team)]
        total["fall_context_" + team] = {k: sum(c[k] for c in ctx) for k in ("falls", "contact", "with_mate", "at_ball")
                                          if all(k in c for c in ctx)}
    return total


def median(vs):
    vs = sorted(vs)
    if not vs:
        return None
    k = len(vs) // 2
    return vs[k] if len(vs) % 2 else (vs[k - 1] + vs[k]) / 2


def summarize(name, results, keys):
    """One scenario's figures with the same keys whatever the trials gave:
    the success rate, every key figure's median, least and greatest over
    the trials that have it (None when none has), and the falls in all."""
    n = len(results)
    ok = sum(1 for r in results if r.get("ok"))
    summary = {"scenario": name, "trials": n, "ok": ok, "ok_rate": round(100.0 * ok / max(n, 1), 1),
               "errors": sum(1 for r in results if r.get("error"))}
    if "falls" in keys:
        summary["falls_total"] = sum(r.get("falls") or 0 for r in results)
    for k in keys:
        vs = [r[k] for r in results if isinstance(r.get(k), (int, float)) and not isinstance(r.get(k), bool)]
        if k == "time":
            # a trial that never got there has no time: it counts as the
            # slowest, so that the median does not hide failures
            never = n - len(vs)
            summary["time_never"] = never
            m = median(vs + [math.inf] * never)
            if m == math.inf:
                m = None
        else:
            m = median(vs)
        summary[k + "_median"] = None if m is None else round(m, 3)
        summary[k + "_min"] = round(min(vs), 3) if vs else None
        summary[k + "_max"] = round(max(vs), 3) if vs else None
    return summary
