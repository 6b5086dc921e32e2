"""Tests of the simulator lab's own logic: reading the monitor stream, counting
falls, the pictures, and what it does without a server. Run by CTest."""

import json
import math
import os
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
from simlab import cli, common, field, judge, lineup, match, pictures, procs, scenarios, stream  # noqa: E402


def slt(x, y, z, yaw_deg=0.0):
    """Column-major transform text: a turn about z, then a move."""
    c, s = math.cos(math.radians(yaw_deg)), math.sin(math.radians(yaw_deg))
    m = [c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, x, y, z, 1]
    return "(SLT " + " ".join("%g" % v for v in m) + ")"


# The mesh of a torso sits in a frame turned about x under the torso's own
# frame, as the server sends it.
MESH_TURN = "(SLT -1 0 0 0 0 0 1 0 0 1 0 0 0 0 0 1)"


def robot_nodes(x, y, z, yaw, num, side):
    return ("(nd TRF (SLT 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1)"
            "(nd TRF %s (nd TRF %s (nd StaticMesh (setVisible 1) (load models/naobody0.obj) "
            "(sSc 0.1 0.1 0.1)(resetMaterials matNum%d mat%s matType0 naowhite)))))"
            % (slt(x, y, z, yaw), MESH_TURN, num, side))


def full_frame(robots, ball):
    header = ("((FieldLength 30)(play_modes BeforeKickOff KickOff_Left KickOff_Right PlayOn)"
              "(time 0)(half 1)(score_left 0)(score_right 0)(play_mode 0))")
    nodes = "(nd TRF (SLT 1 0 0 0 0 1 0 0 0 0 1 0 -10 10 10 1)(nd Light (setDiffuse 1 1 1 1)))"
    nodes += "(nd TRF %s(nd StaticMesh (setVisible 1) (load models/soccerball.obj)))" % slt(*ball)
    for r in robots:
        nodes += robot_nodes(*r)
    return (header + "(RSG 0 1)(" + nodes + ")").encode()


def update_frame(time_, mode, ball=None, torso=None):
    """The same tree with only the given transforms: ball, and the first robot's torso."""
    b = "(nd %s(nd))" % (slt(*ball) if ball else "")
    t = "(nd(nd %s(nd(nd)))" % (slt(*torso) if torso else "") + ")"
    return ("((time %g)(play_mode %d))(RDS 0 1)((nd(nd))%s%s)" % (time_, mode, b, t)).encode()


class SceneReading(unittest.TestCase):
    def setUp(self):
        self.mon = stream.Monitor.__new__(stream.Monitor)
        # the parts of a monitor that reading frames needs, without a socket
        self.mon.scene = stream.Scene()
        self.mon.modes, self.mon.frames, self.mon.game_time, self.mon.clock = [], 0, 0.0, 0.0
        self.mon.mode, self.mon.score, self.mon.latest = "?", (0, 0), None
        self.mon.history, self.mon.recording = [], False
        self.mon.film_robot, self.mon.film = None, []
        self.mon.cond = threading.Condition()

    def test_full_frame_then_updates(self):
        self.mon._frame(full_frame([(-3, 1, 0.35, 0, 9, "Left"), (2, -1, 0.36, 180, 4, "Right")],
                                   (0, 0, 0.042)))
        snap = self.mon.latest
        self.assertEqual(self.mon.mode, "BeforeKickOff")
        self.assertEqual(sorted(snap.robots), [("L", 9), ("R", 4)])
        x, y, z, heading, up, fwd, right, head = snap.robots[("L", 9)]
        self.assertAlmostEqual(x, -3)
        self.assertAlmostEqual(y, 1)
        self.assertAlmostEqual(z, 0.35)
        self.assertAlmostEqual(up, 1)  # standing: the torso's z axis points up
        self.assertAlmostEqual(snap.robots[("R", 4)][3] % 360, 270, places=6)
        self.assertEqual(snap.ball, (0, 0, 0.042))

        # an update moves only what it names, in the same node order
        self.mon._frame(update_frame(1.5, 3, ball=(1, 2, 0.042)))
        snap = self.mon.latest
        self.assertEqual((self.mon.game_time, self.mon.mode), (1.5, "PlayOn"))
        self.assertEqual(snap.ball, (1, 2, 0.042))
        self.assertAlmostEqual(snap.robots[("L", 9)][0], -3)
        self.mon._frame(update_frame(1.54, 3, torso=(-2.5, 1, 0.1)))
        self.assertAlmostEqual(self.mon.latest.robots[("L", 9)][0], -2.5)
        self.assertAlmostEqual(self.mon.latest.robots[("L", 9)][2], 0.1)
        self.assertEqual(self.mon.latest.ball, (1, 2, 0.042))

    def test_clock_is_game_time_in_play_and_frames_before_kick_off(self):
        self.mon._frame(full_frame([(-3, 1, 0.35, 0, 9, "Left")], (0, 0, 0.042)))
        self.mon._frame(update_frame(0, 0))            # before kick-off: time stands
        self.assertAlmostEqual(self.mon.latest.clock, 2 * common.FRAME_DT)
        start = self.mon.latest.clock
        for t in (0.04, 0.08, 0.14, 0.14, 0.18):       # in play: the game time, however framed
            self.mon._frame(update_frame(t, 3))
        self.assertAlmostEqual(self.mon.latest.clock - start, 0.18)
        self.mon._frame(update_frame(500, 3))          # a jump (a time command) is not elapsed time
        self.assertAlmostEqual(self.mon.latest.clock - start, 0.18)

    def test_history_only_while_recording(self):
        self.mon._frame(full_frame([(-3, 1, 0.35, 0, 9, "Left")], (0, 0, 0.042)))
        self.mon.recording = True
        self.mon._frame(update_frame(0, 0))
        self.mon._frame(update_frame(0, 0))
        self.mon.recording = False
        self.mon._frame(update_frame(0, 0))
        self.assertEqual([s.frame for s in self.mon.history], [2, 3])


class Waiting(unittest.TestCase):
    """A long wait is not a stall as long as frames keep coming."""

    def make(self):
        mon = stream.Monitor.__new__(stream.Monitor)
        mon.scene = stream.Scene()
        mon.modes, mon.frames, mon.game_time, mon.clock = [], 0, 0.0, 0.0
        mon.mode, mon.score, mon.latest = "?", (0, 0), None
        mon.history, mon.recording = [], False
        mon.film_robot, mon.film = None, []
        mon.cond = threading.Condition()
        mon.closed = False
        mon._frame(full_frame([(-3, 1, 0.35, 0, 9, "Left")], (0, 0, 0.042)))
        return mon

    def test_frames_that_keep_coming_outlast_the_timeout(self):
        mon = self.make()

        def feed():
            for _ in range(12):
                time.sleep(0.05)
                mon._frame(update_frame(0, 0))
        t = threading.Thread(target=feed)
        t.start()
        snap = mon.wait_frames(12, timeout=0.3)  # 0.6 s in all, 0.05 s apart
        t.join()
        self.assertEqual(snap.frame, 13)

    def test_no_frames_is_a_stall(self):
        mon = self.make()
        start = time.time()
        with self.assertRaises(common.LabError) as e:
            mon.wait_frames(1, timeout=0.2)
        self.assertIn("stalled", str(e.exception))
        self.assertLess(time.time() - start, 5)


class Falls(unittest.TestCase):
    def test_table(self):
        cases = [
            ([0.35] * 10, 0),
            ([0.35, 0.25, 0.35], 0),              # a dip that stays above the floor mark
            ([0.35, 0.1, 0.1, 0.1], 1),
            ([0.35, 0.1, 0.25, 0.1], 1),          # not back up in between: one fall
            ([0.35, 0.1, 0.35, 0.1, 0.35], 2),
            ([0.1, 0.1], 1),                      # lying from the start counts once
        ]
        for track, falls in cases:
            self.assertEqual(judge.count_falls(track), falls, track)


class Pictures(unittest.TestCase):
    def test_svg_and_film_are_written(self):
        with tempfile.TemporaryDirectory() as d:
            svg = os.path.join(d, "top.svg")
            pictures.svg(svg, {"L9": [(-8, 0), (-3, 0.5)]}, [(-2.8, 0), (4, 1)], "walk")
            with open(svg) as f:
                text = f.read()
            self.assertTrue(text.startswith("<svg") and text.rstrip().endswith("</svg>"))
            self.assertEqual(text.count("<polyline"), 2)  # the robot's track and the ball's
            frame = {k: (0.0, 0.0, 0.3) for k in stream.BODY}
            frame["head"] = (0.0, 0.0, 0.5)
            frame["lfoot"] = (0.0, 0.0, 0.0)
            png = os.path.join(d, "film.png")
            pictures.filmstrip(png, [frame] * 12, cols=10, cell=50)
            with open(png, "rb") as f:
                data = f.read()
            self.assertEqual(data[:8], b"\x89PNG\r\n\x1a\n")
            width, height = struct.unpack(">II", data[16:24])
            self.assertEqual((width, height), (500, 100))  # two rows of ten panels


class WithoutServer(unittest.TestCase):
    def test_no_server_says_so_and_exits_3(self):
        env = dict(os.environ, SIMLAB_SERVER="/nonexistent/simsrv", ORVANE_AGENT="/bin/true")
        r = subprocess.run([os.path.join(ROOT, "scripts", "simlab.sh"), "stand"], env=env,
                           capture_output=True, text=True)
        self.assertEqual(r.returncode, 3)
        self.assertIn("no simulation server in /nonexistent/simsrv", r.stderr)
        self.assertEqual(len(r.stderr.strip().splitlines()), 1)

    def test_smoke_without_the_server_folder_is_skipped_unless_required(self):
        env = dict(os.environ, SIMLAB_SMOKE_SIMULATOR="/nonexistent/simulator")
        env.pop("ORVANE_REQUIRE_LAB", None)
        r = subprocess.run([os.path.join(ROOT, "scripts", "lab-smoke.sh")], env=env,
                           capture_output=True, text=True)
        self.assertEqual(r.returncode, 0)
        self.assertIn("skipped", r.stdout)
        # CI requires the lab: there a missing server fails
        env["ORVANE_REQUIRE_LAB"] = "1"
        r = subprocess.run([os.path.join(ROOT, "scripts", "lab-smoke.sh")], env=env,
                           capture_output=True, text=True)
        self.assertEqual(r.returncode, 1)
        self.assertIn("FAILED", r.stderr)
        self.assertNotIn("skipped", r.stdout)


# A stand-in for the server binary: listens on the two ports it is given and
# writes down where and how it was started.
FAKE_SERVER = """#!/usr/bin/env python3
import json, os, socket, sys, time
a = sys.argv[sys.argv.index("--agent-port") + 1]
m = sys.argv[sys.argv.index("--server-port") + 1]
socks = []
for port in (a, m):
    s = socket.socket()
    s.bind(("127.0.0.1", int(port)))
    s.listen(1)
    socks.append(s)
keys = ("HOME", "LD_LIBRARY_PATH", "DISPLAY", "SIMSRV_SYNC", "SIMSRV_TEAM_RULES")
with open(os.path.join(os.environ["FAKE_OUT"], "%s.json" % a), "w") as f:
    json.dump({"cwd": os.getcwd(), "env": {k: os.environ.get(k) for k in keys}}, f)
time.sleep(60)
"""


class OwnServer(unittest.TestCase):
    """Every lab run starts a server of its own: own ports, HOME and folder."""

    def folder(self, d, script):
        for sub in ("bin", "lib/one", "lib/two"):
            os.makedirs(os.path.join(d, sub), exist_ok=True)
        path = os.path.join(d, "bin", "simsrv")
        with open(path, "w") as f:
            f.write(script)
        os.chmod(path, 0o755)

    def test_two_servers_from_one_folder_run_at_once_and_stop_apart(self):
        with tempfile.TemporaryDirectory() as d, tempfile.TemporaryDirectory() as out:
            self.folder(d, FAKE_SERVER)
            old = dict(os.environ)
            os.environ.update(FAKE_OUT=out, DISPLAY=":0", SIMSRV_SYNC="1")
            try:
                a = procs.Server(d, sync=False)
                b = procs.Server(d, sync=True, rules="mixed")
            finally:
                os.environ.clear()
                os.environ.update(old)
            try:
                ports = {a.agent_port, a.monitor_port, b.agent_port, b.monitor_port}
                self.assertEqual(len(ports), 4)
                seen = {}
                for srv in (a, b):
                    with open(os.path.join(out, "%d.json" % srv.agent_port)) as f:
                        seen[srv] = json.load(f)
                ea, eb = seen[a]["env"], seen[b]["env"]
                self.assertNotEqual(seen[a]["cwd"], seen[b]["cwd"])
                self.assertNotEqual(ea["HOME"], eb["HOME"])
                self.assertTrue(ea["HOME"].startswith(os.path.realpath(seen[a]["cwd"])) or
                                ea["HOME"].startswith(seen[a]["cwd"]))
                libs = ea["LD_LIBRARY_PATH"].split(":")
                self.assertEqual(libs[:3], [os.path.join(d, "lib"), os.path.join(d, "lib", "one"),
                                            os.path.join(d, "lib", "two")])
                self.assertIsNone(ea["DISPLAY"])
                # the lab's switches, not the caller's
                self.assertEqual((ea["SIMSRV_SYNC"], ea["SIMSRV_TEAM_RULES"]), (None, None))
                self.assertEqual((eb["SIMSRV_SYNC"], eb["SIMSRV_TEAM_RULES"]), ("1", "mixed"))
                home_a, proc_b = ea["HOME"], b.proc
                a.stop()
                self.assertFalse(os.path.exists(home_a))   # its folder is gone
                self.assertIsNone(proc_b.poll())           # the other one still runs
                socket.create_connection(("127.0.0.1", b.monitor_port), timeout=2).close()
            finally:
                a.stop()
                b.stop()
            self.assertIsNotNone(proc_b.poll())

    def test_a_server_that_exits_at_once_is_reported_with_its_log(self):
        with tempfile.TemporaryDirectory() as d:
            self.folder(d, "#!/bin/sh\necho cannot load liboxygen\nexit 7\n")
            with self.assertRaises(common.LabError) as e:
                procs.Server(d, sync=True, attempts=1)
            self.assertIn("status 7", str(e.exception))
            self.assertIn("cannot load liboxygen", str(e.exception))

    def test_no_binary_is_no_server(self):
        with tempfile.TemporaryDirectory() as d:
            with self.assertRaises(common.LabError) as e:
                procs.Server(d, sync=True)
            self.assertIn("no simulation server in", str(e.exception))


class PlayerCommandLine(unittest.TestCase):
    def command(self, type_, extra):
        with tempfile.TemporaryDirectory() as d:
            agent = os.path.join(d, "agent")
            out = os.path.join(d, "argv")
            with open(agent, "w") as f:
                f.write('#!/bin/sh\nfor a in "$@"; do echo "$a"; done > "%s"\n' % out)
            os.chmod(agent, 0o755)
            players = procs.Players(agent, 3456, True, d)
            players.start(9, "Orvane3D", type_, extra).wait(10)
            self.assertEqual(players.dead(), [("Orvane3D", 9, 0)])
            players.stop()
            with open(out) as f:
                return f.read().split("\n")[:-1]

    def test_type_and_extra_arguments(self):
        base = ["--port", "3456", "--num", "9", "--name", "Orvane3D"]
        extra = cli.player_args("--param stride=1.2 --param 'lift=a b'")
        cases = [
            (0, [], base + ["--sync"]),                    # type 0: today's player, no option
            (3, [], base + ["--type", "3", "--sync"]),
            (0, extra, base + ["--sync", "--param", "stride=1.2", "--param", "lift=a b"]),
        ]
        for type_, more, want in cases:
            self.assertEqual(self.command(type_, more), want, (type_, more))


def robot(z, up=1.0, x=0.0, y=0.0, heading=0.0):
    return (x, y, z, heading, up, 0.0, 0.0)


def samples(*spans, dt=0.04):
    """A track from (seconds, robot) spans, one sample every dt."""
    out, t = [], 0.0
    for seconds, r in spans:
        for _ in range(int(round(seconds / dt))):
            out.append((round(t, 4), r))
            t += dt
    return out


STAND, LIE, KNEEL = robot(0.35), robot(0.08, up=0.1), robot(0.32, up=0.5)


class Judging(unittest.TestCase):
    def test_getup(self):
        cases = [  # track, ok, time, error
            (samples((0.2, STAND), (2.0, LIE), (1.2, STAND)), True, 2.0, None),
            # never seen lying: fails loudly, however well it stands
            (samples((8.0, STAND)), False, None, "never seen lying"),
            # seen lying only long after it was laid down: not this trial's fall
            (samples((2.4, STAND), (1.0, LIE), (1.2, STAND)), False, None, "never seen lying"),
            # kneeling with the torso high is not up
            (samples((0.1, STAND), (1.0, LIE), (8.0, KNEEL)), False, None, None),
            # up for less than a second, then down again, then up
            (samples((0.1, STAND), (1.0, LIE), (0.9, STAND), (1.0, LIE), (1.2, STAND)), True, 2.9, None),
            # up, but later than the limit
            (samples((0.1, STAND), (6.2, LIE), (1.2, STAND)), False, 6.2, None),
            # gone from the stream is not up
            (samples((0.1, STAND), (1.0, LIE), (3.0, None)), False, None, None),
        ]
        for track, ok, time_, error in cases:
            r = judge.judge_getup(track, limit=6.0)
            self.assertEqual(r["ok"], ok, r)
            if time_ is None:
                self.assertIsNone(r["time"], r)
            else:
                self.assertAlmostEqual(r["time"], time_, delta=0.05)
            if error:
                self.assertIn(error, r["error"])
            else:
                self.assertNotIn("error", r)

    def test_first_up_after_lying(self):
        self.assertAlmostEqual(judge.first_up_after_lying(
            samples((0.2, STAND), (1.0, LIE), (0.5, STAND))), 1.2)
        self.assertIsNone(judge.first_up_after_lying(samples((1.0, STAND))))
        self.assertIsNone(judge.first_up_after_lying(samples((1.0, LIE), (1.0, KNEEL))))

    def walking(self, speed, seconds, start=-10.0, fall_at=None, wait=1.0):
        out, t = [], 0.0
        while t < seconds:
            x = start + max(0.0, t - wait) * speed
            z = 0.08 if fall_at is not None and t >= fall_at else 0.35
            out.append((round(t, 3), robot(z, x=x, y=0.02 * t)))
            t += 0.04
        return out

    def test_sprint(self):
        r = judge.judge_sprint(self.walking(0.5, 25.0))
        self.assertTrue(r["ok"])
        self.assertAlmostEqual(r["speed"], 0.5, delta=0.01)      # the second of waiting is not walking
        self.assertAlmostEqual(r["start_delay"], 1.12, delta=0.05)
        self.assertAlmostEqual(r["drift"], 0.02 * 21, delta=0.05)  # up to the 10 m, not past it
        short = judge.judge_sprint(self.walking(0.5, 15.0))
        self.assertFalse(short["ok"])
        self.assertIsNone(short["speed"])
        self.assertAlmostEqual(short["covered"], 7.0, delta=0.05)
        # a fall after the 10 m (while still watched) fails the trial
        fell = judge.judge_sprint(self.walking(0.5, 25.0, fall_at=22.0))
        self.assertEqual((fell["ok"], fell["falls"]), (False, 1))
        self.assertIsNotNone(fell["speed"])

    def test_kick(self):
        start = (-4.6, 0.0)

        def rolling(dx, dy, roll=1.0, seconds=8.0, at=0.5):
            out, t = [], 0.0
            while t < seconds:
                f = min(max(t - at, 0.0) / roll, 1.0)
                out.append((round(t, 3), (start[0] + dx * f, start[1] + dy * f)))
                t += 0.04
            return out
        r = judge.judge_kick(rolling(3.0, 0.0), start)
        self.assertAlmostEqual(r["travel"], 3.0, delta=0.01)
        self.assertAlmostEqual(r["direction_error"], 0.0, delta=0.1)
        # 20 degrees to the left of the goal centre
        dx, dy = math.cos(math.radians(20)) * 4, math.sin(math.radians(20)) * 4
        r = judge.judge_kick(rolling(dx, dy), start)
        self.assertAlmostEqual(r["direction_error"], 20.0, delta=0.2)
        self.assertAlmostEqual(r["direction_off"], 20.0, delta=0.2)
        r = judge.judge_kick(rolling(dx, -dy), start)
        self.assertAlmostEqual(r["direction_off"], -20.0, delta=0.2)
        # still rolling when the window ends: where it is then
        r = judge.judge_kick(rolling(12.0, 0.0, roll=10.0), start, window=4.0)
        # (it moved at about 0.55 s, rolling 1.2 m/s: at 4.55 s it is 4.9 m out)
        self.assertAlmostEqual(r["travel"], 4.9, delta=0.1)
        # a second touch later does not add to the first kick's travel
        first = rolling(2.0, 0.0, seconds=3.0)
        second = [(t + 3.0, (b[0] + 3.0 * min(t, 1.0), b[1])) for t, b in rolling(0.0, 0.0, seconds=3.0)]
        self.assertAlmostEqual(judge.judge_kick(first + second, start)["travel"], 2.0, delta=0.01)
        self.assertEqual(judge.judge_kick(rolling(0.0, 0.0), start),
                         {"travel": 0.0, "direction_error": None})

    def test_falls_and_up(self):
        self.assertTrue(judge.is_up(STAND))
        for r in (KNEEL, LIE, None, robot(0.28)):
            self.assertFalse(judge.is_up(r), r)


class OwnFrame(unittest.TestCase):
    def test_right_side_is_the_field_turned_about_the_centre(self):
        seen = (2.0, -1.0, 0.35, 150.0, 0.9, 0.1, -0.2, 100.0)
        own = field.own_robot("R", seen)
        self.assertEqual(own[:3], (-2.0, 1.0, 0.35))
        self.assertAlmostEqual(own[3], -30.0)
        self.assertEqual(own[4:7], seen[4:7])           # the tilt does not change
        self.assertAlmostEqual(own[7], -80.0)           # where the head points turns too
        back = field.own_robot("R", own)
        for a, b in zip(back, seen):
            self.assertAlmostEqual(a, b)
        self.assertEqual(field.own_robot("L", seen), seen)
        self.assertIsNone(field.own_robot("R", None))
        self.assertEqual(field.own_point("R", (1.0, 2.0, 0.042)), (-1.0, -2.0, 0.042))
        for deg, want in ((190, -170), (-190, 170), (180, -180), (0, 0)):
            self.assertAlmostEqual(field.wrap180(deg), want)


class Types(unittest.TestCase):
    def test_parse(self):
        self.assertEqual(lineup.parse_types("0,1,1,2,2,3,3,0,0,0,0"), [0, 1, 1, 2, 2, 3, 3, 0, 0, 0, 0])
        self.assertEqual(lineup.parse_types(" 4, 4,0,0,0,0,0,0,0,1 ,1"), [4, 4, 0, 0, 0, 0, 0, 0, 0, 1, 1])
        for bad in ("", "0,1,2", "0,1,1,2,2,3,3,0,0,0,5", "0,1,1,2,2,3,3,0,0,0,0,0",
                    "0;1;1;2;2;3;3;0;0;0;0", "0,1,1,2,2,3,3,0,0,0,-1", "0,1,1,2,2,3,3,0,0,0,00"):
            with self.assertRaises(ValueError, msg=bad):
                lineup.parse_types(bad)

    def test_mixed_rules(self):
        cases = [
            ([0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 2], []),
            ([0, 1, 1, 2, 2, 3, 3, 0, 0, 0, 0], []),
            ([0] * 8 + [1, 2, 3], ["8 robots of one type"]),
            ([0] * 6 + [1] * 5, ["2 types", "11 robots"]),
            ([0] * 5 + [1] * 5 + [2], ["10 robots"]),
            ([0] * 11, ["11 robots of one type", "1 types", "11 robots (at most 9)"]),
        ]
        for types, faults in cases:
            got = lineup.mixed_rule_faults(types)
            self.assertEqual(len(got), len(faults), (types, got))
            for want, g in zip(faults, got):
                self.assertIn(want, g)


def simlab_summary(name, results):
    return judge.summarize(name, results, scenarios.SCENARIOS[name].keys)


class Summaries(unittest.TestCase):
    def test_same_keys_whatever_the_trials_gave(self):
        keys = ["time", "falls"]
        a = judge.summarize("x", [{"ok": False, "error": "gone"}], keys)
        b = judge.summarize("x", [{"ok": True, "time": 2.0, "falls": 0}], keys)
        self.assertEqual(sorted(a), sorted(b))
        self.assertIsNone(a["time_median"])
        self.assertEqual((a["errors"], b["errors"]), (1, 0))

    def test_a_trial_that_never_got_there_counts_as_slowest(self):
        rs = [{"ok": True, "time": 2.0}, {"ok": True, "time": 3.0}, {"ok": False, "time": None},
              {"ok": False}]
        s = judge.summarize("getup-back", rs, ["time"])
        self.assertEqual((s["ok"], s["ok_rate"], s["time_never"]), (2, 50.0, 2))
        self.assertIsNone(s["time_median"])        # half never up: no median to show
        s = judge.summarize("getup-back", rs[:3], ["time"])
        self.assertEqual(s["time_median"], 3.0)    # not 2.5, the median of the successes
        self.assertEqual((s["time_min"], s["time_max"]), (2.0, 3.0))
        walk = simlab_summary("walk", [{"ok": True, "time": 12.0, "end_error": 0.1, "falls": 0}])
        lines = cli.table([dict(s, scenario="getup-back"), walk]).splitlines()
        self.assertEqual(len(lines), 3)   # a header, then one row per scenario
        self.assertTrue(lines[1].startswith("getup-back"))
        self.assertIn("2/3 ok", lines[1])
        self.assertIn("time 3 (2-3) (never in 1)", lines[1])
        self.assertIn("1/1 ok", lines[2])
        self.assertIn("end_error 0.1", lines[2])


class TeamFigures(unittest.TestCase):
    def test_one_robot(self):
        track = samples((2.0, STAND), (3.0, LIE), (1.0, KNEEL), (2.0, STAND), (1.0, LIE))
        f = judge.robot_figures(track)
        self.assertEqual(f["falls"], 2)
        self.assertEqual(len(f["recoveries"]), 1)
        self.assertAlmostEqual(f["recoveries"][0], 4.0, delta=0.05)   # kneeling is not up yet
        self.assertAlmostEqual(f["still_down"][0], 0.96, delta=0.05)  # down at the end
        self.assertEqual(f["up_frames"], 100)
        self.assertAlmostEqual(f["seconds"], 8.96, delta=0.01)

    def test_a_missing_robot_counts_as_down_and_a_jump_to_the_touch_line_as_moved_off(self):
        gone = judge.robot_figures(samples((4.0, None)))
        self.assertEqual((gone["up_frames"], gone["frames"], gone["seen"]), (0, 100, False))
        moved = [(0.0, robot(0.35, x=-3, y=1)), (0.04, robot(0.08, x=-3, y=1)),
                 (0.08, robot(0.08, x=-3, y=-10.0)), (0.12, robot(0.35, x=-3, y=-10.0))]
        self.assertEqual(judge.robot_figures(moved)["moved_off"], 1)
        team = judge.pool([judge.robot_figures(samples((4.0, STAND))), gone])
        self.assertEqual(team["upright"], 50.0)
        self.assertEqual(team["missing"], 1)

    def test_a_robot_dropped_by_the_server_is_found(self):
        class Snap:
            def __init__(self, keys):
                self.robots = {k: STAND for k in keys}
        h = [Snap([("L", 1), ("L", 2), ("R", 1)]), Snap([("L", 1), ("R", 1), ("R", 2)])]
        self.assertEqual(judge.vanished(h), [("L", 2)])
        self.assertEqual(judge.vanished(h, ("R",)), [])   # one that comes late is not gone
        self.assertEqual(judge.vanished([]), [])

    def test_falls_in_contact_and_at_the_ball(self):
        class Snap:
            def __init__(self, clock, robots, ball):
                self.clock, self.robots, self.ball = clock, robots, ball
        h = []
        for i in range(100):
            t = i * 0.04
            # L2 walks into R5 and falls at 2 s; L3 falls alone at 3 s beside the
            # ball; R5 stays up; an opponent passing L3 more than a second before does not count
            l2 = robot(0.35 if t < 2.0 else 0.08, x=-1.0 + 0.5 * min(t, 2.0), y=0.0)
            l3 = robot(0.35 if t < 3.0 else 0.08, x=5.0, y=3.0)
            r5 = robot(0.35, x=0.0, y=0.1)
            r7 = robot(0.35, x=5.0 - 3 * t, y=3.2)
            h.append(Snap(t, {("L", 2): l2, ("L", 3): l3, ("R", 5): r5, ("R", 7): r7},
                          (5.3, 3.0, 0.04)))
        ev = judge.fall_events(h)
        self.assertEqual([(e["robot"], e["contact"], e["at_ball"]) for e in ev],
                         [("L2", True, False), ("L3", False, True)])
        self.assertEqual(ev[0]["nearest_robot"], "R5")
        self.assertAlmostEqual(ev[0]["t"], 2.0, delta=0.05)
        self.assertEqual(judge.fall_context(ev, "L"),
                         {"falls": 2, "contact": 1, "with_mate": 0, "at_ball": 1})
        self.assertEqual(judge.fall_context(ev, "R"),
                         {"falls": 0, "contact": 0, "with_mate": 0, "at_ball": 0})
        # Walked into a team mate instead: the same fall counts as one with a mate.
        for s in h:
            s.robots[("L", 5)] = s.robots.pop(("R", 5))
        ev = judge.fall_events(h)
        self.assertEqual(ev[0]["nearest_robot"], "L5")
        self.assertEqual(judge.fall_context(ev, "L")["with_mate"], 1)

    def test_ball_territory_is_seen_from_our_side(self):
        class Snap:
            def __init__(self, ball):
                self.ball = ball
        h = [Snap((3.0, 1.0, 0.04)), Snap((-1.0, 0.0, 0.04)), Snap(None), Snap((2.0, -2.0, 0.04))]
        self.assertEqual(judge.ball_territory(h, "L"), {"ball_ahead_m": 1.33, "ball_their_half_pct": 66.7})
        self.assertEqual(judge.ball_territory(h, "R"), {"ball_ahead_m": -1.33, "ball_their_half_pct": 33.3})
        self.assertEqual(judge.ball_territory([Snap(None)], "L")["ball_ahead_m"], None)

    def test_ball_ahead_by_minute(self):
        class Snap:
            def __init__(self, clock, ball):
                self.clock, self.ball = clock, ball
        # minute 1: two sightings, minute 2: none seen, minute 3: one
        h = [Snap(10.0, (3.0, 0, 0)), Snap(40.0, (-1.0, 0, 0)), Snap(80.0, None), Snap(135.0, (-4.0, 0, 0))]
        self.assertEqual(judge.ball_ahead_by_minute(h, "L"), "1.0/-/-4.0")
        self.assertEqual(judge.ball_ahead_by_minute(h, "R"), "-1.0/-/4.0")
        self.assertEqual(judge.ball_ahead_by_minute([], "L"), "")

    def test_pooled_over_halves(self):
        def half(goals, conceded, up, falls, rec):
            def pool(u, falls, rec):
                return judge.pool([{"frames": 1500, "up_frames": u, "falls": falls, "seconds": 60.0,
                                    "recoveries": rec, "still_down": [], "moved_off": 0, "seen": True}])
            return dict(ok=True, goals=goals, conceded=conceded, ball_ahead_m=goals - conceded,
                        pools={"ours": pool(up, falls, rec), "theirs": pool(1500, 0, [])})
        halves = [half(2, 0, 1500, 0, [11.0]), half(1, 2, 1200, 3, [2.0, 6.0, 4.0, 10.5]),
                  {"ok": False, "error": "x"}]
        t = judge.match_totals(halves)
        self.assertEqual(t["ball_ahead_m"], 0.5)
        self.assertIsNone(t["ball_their_half_pct"])
        self.assertEqual((t["goals"], t["conceded"], t["goal_diff"], t["halves_played"]), (3, 2, 1, 2))
        self.assertEqual(t["goal_diff_per_half"], 0.5)
        self.assertEqual(t["upright_ours"], 90.0)
        self.assertEqual(t["falls_per_robot_min_ours"], 1.5)
        self.assertEqual((t["recovery_median_ours"], t["recovery_worst_ours"]), (6.0, 11.0))
        self.assertEqual((t["down_over_10_ours"], t["down_over_10_theirs"]), (2, 0))
        self.assertIsNone(t["recovery_median_theirs"])
        rows = cli.match_rows({"halves": [dict(h, side="left", kick_off="ours", goals=h.get("goals", 0))
                                          for h in halves], "total": t})
        self.assertTrue(any("FAILED" in r for r in rows))
        self.assertTrue(any("+1 in all" in r for r in rows))
        self.assertTrue(any("0.5 m toward their goal" in r for r in rows))

    def test_slow_wall_clock_warns_only_in_real_time(self):
        t = {"goals": 0, "conceded": 0, "goal_diff": 0, "goal_diff_per_half": 0}
        half = dict(ok=True, side="left", kick_off="ours", goals=0, conceded=0, wall_per_game_s=1.6)
        for sync, warned in ((False, True), (True, False)):
            lines = cli.match_rows({"halves": [dict(half, sync=sync)], "total": t})
            self.assertEqual(any("did not keep real time" in x for x in lines), warned, sync)
            self.assertEqual(any("synchronous server" in x for x in lines), sync)

    def test_sides_and_kick_offs_over_four_halves(self):
        sides = [match.half_side(k) for k in range(4)]
        kicks = [match.kick_off_side(k) for k in range(4)]
        self.assertEqual(sides, ["L", "R", "L", "R"])
        # each team kicks off once from each side
        ours = {(s, k == ("Left" if s == "L" else "Right")) for s, k in zip(sides, kicks)}
        self.assertEqual(ours, {("L", True), ("L", False), ("R", True), ("R", False)})


class Ladder(unittest.TestCase):
    def repo(self, d):
        def git(*a):
            subprocess.run(["git", "-C", d] + list(a), check=True, capture_output=True)
        git("init", "-q")
        git("-c", "user.name=t", "-c", "user.email=t@t", "commit", "-q", "--allow-empty", "-m", "one")
        git("tag", "baseline-1")
        git("-c", "user.name=t", "-c", "user.email=t@t", "commit", "-q", "--allow-empty", "-m", "two")
        return subprocess.run(["git", "-C", d, "rev-parse", "baseline-1"], capture_output=True,
                              text=True).stdout.strip()

    def test_tag_then_ladder_file(self):
        with tempfile.TemporaryDirectory() as d:
            first = self.repo(d)
            self.assertEqual(match.resolve_rev("baseline-1", root=d, ladder={}), first)
            subprocess.run(["git", "-C", d, "tag", "-d", "baseline-1"], check=True, capture_output=True)
            # the tag did not travel with the clone: the ladder names the commit
            self.assertEqual(match.resolve_rev("baseline-1", root=d, ladder={"baseline-1": first}), first)
            for bad, ladder in (("baseline-1", {}), ("baseline-1", {"baseline-1": "0" * 40}),
                                ("--output=/tmp/x", {}), ("", {})):
                with self.assertRaises(common.LabError, msg=bad):
                    match.resolve_rev(bad, root=d, ladder=ladder)

    def test_the_ladder_file_names_baseline_1(self):
        rungs = match.read_ladder()
        self.assertRegex(rungs.get("baseline-1", ""), r"^[0-9a-f]{40}$")
        with tempfile.NamedTemporaryFile("w", suffix=".txt") as f:
            f.write("# comment\nbaseline-1 abc  # first\n\nodd line here\nbaseline-2 def\n")
            f.flush()
            self.assertEqual(match.read_ladder(f.name), {"baseline-1": "abc", "baseline-2": "def"})

    def test_a_finished_build_is_used_again(self):
        with tempfile.TemporaryDirectory() as d:
            dest = os.path.join(d, "build", "rev-0123456789ab")
            os.makedirs(os.path.join(dest, "build"))
            agent = os.path.join(dest, "build", "agent")
            with open(agent, "w") as f:
                f.write("#!/bin/sh\n")
            os.chmod(agent, 0o755)
            open(os.path.join(dest, ".complete"), "w").close()
            # no git repository there: anything but reuse would fail
            self.assertEqual(match.build_rev("0123456789ab" + "0" * 28, root=d), (dest, agent))


class Scenarios(unittest.TestCase):
    def test_play_delays_spread_over_one_to_three_seconds(self):
        delays = [scenarios.play_delay(k) for k in range(20)]
        self.assertTrue(all(1.0 <= d <= 3.0 for d in delays))
        self.assertGreater(max(delays) - min(delays), 1.5)
        states = {scenarios.PLAY_STATES[k % len(scenarios.PLAY_STATES)][0] for k in range(3)}
        self.assertEqual(states, {"walk", "turn", "step"})

    def test_strike_figures_read_the_ball_from_the_standing_foot(self):
        # The robot at (1, 1) faces +y (its left is -x); the right foot is
        # lifted, the left one stands. The ball, put at `start`, lies 3 mm
        # off it as the recording begins.
        rob = {("L", 9): (1.0, 1.0, 0.35, 90.0, 1, 0, 0, 90.0)}
        start, lay = (0.88, 1.15), (0.88, 1.153)
        body = {"lfoot": (0.95, 1.0, 0.02), "rfoot": (1.05, 1.0, 0.06)}
        swapped = {"lfoot": (0.95, 1.0, 0.06), "rfoot": (1.05, 1.0, 0.02)}

        def hist(balls):
            return [stream.Snapshot(i, 0, "PlayOn", (0, 0), rob, b + (0.04,), clock=10 + 0.04 * i)
                    for i, b in enumerate(balls)]
        kicked = hist([lay, lay, lay, (0.88, 1.25), (0.88, 1.5)])
        # nudged 2 cm in the second frame, kicked in the fifth
        nudged = hist([lay, (0.88, 1.173), (0.88, 1.173), (0.88, 1.173), (0.88, 1.4)])
        still = hist([lay] * 5)
        none = dict.fromkeys(("touch_foot", "touch_fwd_cm", "touch_left_cm", "other_fwd_cm",
                              "other_left_cm", "touch_heading"))
        cases = [  # history, film, t0, expected
            (kicked, [body] * 5, 9.5,
             {"moved_s": 0.62, "touch_s": 0.62, "touch_foot": "l", "touch_fwd_cm": 15.3,
              "touch_left_cm": 7.0, "other_fwd_cm": 15.3, "other_left_cm": 17.0, "touch_heading": 90.0}),
            (kicked, [swapped] * 5, 10.0,
             {"moved_s": 0.12, "touch_s": 0.12, "touch_foot": "r", "touch_fwd_cm": 15.3,
              "touch_left_cm": 17.0, "other_fwd_cm": 15.3, "other_left_cm": 7.0, "touch_heading": 90.0}),
            (nudged, [body] * 5, 10.0,
             {"moved_s": 0.16, "touch_s": 0.04, "touch_foot": "l", "touch_fwd_cm": 15.3,
              "touch_left_cm": 7.0, "other_fwd_cm": 15.3, "other_left_cm": 17.0,
              "touch_heading": 90.0}),
            # the film missed frames: the times only
            (kicked, [body] * 3, 10.0, dict(none, moved_s=0.12, touch_s=0.12)),
            (still, [body] * 5, 10.0, dict(none, moved_s=None, touch_s=None)),
        ]
        for h, film, t0, want in cases:
            got = scenarios.strike_figures(h, film, ("L", 9), start, t0)
            self.assertEqual(set(got), set(want))
            for key, value in want.items():
                if isinstance(value, float):
                    self.assertAlmostEqual(got[key], value, places=1, msg=key)
                else:
                    self.assertEqual(got[key], value, key)

    def test_every_scenario_names_its_key_figures(self):
        for name, kind in scenarios.SCENARIOS.items():
            self.assertTrue(kind.keys, name)
        self.assertEqual([scenarios.match_side(k, type("A", (), {"side": "right"})) for k in range(2)],
                         ["R", "L"])


if __name__ == "__main__":
    unittest.main()
