"""The monitor stream: framing, the scene graph, snapshots of the robots and
the ball, and a reader thread that keeps them."""

import math
import re
import socket
import struct
import sys
import threading
import time

from .common import FRAME_DT, LabError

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


def close_socket(sock):
    """Shuts both directions first, so a peer blocked in a read wakes up."""
    try:
        sock.shutdown(socket.SHUT_RDWR)
    except OSError:
        pass
    sock.close()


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
            # where the head points along the ground (lying robots' heading)
            head = math.degrees(math.atan2(m[9], m[8]))
            robots[(team, num)] = (m[12], m[13], m[14], heading, m[10], m[6], m[2], head)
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
        close_socket(self.sock)


# body points by their pre-order distance from the torso node of a robot
BODY = {"torso": 0, "head": 7, "rsh": 10, "relb": 14, "rhand": 16, "lsh": 18, "lelb": 22,
        "lhand": 24, "rknee": 32, "rfoot": 36, "lhip": 38, "lknee": 44, "lfoot": 48}


def body_points(scene, torso):
    pts = {}
    for name, off in BODY.items():
        if torso + off < len(scene.slt):
            m = scene.world(torso + off)
            pts[name] = (m[12], m[13], m[14])
    return pts
