"""A match: two teams in real time, the opponent being another build of this
project (any commit, built aside once and kept), one or more halves with our
team on the left and the right in turn."""

import fcntl
import os
import subprocess
import sys
import tarfile
import time

from .common import ROOT, LabError, TrialError
from .field import TEAM_WORD
from .judge import half_figures, top_view_tracks, vanished
from .lab import start_team
from .lineup import team_types

LADDER = os.path.join(ROOT, "scripts", "ladder.txt")


def read_ladder(path=LADDER):
    """The ladder's rungs: {name: full commit hash}, from lines 'NAME HASH'
    ('#' starts a comment)."""
    rungs = {}
    try:
        with open(path) as f:
            for line in f:
                words = line.split("#", 1)[0].split()
                if len(words) == 2:
                    rungs[words[0]] = words[1]
    except OSError:
        pass
    return rungs


def git(*args, root=ROOT, **kw):
    return subprocess.run(["git", "-C", root] + list(args), capture_output=True, **kw)


def resolve_rev(rev, root=ROOT, ladder=None):
    """A commit for REV: whatever git knows by that name (a tag such as
    baseline-1, a branch, a hash), else the ladder file's entry (tags may
    not travel with a clone). Returns the full hash."""
    if not rev or rev.startswith("-"):
        raise LabError("'%s' is not a revision" % rev)
    tried = [rev]
    rungs = read_ladder() if ladder is None else ladder
    if rev in rungs:
        tried.append(rungs[rev])
    for name in tried:
        r = git("rev-parse", "--verify", "--quiet", "--end-of-options", name + "^{commit}",
                root=root, text=True)
        if r.returncode == 0:
            return r.stdout.strip()
    raise LabError("no commit '%s' in this clone%s" % (
        rev, " (the ladder names %s)" % rungs[rev] if rev in rungs else ""))


def build_rev(sha, root=ROOT, log=sys.stderr):
    """The player of commit `sha`, built in build/rev-SHA/ from the commit's
    files (exported, not checked out: the repository's state stays as it
    is). A finished build there is used again."""
    dest = os.path.join(root, "build", "rev-" + sha[:12])
    agent = os.path.join(dest, "build", "agent")
    if os.access(agent, os.X_OK) and os.path.exists(os.path.join(dest, ".complete")):
        return dest, agent
    os.makedirs(dest, exist_ok=True)
    # matches started at once build it once
    with open(dest + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not (os.access(agent, os.X_OK) and os.path.exists(os.path.join(dest, ".complete"))):
            export_and_build(sha, root, dest, log)
    return dest, agent


def export_and_build(sha, root, dest, log):
    print("simlab: building %s in %s" % (sha[:12], dest), file=log, flush=True)
    archive = git("archive", "--format=tar", sha, root=root)
    if archive.returncode != 0:
        raise LabError("git archive %s failed: %s" % (sha, archive.stderr.decode(errors="replace").strip()))
    tar_path = os.path.join(dest, ".source.tar")
    with open(tar_path, "wb") as f:
        f.write(archive.stdout)
    with tarfile.open(tar_path) as t:
        if hasattr(tarfile, "data_filter"):
            t.extractall(dest, filter="data")
        else:
            for m in t.getmembers():
                if m.name.startswith("/") or ".." in m.name.split("/"):
                    raise LabError("unsafe path %s in the archive of %s" % (m.name, sha))
            t.extractall(dest)
    os.remove(tar_path)
    for cmd in (["cmake", "-S", dest, "-B", os.path.join(dest, "build")],
                ["cmake", "--build", os.path.join(dest, "build"), "--target", "agent", "-j2"]):
        r = subprocess.run(cmd, capture_output=True, text=True)
        if r.returncode != 0:
            raise LabError("building %s failed (%s): %s" % (sha[:12], " ".join(cmd[:2]),
                                                           r.stdout[-400:] + r.stderr[-400:]))
    open(os.path.join(dest, ".complete"), "w").close()


def opponent(args):
    """(team name, player binary, working folder) of the opponent."""
    if args.opponent_rev:
        sha = resolve_rev(args.opponent_rev)
        cwd, agent = build_rev(sha)
        name = args.opponent_name or "Baseline"
        args.opponent_sha = sha
    else:
        cwd, agent, name = ROOT, args.agent, args.opponent_name or args.team + "B"
    if name == args.team:
        raise LabError("the opponent needs a team name of its own (--opponent-name)")
    return name, agent, cwd


def half_side(k):
    """Our side in half k: left, right, left..."""
    return "L" if k % 2 == 0 else "R"


def kick_off_side(k):
    """The side that kicks off half k: Left twice, then Right twice, so that
    in four halves each team kicks off once from each side."""
    return "Left" if (k // 2) % 2 == 0 else "Right"


def sc_match(lab, trial, args):
    ours = lab.side
    theirs = "R" if ours == "L" else "L"
    name, agent, cwd = args.opponent_team
    stagger = 0.05 if lab.sync else 0.3
    teams = {ours: (args.team, args.agent, None, team_types(args), args.extra),
             theirs: (name, agent, cwd, [0] * 11, ())}
    for side in ("L", "R"):
        team, a, c, types, extra = teams[side]
        start_team(lab, side, team, a, c, types, extra, stagger=stagger)
    lab.mon.wait_frames(int(4 / 0.04))
    kick = [kick_off_side(trial)]
    lab.mon.send("(kickOff %s)" % kick[0])
    waiting = [0]

    def kick_off_when_stuck(s):
        # the game waits before kick-off (after a goal, say) until someone
        # kicks off: give it to the other team than last time
        waiting[0] = waiting[0] + 1 if s.mode == "BeforeKickOff" else 0
        if waiting[0] > 25:
            kick[0] = "Right" if kick[0] == "Left" else "Left"
            lab.mon.send("(kickOff %s)" % kick[0])
            waiting[0] = 0
    wall = time.time()
    h = lab.record(args.seconds, each=kick_off_when_stuck)
    wall = time.time() - wall
    gone = vanished(h)
    if gone:
        raise TrialError("robot(s) %s went missing from the monitor stream"
                         % ", ".join("%s%d" % k for k in gone))
    res = half_figures(h, ours)
    # above 1, the machine did not keep real time (a busy machine): the
    # players' timing was not a game's
    res["wall_per_game_s"] = round(wall / max(h[-1].clock - h[0].clock, 1e-9), 2)
    # in sync mode every player answers every cycle, however long it takes
    res["sync"] = lab.sync
    res["kick_off"] = "ours" if kick_off_side(trial) == TEAM_WORD[ours] else "theirs"
    res["tracks"], res["ball_track"] = top_view_tracks(h)
    if os.environ.get("SIMLAB_KEEPER_TRACK"):
        # scratch: our keeper's torso every 0.2 s, own frame
        with open(os.environ["SIMLAB_KEEPER_TRACK"] + "-%d.txt" % trial, "w") as f:
            for s in h[::5]:
                r = lab.own(s, 1)
                if r:
                    f.write("%.2f %s %s\n" % (s.clock, s.mode, " ".join("%.2f" % v for v in r)))
    return res
