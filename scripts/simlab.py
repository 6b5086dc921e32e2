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
import shlex
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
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
    __slots__ = ("frame", "time", "clock", "mode", "score", "robots", "ball")

    def __init__(self, frame, time_, mode, score, robots, ball, clock=0.0):
        self.frame = frame
        self.time = time_
        # seconds of simulation since the monitor connected: the game time
        # where it runs, 0.04 s a frame before kick-off (where it stands still)
        self.clock = clock
        self.mode = mode
        self.score = score
        # {(team, num): (x, y, z, heading_deg, up_z, forward_z, right_z)}
        self.robots = robots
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
        self.clock = 0.0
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

    def _tick(self, before):
        """Advance the clock by the game time that passed; before kick-off
        the game time stands still and a frame is two cycles."""
        dt = self.game_time - before
        if 0 < dt < 1.0:
            self.clock += dt
        elif dt == 0 and self.mode == "BeforeKickOff":
            self.clock += FRAME_DT

    def _frame(self, data):
        before = self.game_time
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
        self._tick(before)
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
            snap = Snapshot(self.frames, self.game_time, self.mode, self.score, robots, ball,
                            self.clock)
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

    def wait_seconds(self, seconds, timeout=120):
        """Wait until the clock has advanced by this many seconds."""
        end = self.latest.clock + seconds
        s = self.latest
        while s.clock < end - 1e-6:
            s = self.wait_frames(1, timeout)
        return s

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


def listening_inodes(port):
    """Socket inodes LISTENing on a TCP port (IPv4 and IPv6)."""
    found = set()
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as f:
                next(f)
                for line in f:
                    cols = line.split()
                    if len(cols) > 9 and cols[3] == "0A" and int(cols[1].rsplit(":", 1)[1], 16) == port:
                        found.add(cols[9])
        except OSError:
            pass
    return found


def socket_inodes(pid):
    found = set()
    try:
        for fd in os.listdir("/proc/%d/fd" % pid):
            try:
                link = os.readlink("/proc/%d/fd/%s" % (pid, fd))
            except OSError:
                continue
            if link.startswith("socket:["):
                found.add(link[8:-1])
    except OSError:
        pass
    return found


def server_environment(folder, home, sync, rules):
    """The environment the server binary needs: its libraries, a private HOME
    (it copies its init scripts under HOME and would prefer stale copies from
    an earlier run), no display, and the lab's switches."""
    env = dict(os.environ)
    libs = [os.path.join(folder, "lib")]
    libdir = os.path.join(folder, "lib")
    if os.path.isdir(libdir):
        libs += sorted(os.path.join(libdir, d) for d in os.listdir(libdir)
                       if os.path.isdir(os.path.join(libdir, d)))
    if env.get("LD_LIBRARY_PATH"):
        libs.append(env["LD_LIBRARY_PATH"])
    env["LD_LIBRARY_PATH"] = ":".join(libs)
    env["HOME"] = home
    env.pop("DISPLAY", None)
    for k in ("SIMSRV_SYNC", "SIMSRV_TEAM_RULES", "SIMSRV_AGENT_PORT", "SIMSRV_MONITOR_PORT"):
        env.pop(k, None)
    if sync:
        env["SIMSRV_SYNC"] = "1"
    if rules:
        env["SIMSRV_TEAM_RULES"] = rules
    return env


class Server:
    """A server of its own for one lab run: its own ports, HOME and working
    folder, so that several runs can go on at once on one machine. Stops
    exactly the process it started."""

    def __init__(self, folder, sync, rules=None, attempts=3):
        self.folder = folder
        self.binary = os.path.join(folder, "bin", "simsrv")
        if not os.access(self.binary, os.X_OK):
            raise LabError("no simulation server in %s (install it with the simulator's "
                           "install.sh, or set SIMLAB_SERVER to its folder)" % folder)
        self.proc = None
        self.tmp = None
        said = ""
        # a free port can be taken by someone else between our look and the
        # server's bind: then try again on other ports
        for _ in range(attempts):
            said = self._start(sync, rules)
            if self.proc is not None:
                return
        raise LabError("the server did not start: " + said)

    def _start(self, sync, rules):
        self.tmp = tempfile.mkdtemp(prefix="simlab-")
        home = os.path.join(self.tmp, "home")
        os.mkdir(home)
        self.log = os.path.join(self.tmp, "server.log")
        self.agent_port = free_port()
        self.monitor_port = free_port()
        while self.monitor_port == self.agent_port:
            self.monitor_port = free_port()
        env = server_environment(self.folder, home, sync, rules)
        with open(self.log, "w") as log:
            proc = subprocess.Popen([self.binary, "--agent-port", str(self.agent_port),
                                     "--server-port", str(self.monitor_port)],
                                    cwd=self.tmp, env=env, stdout=log, stderr=subprocess.STDOUT,
                                    stdin=subprocess.DEVNULL, start_new_session=True)
        deadline = time.time() + 30
        while time.time() < deadline:
            if proc.poll() is not None:
                break
            mine = socket_inodes(proc.pid)
            if (listening_inodes(self.agent_port) & mine) and (listening_inodes(self.monitor_port) & mine):
                self.proc = proc
                return ""
            time.sleep(0.1)
        if proc.poll() is None:
            proc.kill()
            proc.wait()
            said = "it did not open its ports within 30 s"
        else:
            said = "it exited with status %d" % proc.returncode
        try:
            with open(self.log) as f:
                tail = f.read().strip().splitlines()[-3:]
        except OSError:
            tail = []
        if tail:
            said += " (its log ends: %s)" % " | ".join(tail)
        shutil.rmtree(self.tmp, ignore_errors=True)
        self.tmp = None
        return said

    def stop(self):
        if self.proc is not None:
            if self.proc.poll() is None:
                self.proc.terminate()
                try:
                    self.proc.wait(10)
                except subprocess.TimeoutExpired:
                    self.proc.kill()
                    self.proc.wait()
            self.proc = None
        if self.tmp:
            shutil.rmtree(self.tmp, ignore_errors=True)
            self.tmp = None


class TrialError(Exception):
    """A trial that cannot be judged (a player died, a robot vanished): it
    fails, loudly, and the run goes on with the next trial."""


class Players:
    """Our player processes (and, for a match, the opponent's)."""

    def __init__(self, agent, port, sync, logdir):
        self.agent, self.port, self.sync, self.logdir = agent, port, sync, logdir
        self.procs = []   # (process, team name, number)

    def start(self, num, team, type_=0, extra=(), agent=None, cwd=None):
        cmd = [agent or self.agent, "--port", str(self.port), "--num", str(num), "--name", team]
        if type_:
            # only when asked for: a player without the option still runs type 0
            cmd += ["--type", str(type_)]
        if self.sync:
            cmd.append("--sync")
        cmd += list(extra)
        log = open(os.path.join(self.logdir, "%s-%d.log" % (team, num)), "w")
        p = subprocess.Popen(cmd, cwd=cwd or ROOT, stdout=log, stderr=subprocess.STDOUT,
                             stdin=subprocess.DEVNULL)
        log.close()
        self.procs.append((p, team, num))
        return p

    def dead(self):
        """The players that have exited: [(team, number, status)]."""
        return [(team, num, p.returncode) for p, team, num in self.procs if p.poll() is not None]

    def stop(self):
        for p, _, _ in self.procs:
            if p.poll() is None:
                p.terminate()
        for p, _, _ in self.procs:
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        self.procs = []


class Placeholder:
    """A robot of another team that keeps the left side taken, so that our
    robot plays on the right in one-robot scenarios. It sends no joint
    commands (it stands still where the lab puts it) and ends every reply with
    (syn), so that the synchronous mode does not wait for it."""

    TEAM = "LabLeft"

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=10)
        send_frame(self.sock, "(scene rsg/agent/nao/nao.rsg)")
        read_frame(self.sock)
        send_frame(self.sock, "(init (unum 1) (teamname %s))(syn)" % self.TEAM)
        self.sock.settimeout(None)
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        try:
            while True:
                read_frame(self.sock)
                send_frame(self.sock, "(syn)")
        except (EOFError, OSError):
            pass

    def close(self):
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.sock.close()


class Lab:
    """One server, one monitor and the players of a scenario."""

    def __init__(self, args, sync, logdir):
        self.args = args
        self.sync = sync
        self.side = "R" if getattr(args, "side", "left") == "right" else "L"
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

    def robot(self, snap, team, num):
        return snap.robots.get((team, num)) if snap else None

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
        and stands out of the way, beyond its own goal line."""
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

    def record(self, seconds, stop=None, after=0.0):
        """Record frames for up to `seconds` of simulated time. Once stop(snap)
        holds, record `after` seconds more (also past the limit) and end. A
        player that exits ends the trial as a failure."""
        mon = self.mon
        mon.history, mon.film = [], []
        mon.recording = True
        try:
            s = mon.latest
            end = s.clock + seconds
            while s.clock < end - 1e-6:
                s = mon.wait_frames(1)
                self.check_players()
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


TEAM_WORD = {"L": "Left", "R": "Right"}


# ---------------------------------------------------------------------------
# Our own frame. Scenarios are written as if our team played on the left
# (attacking +x); on the right the monitor's field coordinates are turned by
# 180 degrees about the centre spot, both ways.

def own_point(side, p):
    if side == "L" or p is None:
        return p
    return (-p[0], -p[1]) + tuple(p[2:])


def wrap180(deg):
    return (deg + 180.0) % 360.0 - 180.0


def own_robot(side, r):
    """(x, y, z, heading, up_z, forward_z, right_z): turning about the vertical
    changes the position and heading, not how the torso tilts."""
    if side == "L" or r is None:
        return r
    return (-r[0], -r[1], r[2], wrap180(r[3] + 180.0)) + tuple(r[4:])


def place(lab, team, num, x, y, deg):
    """Place a robot standing, in field coordinates."""
    lab.mon.send("(agent (unum %d) (team %s) (move %g %g 0.4 %g))" % (num, TEAM_WORD[team], x, y, deg - 90))


def place_own(lab, num, x, y, deg):
    fx, fy = own_point(lab.side, (x, y))
    place(lab, lab.side, num, fx, fy, deg if lab.side == "L" else wrap180(deg + 180.0))


LAY = {  # scene rotations that lay a robot down, and the side it lands on
    "back": "(rot 90 0 0)",
    "front": "(rot -90 0 0)",
    "left": "(rot 0 -90 0)",
    "right": "(rot 0 90 0)",
}


def lay(lab, num, x, y, side):
    """Lay our robot down at a spot of our own frame."""
    fx, fy = own_point(lab.side, (x, y))
    lab.mon.send("(agent (unum %d) (team %s) (pos %g %g 0.12) %s)" %
                 (num, TEAM_WORD[lab.side], fx, fy, LAY[side]))


def ball_to(lab, x, y):
    """Put the ball at rest at a spot of our own frame."""
    fx, fy = own_point(lab.side, (x, y))
    lab.mon.send("(ball (pos %g %g 0.042) (vel 0 0 0))" % (fx, fy))


# ---------------------------------------------------------------------------
# Judging: pure functions over recorded tracks.

UP_AXIS = 0.8   # "up" also needs the torso's up-axis within about 37 degrees of vertical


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
    return {"travel": round(travel, 2), "direction_error": round(abs(wrap180(direction - want)), 1)}


# ---------------------------------------------------------------------------
# Robot types.

def parse_types(text):
    """A line-up by player number 1..11: eleven types 0..4, comma separated."""
    parts = [p.strip() for p in text.split(",")]
    if len(parts) != 11 or not all(len(p) == 1 and p in "01234" for p in parts):
        raise ValueError("types must be eleven numbers 0-4, one per player 1..11, "
                         "separated by commas (got '%s')" % text)
    return [int(p) for p in parts]


def mixed_rule_faults(types):
    """What a line-up breaks in the mixed team rules (empty when legal)."""
    counts = sorted((types.count(t) for t in set(types)), reverse=True)
    faults = []
    if counts[0] > 7:
        faults.append("%d robots of one type (at most 7)" % counts[0])
    if len(counts) < 3:
        faults.append("%d types (at least 3)" % len(counts))
    if sum(counts[:2]) > 9:
        faults.append("the two most used types have %d robots (at most 9)" % sum(counts[:2]))
    return faults


# ---------------------------------------------------------------------------
# Scenarios. Each takes the lab and the trial number and returns a dict of
# figures; "ok" says whether the trial met its goal.

def fresh_player(lab, num):
    """A new player process: one that fell and could not get up would still
    be running its stand-up motion when the next trial places it."""
    lab.players.stop()
    # before kick-off nothing but beams moves a player: it stands where put
    lab.mon.send("(playMode BeforeKickOff)")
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


def sc_stand(lab, trial, args):
    fresh_player(lab, 9)
    h = lab.record(args.seconds)
    tr = track_of(lab, h, 9)
    zs = zs_of(tr)
    falls = count_falls(zs)
    return {"falls": falls, "min_z": round(min(zs), 3), "ok": falls == 0}


def trace(lab, h, num, t0):
    for s in h[::3]:
        r = lab.own(s, num)
        if r:
            print("  t=%5.2f z=%.2f up=%+.2f fwd=%+.2f right=%+.2f x=%.2f y=%.2f" %
                  (s.clock - t0, r[2], r[4], r[5], r[6], r[0], r[1]), file=sys.stderr)


def sc_getup(side):
    def run(lab, trial, args):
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
                return dict(res, ok=False, time=None, error="the first stand-up did not end up")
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
    return res


def team_types(args):
    return args.types or [args.type or 0] * 11


def sc_team(lab, trial, args):
    types = team_types(args)
    if lab.side == "R" and not args.opponent:
        lab.take_left_side()
    first, second = (args.team + "B", args.team) if lab.side == "R" else (args.team, args.team + "B")
    order = [first, second] if args.opponent else [args.team]
    for name in order:
        for n in range(1, 12):
            if name == args.team:
                lab.players.start(n, name, types[n - 1], args.extra)
            else:
                lab.players.start(n, name)
            time.sleep(0.05 if lab.sync else 0.3)
        # the first team to connect plays on the left: wait for it
        lab.mon.wait_for(lambda s: sum(1 for k in s.robots if k[0] == "L") >= (11 if name == first else 0), 2000)
    want = (22 if args.opponent else 11) + (1 if lab.placeholder else 0)
    s = lab.mon.wait_for(lambda s: len(s.robots) >= want, 2000)
    if s is None:
        raise LabError("only %d robots reached the field" % len(lab.mon.latest.robots))
    lab.mon.wait_frames(int(4 / FRAME_DT))
    lab.mon.send("(kickOff %s)" % TEAM_WORD[lab.side])
    h = lab.record(args.seconds)
    return team_figures(h, lab.side)


def team_figures(h, side):
    ours = [(side, n) for n in range(1, 12)]
    upright = total = falls = moved = 0
    for k in ours:
        rs = [own_robot(side, s.robots.get(k)) for s in h]
        # a robot missing from the stream counts as down
        upright += sum(1 for r in rs if is_up(r))
        total += len(rs)
        falls += count_falls([r[2] if r else 0.0 for r in rs])
        # moved off by the referee: the torso jumps beyond the touch line
        for a, b in zip(rs, rs[1:]):
            if a and b and math.hypot(a[0] - b[0], a[1] - b[1]) > 1.0 and abs(b[1]) >= 9.9:
                moved += 1
    balls = [own_point(side, s.ball) for s in h if s.ball]
    ball0 = balls[0] if balls else (0, 0, 0)
    best = max((b[0] for b in balls), default=0.0)
    minutes = len(ours) * (h[-1].clock - h[0].clock) / 60.0 if len(h) > 1 else 0
    score = h[-1].score if side == "L" else h[-1].score[::-1]
    return {"ok": True, "upright": round(100.0 * upright / max(total, 1), 1),
            "falls_per_robot_min": round(falls / max(minutes, 1e-9), 2),
            "moved_off": moved, "ball_progress": round(best - ball0[0], 2),
            "ball_end_x": round(balls[-1][0], 2) if balls else None,
            "goals": score[0], "conceded": score[1],
            "tracks": {"%s%d" % k: [(s.robots[k][0], s.robots[k][1]) for s in h[::5] if k in s.robots]
                       for k in h[-1].robots},
            "ball_track": [s.ball[:2] for s in h[::5] if s.ball]}


GETUP_KEYS = ["time"]
SCENARIOS = {   # name: (function, default seconds, synchronous by default, key figures)
    "stand": (sc_stand, 60, True, ["falls", "min_z"]),
    "walk": (sc_walk, 40, True, ["time", "end_error", "falls"]),
    "turn": (sc_turn, 20, True, ["time", "falls"]),
    "sidestep": (sc_sidestep, 10, True, ["sideways", "forward_drift", "falls"]),
    "kick": (sc_kick, 15, True, ["travel", "direction_error", "distance", "falls"]),
    "sprint": (sc_sprint, 40, True, ["speed", "time", "drift", "falls"]),
    "team": (sc_team, 60, False, ["upright", "falls_per_robot_min", "moved_off", "ball_progress",
                                  "goals", "conceded"]),
}
for _side in ("back", "front", "left", "right"):
    SCENARIOS["getup-" + _side] = (sc_getup(_side), 6, True, GETUP_KEYS)
    SCENARIOS["getup-%s-play" % _side] = (sc_getup_play(_side), 6, True, GETUP_KEYS)
    SCENARIOS["getup-%s-again" % _side] = (sc_getup_play(_side, again=True), 6, True,
                                            GETUP_KEYS + ["first_time"])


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


def summary_row(s, keys):
    """A person's line for one scenario: success rate, then each key figure
    as median (least-greatest)."""
    cells = ["%d/%d ok (%g %%)" % (s["ok"], s["trials"], s["ok_rate"])]
    for k in keys:
        m = s.get(k + "_median")
        never = " (never in %d)" % s["time_never"] if s.get(k + "_never") else ""
        if m is None:
            cells.append("%s -%s" % (k, never))
        elif s[k + "_min"] == s[k + "_max"]:
            cells.append("%s %g%s" % (k, m, never))
        else:
            cells.append("%s %g (%g-%g)%s" % (k, m, s[k + "_min"], s[k + "_max"], never))
    if s.get("errors"):
        cells.append("%d failed loudly" % s["errors"])
    return cells


def table(summaries):
    width = max([len("scenario")] + [len(s["scenario"]) for s in summaries])
    lines = ["%-*s  %s" % (width, "scenario", "figures (median, least-greatest)")]
    for s in summaries:
        cells = summary_row(s, SCENARIOS[s["scenario"]][3])
        lines.append("%-*s  %s" % (width, s["scenario"], cells[0]))
        for c in cells[1:]:
            lines.append("%-*s    %s" % (width, "", c))
    return "\n".join(lines)


def public(r):
    return {k: v for k, v in r.items() if k not in ("track", "ball_track", "tracks")}


def player_args(text):
    return shlex.split(text or "")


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
    ap.add_argument("--side", choices=("left", "right"), default="left",
                    help="the side our team plays on (the right team attacks -x)")
    ap.add_argument("--type", type=int, choices=range(5), default=0, metavar="N",
                    help="robot type 0-4 of our player(s) (default 0, the plain model)")
    ap.add_argument("--types", metavar="LIST",
                    help="team: our line-up, eleven types by player number, e.g. 0,1,1,2,2,3,3,0,0,0,0")
    ap.add_argument("--rules", choices=("mixed",),
                    help="team make-up rules of the server: mixed (at most 7 of one type, "
                         "at least 3 types, the two most used at most 9)")
    ap.add_argument("--player-args", default="", metavar="STRING",
                    help="extra arguments for each of our players (split like a shell does)")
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
    ap.add_argument("--trace", action="store_true", help="getup, kick: print the torso's pose over time")
    ap.add_argument("--svg", help="team, walk, sprint: write a top view of the tracks to this file")
    ap.add_argument("--agent", default=os.path.join(ROOT, "build", "agent"))
    ap.add_argument("--server", default=os.environ.get("SIMLAB_SERVER", SERVER_DIR_DEFAULT),
                    help="the simulator's folder, with bin/simsrv (env SIMLAB_SERVER)")
    args = ap.parse_args()
    for s in args.scenarios:
        if s not in SCENARIOS:
            ap.error("unknown scenario '%s' (known: %s)" % (s, ", ".join(SCENARIOS)))
    if not os.access(args.agent, os.X_OK):
        ap.error("no player binary at %s (build first)" % args.agent)
    try:
        args.extra = player_args(args.player_args)
    except ValueError as e:
        ap.error("--player-args: %s" % e)
    if args.types:
        try:
            args.types = parse_types(args.types)
        except ValueError as e:
            ap.error(str(e))
    if args.rules == "mixed" and "team" in args.scenarios:
        faults = mixed_rule_faults(team_types(args))
        if faults:
            ap.error("the line-up %s breaks the mixed rules: %s (give a legal one with --types)"
                     % (",".join(map(str, team_types(args))), "; ".join(faults)))

    # the players' output, one folder per run (several runs may go on at once);
    # kept when a trial failed, removed when all went well
    logdir = os.path.join(ROOT, "logs", "simlab", "run-%d" % os.getpid())
    os.makedirs(logdir, exist_ok=True)
    summaries, all_results = [], {}
    lab = None
    failed = False

    def stop(signum, frame):
        raise KeyboardInterrupt
    signal.signal(signal.SIGTERM, stop)
    try:
        for name in args.scenarios:
            fn, default_seconds, default_sync, keys = SCENARIOS[name]
            sync = default_sync if args.sync is None else args.sync
            run_args = argparse.Namespace(**vars(args))
            run_args.seconds = args.seconds or default_seconds
            lab = Lab(args, sync, logdir)
            results = []
            try:
                trials = max(args.trials, 1)
                for k in range(trials):
                    if name == "team" and k > 0:
                        lab.close()
                        lab = Lab(args, sync, logdir)
                    try:
                        r = fn(lab, k, run_args)
                    except TrialError as e:
                        r = {"ok": False, "error": str(e)}
                        # whatever ran is in an unknown state: start afresh
                        lab.close()
                        lab = Lab(args, sync, logdir)
                    if r.get("error"):
                        print("simlab: %s trial %d FAILED: %s" % (name, k + 1, r["error"]),
                              file=sys.stderr, flush=True)
                    failed = failed or not r.get("ok")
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
                        tracks = r.get("tracks") or {"%s9" % lab.side: r["track"]}
                        svg(args.svg, tracks, r.get("ball_track", []),
                            "%s trial %d  %s" % (name, k + 1, " ".join(
                                "%s=%s" % (a, b) for a, b in public(r).items())))
            finally:
                lab.close()
                lab = None
            all_results[name] = [public(r) for r in results]
            summaries.append(summarize(name, results, keys))
    except LabError as e:
        print("simlab: %s" % e, file=sys.stderr)
        print("simlab: the players' logs are in %s" % logdir, file=sys.stderr)
        return 2
    except KeyboardInterrupt:
        if lab:
            lab.close()
        return 130
    if failed:
        print("simlab: the players' logs are in %s" % logdir, file=sys.stderr)
    else:
        shutil.rmtree(logdir, ignore_errors=True)
    if args.json:
        print(json.dumps({"scenarios": {s["scenario"]: s for s in summaries},
                          "summaries": summaries, "trials": all_results,
                          "settings": {"side": args.side, "type": args.type, "types": args.types,
                                       "rules": args.rules, "player_args": args.extra,
                                       "agent": args.agent}}, indent=1))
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


if __name__ == "__main__":
    sys.exit(main())
