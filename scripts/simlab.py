#!/usr/bin/env python3
"""Simulator lab: measures the player's body on the real simulation server.

Starts the server, starts players from the build, arranges scenes through the
server's monitor port and reads torso and ball positions from the monitor
stream. Each scenario runs N trials, prints one line per trial as it goes and
a table at the end (or JSON with --json).

Run it through scripts/simlab.sh, which builds the player first.
"""

import argparse
import json
import math
import os
import re
import signal
import socket
import struct
import subprocess
import sys
import threading
import time
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FRAME_DT = 0.04          # the monitor stream carries one frame per two cycles
UP_Z = 0.30              # torso above this: the robot is up
DOWN_Z = 0.22            # torso below this: the robot is down (a fall)
SERVER_DIR_DEFAULT = "/opt/simsrv"


class LabError(Exception):
    pass


# ---------------------------------------------------------------------------
# Framing shared by the agent and the monitor port: 4-byte big-endian length.

def read_exact(sock, n):
    buf = bytearray()
    while len(buf) < n:
        chunk = sock.recv(n - len(buf))
        if not chunk:
            raise EOFError("connection closed")
        buf += chunk
    return bytes(buf)


def read_frame(sock):
    (n,) = struct.unpack(">I", read_exact(sock, 4))
    return read_exact(sock, n)


def send_frame(sock, text):
    data = text.encode()
    sock.sendall(struct.pack(">I", len(data)) + data)


# ---------------------------------------------------------------------------
# Scene graph. Nodes are numbered in pre-order; a full frame (RSG) gives the
# tree with meshes and transforms, later frames (RDS) repeat the same tree
# with only the transforms that changed.

TOKEN = re.compile(rb"\(|\)|[^\s()]+")


def mat_mul(a, b):
    """4x4 column-major product a*b."""
    r = [0.0] * 16
    for c in range(4):
        for row in range(4):
            r[c * 4 + row] = (a[row] * b[c * 4] + a[4 + row] * b[c * 4 + 1] +
                              a[8 + row] * b[c * 4 + 2] + a[12 + row] * b[c * 4 + 3])
    return r


IDENTITY = [1.0, 0, 0, 0, 0, 1.0, 0, 0, 0, 0, 1.0, 0, 0, 0, 0, 1.0]


class Scene:
    def __init__(self):
        self.parent = []      # pre-order index -> parent index (-1 for roots)
        self.slt = []         # pre-order index -> local transform or None
        self.robots = []      # (node index, team 'L'/'R', number)
        self.ball = None      # node index of the ball's mesh

    def full(self, tokens, start):
        self.parent, self.slt, self.robots, self.ball = [], [], [], None
        stack = []
        i = start
        depth = 0
        current = -1
        while i < len(tokens):
            t = tokens[i]
            if t == b"(":
                depth += 1
                if i + 1 < len(tokens) and tokens[i + 1] == b"nd":
                    idx = len(self.parent)
                    self.parent.append(stack[-1][0] if stack else -1)
                    self.slt.append(None)
                    stack.append((idx, depth))
                    current = idx
                    i += 2
                    continue
                if i + 1 < len(tokens) and tokens[i + 1] == b"SLT":
                    self.slt[current] = [float(x) for x in tokens[i + 2:i + 18]]
                    i += 19
                    depth -= 1
                    continue
                if i + 1 < len(tokens) and tokens[i + 1] == b"load":
                    name = tokens[i + 2]
                    if name.startswith(b"models/naobody"):
                        # the mesh sits in a turned frame under the torso's
                        self.robots.append([current, "?", 0])
                    elif name == b"models/soccerball.obj":
                        self.ball = current
                if i + 1 < len(tokens) and tokens[i + 1] == b"resetMaterials":
                    if self.robots and self.robots[-1][0] == current:
                        for m in tokens[i + 2:]:
                            if m == b")":
                                break
                            if m.startswith(b"matNum") and m[6:].isdigit():
                                self.robots[-1][2] = int(m[6:])
                            elif m == b"matLeft":
                                self.robots[-1][1] = "L"
                            elif m == b"matRight":
                                self.robots[-1][1] = "R"
            elif t == b")":
                if stack and stack[-1][1] == depth:
                    stack.pop()
                    current = stack[-1][0] if stack else -1
                depth -= 1
            i += 1

    def update(self, tokens, start):
        idx = -1
        i = start
        n = len(self.slt)
        while i < len(tokens):
            if tokens[i] == b"(" and i + 1 < len(tokens):
                nxt = tokens[i + 1]
                if nxt == b"nd":
                    idx += 1
                    i += 2
                    continue
                if nxt == b"SLT" and 0 <= idx < n:
                    self.slt[idx] = [float(x) for x in tokens[i + 2:i + 18]]
                    i += 19
                    continue
            i += 1

    def world(self, idx):
        chain = []
        while idx >= 0:
            chain.append(idx)
            idx = self.parent[idx]
        m = IDENTITY
        for j in reversed(chain):
            if self.slt[j] is not None:
                m = mat_mul(m, self.slt[j])
        return m


class Snapshot:
    """One monitor frame reduced to what the scenarios judge."""
    __slots__ = ("frame", "time", "mode", "score", "robots", "ball")

    def __init__(self, frame, time_, mode, score, robots, ball):
        self.frame = frame
        self.time = time_
        self.mode = mode
        self.score = score
        self.robots = robots   # {(team, num): (x, y, z, heading_deg, up_z)}
        self.ball = ball       # (x, y, z) or None


class Monitor:
    """Reads the monitor stream on a thread and keeps the latest snapshot and
    the history; sends scene commands."""

    def __init__(self, port):
        self.sock = None
        deadline = time.time() + 20
        while True:
            try:
                self.sock = socket.create_connection(("127.0.0.1", port), timeout=5)
                break
            except OSError:
                if time.time() > deadline:
                    raise LabError("monitor port %d does not answer" % port)
                time.sleep(0.2)
        self.sock.settimeout(None)
        self.scene = Scene()
        self.modes = []
        self.frames = 0
        self.game_time = 0.0
        self.mode = "?"
        self.score = (0, 0)
        self.latest = None
        self.history = []
        self.recording = False
        self.film_robot = None   # (team, number) whose body is recorded
        self.film = []
        self.cond = threading.Condition()
        self.lock = threading.Lock()
        self.closed = False
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def send(self, text):
        with self.lock:
            send_frame(self.sock, text)

    def _run(self):
        try:
            while True:
                self._frame(read_frame(self.sock))
        except Exception as e:  # a frame we cannot read ends the lab, loudly
            if not isinstance(e, (EOFError, OSError)):
                print("simlab: monitor stream: %r" % e, file=sys.stderr)
            with self.cond:
                self.closed = True
                self.cond.notify_all()

    def _frame(self, data):
        tokens = TOKEN.findall(data)
        # header: ((name value) ...)
        i = 1
        while i < len(tokens) and tokens[i] == b"(":
            key = tokens[i + 1]
            j = i + 2
            vals = []
            while tokens[j] != b")":
                vals.append(tokens[j])
                j += 1
            if key == b"play_modes":
                self.modes = [v.decode() for v in vals]
            elif key == b"time":
                self.game_time = float(vals[0])
            elif key == b"play_mode":
                k = int(vals[0])
                self.mode = self.modes[k] if k < len(self.modes) else str(k)
            elif key == b"score_left":
                self.score = (int(vals[0]), self.score[1])
            elif key == b"score_right":
                self.score = (self.score[0], int(vals[0]))
            i = j + 1
        i += 1
        kind = tokens[i + 1] if i + 1 < len(tokens) else b""
        body = i + 5  # past "(RSG 0 1)"
        if kind == b"RSG":
            self.scene.full(tokens, body)
        else:
            self.scene.update(tokens, body)
        robots = {}
        for idx, team, num in self.scene.robots:
            torso = self.scene.parent[self.scene.parent[idx]]
            m = self.scene.world(torso if torso >= 0 else idx)
            heading = math.degrees(math.atan2(m[5], m[4]))
            # torso axes: local x to the robot's right, y forward, z up;
            # the last two say how it lies (forward up: on the back,
            # right up: on its left side)
            robots[(team, num)] = (m[12], m[13], m[14], heading, m[10], m[6], m[2])
        ball = None
        if self.scene.ball is not None:
            m = self.scene.world(self.scene.ball)
            ball = (m[12], m[13], m[14])
        if self.film_robot is not None and self.recording:
            for idx, team, num in self.scene.robots:
                if (team, num) == self.film_robot:
                    torso = self.scene.parent[self.scene.parent[idx]]
                    self.film.append(body_points(self.scene, torso))
        with self.cond:
            self.frames += 1
            snap = Snapshot(self.frames, self.game_time, self.mode, self.score, robots, ball)
            self.latest = snap
            if self.recording:
                self.history.append(snap)
            self.cond.notify_all()

    def wait_frames(self, n, timeout=120):
        """Wait for n more frames (n * 0.04 s of simulated time); a stall is
        timeout seconds without any new frame, however long the wait."""
        with self.cond:
            target = self.frames + n
            seen = self.frames
            end = time.time() + timeout
            while self.frames < target:
                if self.closed:
                    raise LabError("the server closed the monitor connection")
                if self.frames != seen:
                    seen = self.frames
                    end = time.time() + timeout
                left = end - time.time()
                if left <= 0:
                    raise LabError("the simulation stalled (no monitor frames for %d s)" % timeout)
                self.cond.wait(min(left, 1.0))
            return self.latest

    def wait_for(self, pred, max_frames, timeout=120):
        """Wait until pred(snapshot) holds; returns it, or None after max_frames."""
        for _ in range(max_frames):
            s = self.wait_frames(1, timeout)
            if pred(s):
                return s
        return None

    def close(self):
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.sock.close()


# ---------------------------------------------------------------------------
# The server and the players.

def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


class Server:
    def __init__(self, folder, sync):
        self.folder = folder
        self.start = os.path.join(folder, "start-server.sh")
        self.stop_script = os.path.join(folder, "stop-server.sh")
        if not (os.access(self.start, os.X_OK) and os.access(self.stop_script, os.X_OK)):
            raise LabError("no simulation server in %s (install it with the simulator's "
                           "install.sh, or set SIMLAB_SERVER to its folder)" % folder)
        pidfile = os.path.join(folder, "server.pid")
        if os.path.exists(pidfile):
            # a pid file left behind, or one whose number another process has
            # since taken, does not count: only the server binary itself
            try:
                pid = int(open(pidfile).read().strip())
                exe = os.path.realpath("/proc/%d/exe" % pid)
            except (ValueError, OSError):
                exe = ""
            if exe and os.path.dirname(os.path.dirname(exe)) == os.path.realpath(folder):
                raise LabError("a server from %s is already running (pid %d); stop it first"
                               % (folder, pid))
        self.agent_port = free_port()
        self.monitor_port = free_port()
        self.env = dict(os.environ, SIMSRV_AGENT_PORT=str(self.agent_port),
                        SIMSRV_MONITOR_PORT=str(self.monitor_port))
        if sync:
            self.env["SIMSRV_SYNC"] = "1"
        else:
            self.env.pop("SIMSRV_SYNC", None)
        r = subprocess.run([self.start], env=self.env, stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, text=True)
        if r.returncode != 0:
            said = r.stdout.strip().splitlines()
            raise LabError("the server did not start: " +
                           (said[-1] if said else "%s exited with status %d" % (self.start, r.returncode)))
        self.running = True

    def stop(self):
        if self.running:
            subprocess.run([self.stop_script], env=self.env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            self.running = False


class Players:
    def __init__(self, agent, port, sync, logdir):
        self.agent, self.port, self.sync, self.logdir = agent, port, sync, logdir
        self.procs = []

    def start(self, num, team):
        cmd = [self.agent, "--port", str(self.port), "--num", str(num), "--name", team]
        if self.sync:
            cmd.append("--sync")
        log = open(os.path.join(self.logdir, "%s-%d.log" % (team, num)), "w")
        p = subprocess.Popen(cmd, cwd=ROOT, stdout=log, stderr=subprocess.STDOUT)
        self.procs.append(p)
        return p

    def stop(self):
        for p in self.procs:
            if p.poll() is None:
                p.terminate()
        for p in self.procs:
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
        self.procs = []


class Lab:
    """One server, one monitor and the players of a scenario."""

    def __init__(self, args, sync):
        self.args = args
        self.sync = sync
        self.server = Server(args.server, sync)
        # the players' output of the latest run, for a look after a bad trial
        self.logdir = os.path.join(ROOT, "logs", "simlab")
        os.makedirs(self.logdir, exist_ok=True)
        self.players = Players(args.agent, self.server.agent_port, sync, self.logdir)
        self.mon = None
        try:
            self.mon = Monitor(self.server.monitor_port)
            self.mon.wait_frames(1, 30)
        except Exception:
            self.close()
            raise

    def robot(self, snap, team, num):
        return snap.robots.get((team, num)) if snap else None

    def wait_robot(self, team, num, frames=750):
        s = self.mon.wait_for(lambda s: (team, num) in s.robots, frames)
        if s is None:
            raise LabError("robot %s%d never appeared on the field (see %s)" %
                           (team, num, self.logdir))
        return s

    def close(self):
        self.players.stop()
        if self.mon:
            self.mon.close()
        self.server.stop()


TEAM_WORD = {"L": "Left", "R": "Right"}


def place(lab, team, num, x, y, deg):
    lab.mon.send("(agent (unum %d) (team %s) (move %g %g 0.4 %g))" % (num, TEAM_WORD[team], x, y, deg - 90))


LAY = {  # scene rotations that lay a robot down, and the side it lands on
    "back": "(rot 90 0 0)",
    "front": "(rot -90 0 0)",
    "left": "(rot 0 -90 0)",
    "right": "(rot 0 90 0)",
}


def lay(lab, team, num, x, y, side):
    lab.mon.send("(agent (unum %d) (team %s) (pos %g %g 0.12) %s)" %
                 (num, TEAM_WORD[team], x, y, LAY[side]))


def ball_to(lab, x, y):
    lab.mon.send("(ball (pos %g %g 0.042) (vel 0 0 0))" % (x, y))


def count_falls(track):
    """Falls in a list of torso heights: each drop below DOWN_Z after being up."""
    falls, up = 0, True
    for z in track:
        if up and z < DOWN_Z:
            falls += 1
            up = False
        elif not up and z > UP_Z:
            up = True
    return falls


# ---------------------------------------------------------------------------
# Scenarios. Each takes the lab and the trial number and returns a dict of
# figures; "ok" says whether the trial met its goal.

def settle(lab, team, num, frames):
    lab.mon.film_robot = (team, num)
    lab.wait_robot(team, num)
    lab.mon.wait_frames(frames)


def sc_stand(lab, trial, args):
    if trial == 0:
        lab.players.start(9, args.team)
        settle(lab, "L", 9, 100)
    lab.mon.history, lab.mon.film = [], []
    lab.mon.recording = True
    lab.mon.wait_frames(int(args.seconds / FRAME_DT))
    lab.mon.recording = False
    zs = [s.robots[("L", 9)][2] for s in lab.mon.history if ("L", 9) in s.robots]
    falls = count_falls(zs)
    return {"falls": falls, "min_z": round(min(zs), 3), "ok": falls == 0}


def sc_getup(side):
    def run(lab, trial, args):
        # a fresh player each trial: one that could not get up would still be
        # running its stand-up motion
        fresh_player(lab, 9, args.team)
        x, y = -3.0, 0.0
        place_standing(lab, 9, x, y, 0)
        lab.mon.wait_frames(25)
        lay(lab, "L", 9, x, y, side)
        # the clock starts when the robot is seen lying
        s = lab.mon.wait_for(lambda s: lab.robot(s, "L", 9)[2] < DOWN_Z, 50)
        t0 = s.frame if s else lab.mon.frames
        limit = int(args.seconds / FRAME_DT)
        up_since = None
        lab.mon.history, lab.mon.film = [], []
        lab.mon.recording = True
        result = None
        while lab.mon.frames - t0 < limit + 25:
            s = lab.mon.wait_frames(1)
            z = lab.robot(s, "L", 9)[2]
            if z > UP_Z:
                if up_since is None:
                    up_since = s.frame
                if s.frame - up_since >= 25:
                    result = (up_since - t0) * FRAME_DT
                    break
            else:
                up_since = None
                if s.frame - t0 >= limit:
                    break
        lab.mon.recording = False
        if args.trace:
            for h in lab.mon.history[::3]:
                r = h.robots[("L", 9)]
                print("  t=%5.2f z=%.2f up=%+.2f fwd=%+.2f right=%+.2f" %
                      ((h.frame - t0) * FRAME_DT, r[2], r[4], r[5], r[6]), file=sys.stderr)
        return {"ok": result is not None and result <= args.seconds,
                "time": None if result is None else round(result, 2)}
    return run


def fresh_player(lab, num, team, mode=None):
    """A new player process: one that fell and could not get up would still
    be running its stand-up motion when the next trial places it."""
    lab.players.stop()
    # before kick-off nothing but beams moves a player: it stands where put
    lab.mon.send("(playMode BeforeKickOff)")
    lab.mon.wait_frames(10)
    lab.players.start(num, team)
    settle(lab, "L", num, 100)
    if mode:
        lab.mon.send("(playMode %s)" % mode)


def place_standing(lab, num, x, y, deg, settle=40):
    """Put a robot on its feet at a spot and wait until it stands there."""
    for _ in range(3):
        place(lab, "L", num, x, y, deg)
        lab.mon.wait_frames(settle)
        r = lab.robot(lab.mon.latest, "L", num)
        if r and r[2] > UP_Z and math.hypot(r[0] - x, r[1] - y) < 0.2:
            return
    raise LabError("robot L%d does not stand at (%g, %g) after being placed there (torso at %s)"
                   % (num, x, y, None if r is None else "%.2f %.2f %.2f" % r[:3]))


def sc_walk(lab, trial, args):
    # The attacker alone is its own closest player and walks to the ball.
    # every trial starts from a fresh player, whatever the last one left running
    fresh_player(lab, 9, args.team)
    sx, sy = -8.0, 0.0
    bx, by = sx + 5.2, sy
    tx, ty = bx - 0.2, by
    place_standing(lab, 9, sx, sy, 0)
    # before kick-off the referee keeps the ball on the centre spot
    lab.mon.send("(playMode PlayOn)")
    ball_to(lab, bx, by)
    t0 = lab.mon.frames
    lab.mon.history, lab.mon.film = [], []
    lab.mon.recording = True
    best, reached, down = 1e9, None, 0
    limit = int(args.seconds / FRAME_DT)
    while lab.mon.frames - t0 < limit:
        s = lab.mon.wait_frames(1)
        r = lab.robot(s, "L", 9)
        d = math.hypot(r[0] - tx, r[1] - ty)
        best = min(best, d)
        if d < 0.3 and reached is None:
            reached = (s.frame - t0) * FRAME_DT
            break
        # down for two seconds: the trial has failed, the rest tells nothing
        down = down + 1 if r[2] < DOWN_Z else 0
        if down > 50:
            break
    lab.mon.recording = False
    zs = [s.robots[("L", 9)][2] for s in lab.mon.history]
    falls = count_falls(zs)
    return {"ok": falls == 0 and reached is not None, "falls": falls,
            "time": None if reached is None else round(reached, 2),
            "end_error": round(best, 2), "track": [(s.robots[("L", 9)][0], s.robots[("L", 9)][1])
                                                    for s in lab.mon.history],
            "ball_track": [s.ball[:2] for s in lab.mon.history if s.ball]}


def sc_turn(lab, trial, args):
    # Player 10 turns to face the opponent side and otherwise steps in place.
    fresh_player(lab, 10, args.team)
    place_standing(lab, 10, -3, 0, 180)
    lab.mon.send("(playMode PlayOn)")
    ball_to(lab, 2, 0)
    t0 = lab.mon.frames
    lab.mon.history, lab.mon.film = [], []
    lab.mon.recording = True
    done = None
    limit = int(args.seconds / FRAME_DT)
    while lab.mon.frames - t0 < limit:
        s = lab.mon.wait_frames(1)
        r = lab.robot(s, "L", 10)
        if abs(r[3]) < 15 and done is None:
            done = (s.frame - t0) * FRAME_DT
            lab.mon.wait_frames(50)  # a turn that ends in a fall counts
            break
    lab.mon.recording = False
    zs = [s.robots[("L", 10)][2] for s in lab.mon.history]
    falls = count_falls(zs)
    return {"ok": falls == 0 and done is not None, "falls": falls,
            "time": None if done is None else round(done, 2)}


def sc_sidestep(lab, trial, args):
    # The goalkeeper keeps to its line by side steps, toward the ball's side.
    fresh_player(lab, 1, args.team)
    y0 = -1.0 if trial % 2 == 0 else 1.0
    # the goalkeeper keeps to its line even before kick-off: no time to settle
    place_standing(lab, 1, -14.5, y0, 0, settle=8)
    lab.mon.send("(playMode PlayOn)")
    ball_to(lab, -6, 0)
    y0 = lab.robot(lab.mon.latest, "L", 1)[1]
    lab.mon.history, lab.mon.film = [], []
    lab.mon.recording = True
    lab.mon.wait_frames(int(args.seconds / FRAME_DT))
    lab.mon.recording = False
    h = lab.mon.history
    zs = [s.robots[("L", 1)][2] for s in h]
    moved = h[-1].robots[("L", 1)][1] - y0
    toward = -moved if y0 > 0 else moved
    drift = abs(h[-1].robots[("L", 1)][0] + 14.5)
    falls = count_falls(zs)
    return {"ok": falls == 0 and toward > 0.8, "falls": falls, "sideways": round(toward, 2),
            "forward_drift": round(drift, 2)}


def sc_kick(lab, trial, args):
    # The attacker with the ball in front of it, facing the opponent goal.
    fresh_player(lab, 9, args.team)
    # in the own half: before kick-off the referee keeps robots out of the other
    place_standing(lab, 9, -5, 0, 0)
    lab.mon.send("(playMode PlayOn)")
    ball_to(lab, -4.6, 0)
    s = lab.mon.wait_for(lambda s: s.ball and math.hypot(s.ball[0] + 4.6, s.ball[1]) < 0.05, 25)
    t0 = s.frame if s else lab.mon.frames
    lab.mon.history, lab.mon.film = [], []
    lab.mon.recording = True
    limit = int(args.seconds / FRAME_DT)
    start = (-4.6, 0.0)
    far, direction = 0.0, None
    while lab.mon.frames - t0 < limit:
        s = lab.mon.wait_frames(1)
        if s.ball:
            d = math.hypot(s.ball[0] - start[0], s.ball[1] - start[1])
            if d > far:
                far = d
                direction = math.degrees(math.atan2(s.ball[1] - start[1], s.ball[0] - start[0]))
    lab.mon.recording = False
    zs = [s.robots[("L", 9)][2] for s in lab.mon.history]
    if args.trace:
        for h in lab.mon.history[::3]:
            r = h.robots[("L", 9)]
            print("  t=%5.2f z=%.2f up=%+.2f x=%.2f y=%.2f ball=%.2f,%.2f" %
                  ((h.frame - t0) * FRAME_DT, r[2], r[4], r[0], r[1], h.ball[0], h.ball[1]), file=sys.stderr)
    # aim: the opponent goal centre
    aim = math.degrees(math.atan2(0 - start[1], 15 - start[0]))
    err = None if direction is None else round(abs((direction - aim + 180) % 360 - 180), 1)
    return {"ok": far > 1.0, "distance": round(far, 2), "direction_error": err,
            "falls": count_falls(zs)}


def sc_team(lab, trial, args):
    for n in range(1, 12):
        lab.players.start(n, args.team)
        time.sleep(0.05 if lab.sync else 0.3)
    if args.opponent:
        for n in range(1, 12):
            lab.players.start(n, args.team + "B")
            time.sleep(0.05 if lab.sync else 0.3)
    want = 22 if args.opponent else 11
    s = lab.mon.wait_for(lambda s: len(s.robots) >= want, 2000)
    if s is None:
        raise LabError("only %d robots reached the field" % len(lab.mon.latest.robots))
    lab.mon.wait_frames(int(4 / FRAME_DT))
    lab.mon.send("(kickOff Left)")
    lab.mon.history, lab.mon.film = [], []
    lab.mon.recording = True
    lab.mon.wait_frames(int(args.seconds / FRAME_DT))
    lab.mon.recording = False
    h = lab.mon.history
    ours = [k for k in h[0].robots if k[0] == "L"]
    upright = total = falls = moved = 0
    for k in ours:
        zs = [s.robots[k][2] for s in h if k in s.robots]
        upright += sum(1 for z in zs if z > UP_Z)
        total += len(zs)
        falls += count_falls(zs)
        # moved off by the referee: the torso jumps beyond the touch line
        for a, b in zip(h, h[1:]):
            if k in a.robots and k in b.robots:
                ra, rb = a.robots[k], b.robots[k]
                if math.hypot(ra[0] - rb[0], ra[1] - rb[1]) > 1.0 and abs(rb[1]) >= 9.9:
                    moved += 1
    ball0 = h[0].ball or (0, 0, 0)
    best = max((s.ball[0] for s in h if s.ball), default=0.0)
    goals = h[-1].score[0]
    minutes = len(ours) * len(h) * FRAME_DT / 60.0
    return {"ok": True, "upright": round(100.0 * upright / max(total, 1), 1),
            "falls_per_robot_min": round(falls / max(minutes, 1e-9), 2),
            "moved_off": moved, "ball_progress": round(best - ball0[0], 2),
            "ball_end_x": round(h[-1].ball[0], 2) if h[-1].ball else None,
            "goals": goals, "conceded": h[-1].score[1],
            "tracks": {"%s%d" % k: [(s.robots[k][0], s.robots[k][1]) for s in h[::5] if k in s.robots]
                       for k in h[-1].robots},
            "ball_track": [s.ball[:2] for s in h[::5] if s.ball]}


SCENARIOS = {
    "stand": (sc_stand, 60, True),
    "getup-back": (sc_getup("back"), 6, True),
    "getup-front": (sc_getup("front"), 6, True),
    "getup-left": (sc_getup("left"), 6, True),
    "getup-right": (sc_getup("right"), 6, True),
    "walk": (sc_walk, 40, True),
    "turn": (sc_turn, 20, True),
    "sidestep": (sc_sidestep, 10, True),
    "kick": (sc_kick, 15, True),
    "team": (sc_team, 60, False),
}
# stand, getup-* and turn share one player per run; walk and kick one too.


# ---------------------------------------------------------------------------
# Output.

# A filmstrip: a side view of one robot as a stick figure, one panel per
# sampled frame, written as a PNG without any imaging library.

def _png(path, w, h, pix):
    raw = b"".join(b"\x00" + bytes(pix[y * w * 3:(y + 1) * w * 3]) for y in range(h))

    def chunk(t, d):
        c = struct.pack(">I", len(d)) + t + d
        return c + struct.pack(">I", zlib.crc32(t + d) & 0xffffffff)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


class _Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.p = bytearray([255] * (w * h * 3))

    def dot(self, x, y, c):
        x, y = int(x), int(y)
        if 0 <= x < self.w and 0 <= y < self.h:
            i = (y * self.w + x) * 3
            self.p[i:i + 3] = bytes(c)

    def line(self, x0, y0, x1, y1, c, th=1):
        n = int(max(abs(x1 - x0), abs(y1 - y0))) + 1
        for k in range(n + 1):
            x, y = x0 + (x1 - x0) * k / n, y0 + (y1 - y0) * k / n
            for dx in range(-th + 1, th):
                for dy in range(-th + 1, th):
                    self.dot(x + dx, y + dy, c)


# body points by their pre-order distance from the torso node of a robot
BODY = {"torso": 0, "head": 7, "rsh": 10, "relb": 14, "rhand": 16, "lsh": 18, "lelb": 22,
        "lhand": 24, "rknee": 32, "rfoot": 36, "lhip": 38, "lknee": 44, "lfoot": 48}
SEGMENTS = [("head", "torso", (0, 0, 0)), ("torso", "lhip", (0, 0, 200)), ("lhip", "lknee", (0, 0, 200)),
            ("lknee", "lfoot", (0, 0, 200)), ("lhip", "rknee", (0, 160, 255)), ("rknee", "rfoot", (0, 160, 255)),
            ("torso", "lsh", (200, 0, 0)), ("lsh", "lelb", (200, 0, 0)), ("lelb", "lhand", (200, 0, 0)),
            ("torso", "rsh", (255, 150, 0)), ("rsh", "relb", (255, 150, 0)), ("relb", "rhand", (255, 150, 0))]


def body_points(scene, torso):
    pts = {}
    for name, off in BODY.items():
        if torso + off < len(scene.slt):
            m = scene.world(torso + off)
            pts[name] = (m[12], m[13], m[14])
    return pts


def filmstrip(path, frames, view="side", cols=10, scale=220, cell=160):
    """frames: body_points dicts; seen from the robot's side (falls forward and
    back) or from its front (falls to a side)."""
    if not frames:
        return
    # the body's long axis when it lies, its heading when it stands
    a = frames[0]
    dx, dy = a["head"][0] - a["lfoot"][0], a["head"][1] - a["lfoot"][1]
    if math.hypot(dx, dy) < 0.1:
        ex, ey = a["lelb"][0] - a["relb"][0], a["lelb"][1] - a["relb"][1]
        dx, dy = -ey, ex
    n = math.hypot(dx, dy) or 1.0
    ax = (dx / n, dy / n)
    if view == "front":
        ax = (-ax[1], ax[0])
    rows = (len(frames) + cols - 1) // cols
    cv = _Canvas(cols * cell, rows * cell)
    for i, f in enumerate(frames):
        ox, oy = (i % cols) * cell, (i // cols) * cell
        cv.line(ox, oy + cell - 10, ox + cell, oy + cell - 10, (120, 120, 120))
        cx = f["torso"][0] * ax[0] + f["torso"][1] * ax[1]

        def P(name):
            x, y, z = f[name]
            return ox + cell / 2 + (x * ax[0] + y * ax[1] - cx) * scale, oy + cell - 10 - z * scale
        for p, q, c in SEGMENTS:
            if p in f and q in f:
                x0, y0 = P(p)
                x1, y1 = P(q)
                cv.line(x0, y0, x1, y1, c, 2)
        cv.line(ox + cell - 1, oy, ox + cell - 1, oy + cell, (200, 200, 200))
    _png(path, cols * cell, rows * cell, cv.p)

def svg(path, tracks, ball_track, title):
    W, H, S = 30, 20, 30  # metres, pixels per metre
    def px(x, y):
        return ((x + W / 2 + 1) * S, (H / 2 + 1 - y) * S)
    colours = ["#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#8c564b", "#e377c2",
               "#7f7f7f", "#bcbd22", "#17becf", "#ff7f0e", "#393b79"]
    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d">' % ((W + 2) * S, (H + 2) * S + 30),
           '<rect width="100%" height="100%" fill="#2e7d32"/>']
    x0, y0 = px(-15, 10)
    out.append('<rect x="%g" y="%g" width="%g" height="%g" fill="none" stroke="white" stroke-width="2"/>'
               % (x0, y0, W * S, H * S))
    a, b = px(0, 10)
    c, d = px(0, -10)
    out.append('<line x1="%g" y1="%g" x2="%g" y2="%g" stroke="white" stroke-width="2"/>' % (a, b, c, d))
    cx, cy = px(0, 0)
    out.append('<circle cx="%g" cy="%g" r="%g" fill="none" stroke="white" stroke-width="2"/>' % (cx, cy, 2 * S))
    for gx in (-15, 15):
        g1, g2 = px(gx, 1.05)
        g3, g4 = px(gx + (-0.6 if gx < 0 else 0.6), -1.05)
        out.append('<rect x="%g" y="%g" width="%g" height="%g" fill="#ffeb3b"/>'
                   % (min(g1, g3), g2, abs(g3 - g1), g4 - g2))
    for i, (name, pts) in enumerate(sorted(tracks.items())):
        if not pts:
            continue
        col = colours[i % len(colours)] if name.startswith("L") else "#fdd835"
        p = " ".join("%.1f,%.1f" % px(x, y) for x, y in pts)
        out.append('<polyline points="%s" fill="none" stroke="%s" stroke-width="2"/>' % (p, col))
        ex, ey = px(*pts[-1])
        out.append('<circle cx="%g" cy="%g" r="5" fill="%s"/>' % (ex, ey, col))
        out.append('<text x="%g" y="%g" font-size="12" fill="white">%s</text>' % (ex + 6, ey - 6, name))
    if ball_track:
        p = " ".join("%.1f,%.1f" % px(x, y) for x, y in ball_track)
        out.append('<polyline points="%s" fill="none" stroke="white" stroke-dasharray="4 3" stroke-width="2"/>' % p)
        bx, by = px(*ball_track[-1])
        out.append('<circle cx="%g" cy="%g" r="6" fill="white" stroke="black"/>' % (bx, by))
    out.append('<text x="10" y="%d" font-size="16" fill="white">%s</text>' % ((H + 2) * S + 20, title))
    out.append("</svg>")
    with open(path, "w") as f:
        f.write("\n".join(out))


def summarize(name, results):
    n = len(results)
    ok = sum(1 for r in results if r.get("ok"))
    summary = {"scenario": name, "trials": n, "ok": ok, "ok_rate": round(100.0 * ok / max(n, 1), 1)}
    numeric = {}
    for r in results:
        for k, v in r.items():
            if k != "ok" and isinstance(v, (int, float)) and not isinstance(v, bool):
                numeric.setdefault(k, []).append(v)
    for k, vs in numeric.items():
        vs = sorted(vs)
        summary[k + "_median"] = round(vs[len(vs) // 2] if len(vs) % 2 else (vs[len(vs) // 2 - 1] + vs[len(vs) // 2]) / 2, 3)
        summary[k + "_max"] = round(vs[-1], 3)
        summary[k + "_min"] = round(vs[0], 3)
    return summary


def public(r):
    return {k: v for k, v in r.items() if k not in ("track", "ball_track", "tracks")}


def main():
    ap = argparse.ArgumentParser(description="Measure the player on the real simulation server.")
    ap.add_argument("scenarios", nargs="+", help="scenario names: " + ", ".join(SCENARIOS))
    ap.add_argument("-n", "--trials", type=int, default=1, help="trials per scenario")
    ap.add_argument("-t", "--seconds", type=float, help="seconds per trial (default per scenario)")
    ap.add_argument("--sync", dest="sync", action="store_true", default=None,
                    help="run the server in synchronous mode (fast; default except for team)")
    ap.add_argument("--realtime", dest="sync", action="store_false",
                    help="run the server in real time (default for team)")
    ap.add_argument("--opponent", action="store_true", help="team: a second team of the same build")
    ap.add_argument("--team", default="Orvane3D", help="team name of the players")
    ap.add_argument("--json", action="store_true", help="print JSON instead of the table")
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
    ap.add_argument("--trace", action="store_true", help="getup: print the torso's pose over time")
    ap.add_argument("--svg", help="team and walk: write a top view of the tracks to this file")
    ap.add_argument("--agent", default=os.path.join(ROOT, "build", "agent"))
    ap.add_argument("--server", default=os.environ.get("SIMLAB_SERVER", SERVER_DIR_DEFAULT),
                    help="folder with start-server.sh and stop-server.sh (env SIMLAB_SERVER)")
    args = ap.parse_args()
    for s in args.scenarios:
        if s not in SCENARIOS:
            ap.error("unknown scenario '%s' (known: %s)" % (s, ", ".join(SCENARIOS)))
    if not os.access(args.agent, os.X_OK):
        ap.error("no player binary at %s (build first)" % args.agent)

    summaries, all_results = [], {}
    lab = None

    def stop(signum, frame):
        raise KeyboardInterrupt
    signal.signal(signal.SIGTERM, stop)
    try:
        for name in args.scenarios:
            fn, default_seconds, default_sync = SCENARIOS[name]
            sync = default_sync if args.sync is None else args.sync
            run_args = argparse.Namespace(**vars(args))
            run_args.seconds = args.seconds or default_seconds
            lab = Lab(args, sync)
            results = []
            try:
                trials = 1 if name == "team" and args.trials < 1 else args.trials
                for k in range(trials):
                    if name == "team" and k > 0:
                        lab.close()
                        lab = Lab(args, sync)
                    r = fn(lab, k, run_args)
                    results.append(r)
                    line = "%s trial %d: %s" % (name, k + 1, " ".join(
                        "%s=%s" % (a, b) for a, b in public(r).items()))
                    print(line, file=sys.stderr if args.json else sys.stdout, flush=True)
                    if args.film and lab.mon.film:
                        path = args.film
                        if trials > 1:
                            path = re.sub(r"(\.png)?$", "-%d.png" % (k + 1), args.film, count=1)
                        a = int(args.film_from / FRAME_DT)
                        b = int(args.film_to / FRAME_DT) if args.film_to else None
                        filmstrip(path, lab.mon.film[a:b:args.film_step], args.film_view)
                    if args.svg and ("tracks" in r or "track" in r):
                        tracks = r.get("tracks") or {"L9": r["track"]}
                        svg(args.svg, tracks, r.get("ball_track", []),
                            "%s trial %d  %s" % (name, k + 1, " ".join(
                                "%s=%s" % (a, b) for a, b in public(r).items())))
            finally:
                lab.close()
                lab = None
            all_results[name] = [public(r) for r in results]
            summaries.append(summarize(name, results))
    except LabError as e:
        print("simlab: %s" % e, file=sys.stderr)
        return 2
    except KeyboardInterrupt:
        if lab:
            lab.close()
        return 130
    if args.json:
        print(json.dumps({"summaries": summaries, "trials": all_results}, indent=1))
    else:
        keys = []
        for s in summaries:
            for k in s:
                if k not in keys and k != "scenario":
                    keys.append(k)
        print()
        print("%-12s " % "scenario" + " ".join("%s" % k for k in keys))
        for s in summaries:
            print("%-12s " % s["scenario"] + " ".join(str(s.get(k, "-")) for k in keys))
    if args.min_ok is not None:
        short = [s for s in summaries if s["ok_rate"] < args.min_ok]
        for s in short:
            print("simlab: %s met its goal in %d of %d trials, below %g %%" %
                  (s["scenario"], s["ok"], s["trials"], args.min_ok), file=sys.stderr)
        if short:
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
