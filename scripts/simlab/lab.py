"""One lab run: a server of its own, the monitor, our players, recording."""

import math
import os
import sys
import time

from .common import FRAME_DT, UP_Z, LabError, TrialError
from .field import own_point, own_robot, place, place_own
from .procs import Placeholder, Players, Server
from .stream import Monitor


class Lab:
    """One server, one monitor and the players of a scenario."""

    def __init__(self, args, sync, logdir, side="L"):
        self.args = args
        self.sync = sync
        self.side = side
        self.server = Server(args.server, sync, getattr(args, "rules", None))
        self.logdir = logdir
        self.players = Players(args.agent, self.server.agent_port, sync, self.logdir)
        self.placeholder = None
        self.mon = None
        try:
            self.mon = Monitor(self.server.monitor_port)
            self.mon.wait_frames(1, 30)
        except Exception:
            self.close()
            raise

    def own(self, snap, num):
        """Our robot in our own frame (as if we played on the left), or None."""
        return own_robot(self.side, snap.robots.get((self.side, num)) if snap else None)

    def own_ball(self, snap):
        return own_point(self.side, snap.ball) if snap and snap.ball else None

    def wait_robot(self, team, num, frames=750):
        for _ in range(frames):
            s = self.mon.wait_frames(1)
            if (team, num) in s.robots:
                return s
            dead = self.players.dead()
            if dead:
                name, n, status = dead[0]
                log = os.path.join(self.logdir, "%s-%d.log" % (name, n))
                try:
                    with open(log) as f:
                        said = f.read().strip().splitlines()[-1:]
                except OSError:
                    said = []
                raise LabError("player %d of %s exited with status %s%s (its log: %s)"
                               % (n, name, status, ": " + said[0] if said else "", log))
        raise LabError("robot %s%d never appeared on the field (see %s)" %
                       (team, num, self.logdir))

    def take_left_side(self):
        """For our robot on the right: a placeholder takes the left side first
        and stands out of the way, in its own corner."""
        if self.side != "R" or self.placeholder is not None:
            return
        self.placeholder = Placeholder(self.server.agent_port)
        self.wait_robot("L", 1)
        place(self, "L", 1, -14.8, 9.8, 0)
        self.mon.wait_frames(10)

    def start_ours(self, num):
        self.take_left_side()
        a = self.args
        return self.players.start(num, a.team, getattr(a, "type", 0) or 0,
                                  getattr(a, "extra", ()))

    def check_players(self):
        dead = self.players.dead()
        if dead:
            team, num, status = dead[0]
            raise TrialError("player %d of %s exited with status %s (its log: %s)"
                             % (num, team, status, os.path.join(self.logdir, "%s-%d.log" % (team, num))))

    def record(self, seconds, stop=None, after=0.0, each=None):
        """Record frames for up to `seconds` of simulated time. Once stop(snap)
        holds, record `after` seconds more (also past the limit) and end;
        each(snap), when given, sees every frame. A player that exits ends
        the trial as a failure."""
        mon = self.mon
        mon.history, mon.film = [], []
        mon.recording = True
        try:
            s = mon.latest
            end = s.clock + seconds
            still, last = 0, s.clock
            while s.clock < end - 1e-6:
                s = mon.wait_frames(1)
                self.check_players()
                # the game clock stops for good at the end of the game: a
                # recording that waits for it would never end
                still = still + 1 if s.clock == last else 0
                last = s.clock
                if still > 500:
                    raise TrialError("the game clock stopped (play mode %s, game time %g)"
                                     % (s.mode, s.time))
                if each is not None:
                    each(s)
                if stop is not None and stop(s):
                    stop = None
                    end = s.clock + after
        finally:
            mon.recording = False
        return list(mon.history)

    def close(self):
        self.players.stop()
        if self.placeholder:
            self.placeholder.close()
            self.placeholder = None
        if self.mon:
            self.mon.close()
        self.server.stop()


def fresh_player(lab, num):
    """A new player process: one that fell and could not get up would still
    be running its stand-up motion when the next trial places it."""
    lab.players.stop()
    # before kick-off nothing but beams moves a player: it stands where put;
    # the game time starts again, so that many trials never reach the end of
    # the game, where the clock stops
    lab.mon.send("(playMode BeforeKickOff)")
    lab.mon.send("(time 0)")
    lab.mon.wait_frames(10)
    lab.start_ours(num)
    lab.mon.film_robot = (lab.side, num)
    lab.wait_robot(lab.side, num)
    lab.mon.wait_frames(100)


def place_standing(lab, num, x, y, deg, settle=40):
    """Put our robot on its feet at a spot of our own frame and wait until it
    stands there."""
    r = None
    for _ in range(3):
        place_own(lab, num, x, y, deg)
        lab.mon.wait_frames(settle)
        r = lab.own(lab.mon.latest, num)
        if r and r[2] > UP_Z and math.hypot(r[0] - x, r[1] - y) < 0.2:
            return
    raise LabError("robot %s%d does not stand at (%g, %g) after being placed there (torso at %s)"
                   % (lab.side, num, x, y, None if r is None else "%.2f %.2f %.2f" % r[:3]))


def track_of(lab, history, num):
    return [(s.clock, lab.own(s, num)) for s in history]


def zs_of(track):
    """Torso heights; a robot gone from the stream counts as lying."""
    return [r[2] if r is not None else 0.0 for _, r in track]


def trace(lab, h, num, t0):
    for s in h[::3]:
        r = lab.own(s, num)
        if r:
            print("  t=%5.2f z=%.2f up=%+.2f fwd=%+.2f right=%+.2f x=%.2f y=%.2f head=%+.0f" %
                  (s.clock - t0, r[2], r[4], r[5], r[6], r[0], r[1], r[7]), file=sys.stderr)


def join_in_step(lab, proc, before):
    """In sync mode one player joins at a time: a player that connects while
    another is still between its scene and its first (syn) leaves the server
    waiting for both for ever (seen with a third agent connecting 0.05 to 0.3 s
    after the one before). The player is in step once its robot is on the
    field and the simulation has gone on (it only goes on when every player
    has answered); a player the rules refuse never gets a robot and exits."""
    def joined(_):
        # robot bodies, not snapshot keys: two bodies that have no side and
        # number yet share one key
        bodies = list(lab.mon.scene.robots)
        return proc.poll() is not None or (
            len(bodies) > before and all(team != "?" for _, team, _ in bodies))
    # wall time: a server with nobody to wait for races through simulated
    # seconds while the player process is still starting
    deadline = time.time() + 60
    while not joined(lab.mon.wait_frames(1)):
        if time.time() > deadline:
            raise LabError("a player's robot did not appear within 60 s (see %s)" % lab.logdir)
    lab.mon.wait_frames(5)


def start_joined(lab, num, name, type_, extra, agent=None, cwd=None, stagger=0.3):
    """One player of a team with others on the field: on a sync server it
    joins in step, otherwise the next one starts `stagger` s later."""
    before = len(lab.mon.scene.robots)
    p = lab.players.start(num, name, type_, extra, agent=agent, cwd=cwd)
    if lab.sync:
        join_in_step(lab, p, before)
    else:
        time.sleep(stagger)


def start_team(lab, side, name, agent, cwd, types, extra, stagger=0.3):
    """Eleven players of one team; agent and cwd None: our build."""
    for n in range(1, 12):
        start_joined(lab, n, name, types[n - 1], extra, agent, cwd, stagger)
    # the first team to connect plays on the left; a robot the rules refuse
    # never comes, so wait a while and go on with what is there
    lab.mon.wait_for(lambda s: sum(1 for k in s.robots if k[0] == side) >= 11, int(30 / FRAME_DT))
