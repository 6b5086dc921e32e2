"""Tests of the simulator lab's own logic: reading the monitor stream, counting
falls, the pictures, and what it does without a server. Run by CTest."""

import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import simlab  # noqa: E402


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
        self.mon = simlab.Monitor.__new__(simlab.Monitor)
        # the parts of a monitor that reading frames needs, without a socket
        self.mon.scene = simlab.Scene()
        self.mon.modes, self.mon.frames, self.mon.game_time = [], 0, 0.0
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
        x, y, z, heading, up, fwd, right = snap.robots[("L", 9)]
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
        mon = simlab.Monitor.__new__(simlab.Monitor)
        mon.scene = simlab.Scene()
        mon.modes, mon.frames, mon.game_time = [], 0, 0.0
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
        with self.assertRaises(simlab.LabError) as e:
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
            self.assertEqual(simlab.count_falls(track), falls, track)


class Pictures(unittest.TestCase):
    def test_svg_and_film_are_written(self):
        with tempfile.TemporaryDirectory() as d:
            svg = os.path.join(d, "top.svg")
            simlab.svg(svg, {"L9": [(-8, 0), (-3, 0.5)]}, [(-2.8, 0), (4, 1)], "walk")
            text = open(svg).read()
            self.assertTrue(text.startswith("<svg") and text.rstrip().endswith("</svg>"))
            self.assertEqual(text.count("<polyline"), 2)  # the robot's track and the ball's
            frame = {k: (0.0, 0.0, 0.3) for k in simlab.BODY}
            frame["head"] = (0.0, 0.0, 0.5)
            frame["lfoot"] = (0.0, 0.0, 0.0)
            png = os.path.join(d, "film.png")
            simlab.filmstrip(png, [frame] * 12, cols=10, cell=50)
            data = open(png, "rb").read()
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

    def test_smoke_without_the_server_folder_is_skipped(self):
        env = dict(os.environ, SIMLAB_SMOKE_SIMULATOR="/nonexistent/simulator")
        r = subprocess.run([os.path.join(ROOT, "scripts", "lab-smoke.sh")], env=env,
                           capture_output=True, text=True)
        self.assertEqual(r.returncode, 0)
        self.assertIn("skipped", r.stdout)

    def test_a_stale_pid_file_does_not_count_but_a_running_server_does(self):
        with tempfile.TemporaryDirectory() as d:
            for name in ("start-server.sh", "stop-server.sh"):
                path = os.path.join(d, name)
                with open(path, "w") as f:
                    f.write("#!/bin/sh\nexit 1\n")
                os.chmod(path, 0o755)
            with open(os.path.join(d, "server.pid"), "w") as f:
                f.write("%d\n" % os.getpid())  # a live process, but not the server
            with self.assertRaises(simlab.LabError) as e:
                simlab.Server(d, sync=True)
            self.assertIn("did not start", str(e.exception))  # it went on to start one

            # a process running the folder's own binary is the server
            os.makedirs(os.path.join(d, "bin"))
            binary = os.path.join(d, "bin", "sleeper")
            shutil.copy(os.path.realpath("/bin/sleep"), binary)
            proc = subprocess.Popen([binary, "30"])
            try:
                with open(os.path.join(d, "server.pid"), "w") as f:
                    f.write("%d\n" % proc.pid)
                with self.assertRaises(simlab.LabError) as e:
                    simlab.Server(d, sync=True)
                self.assertIn("already running", str(e.exception))
            finally:
                proc.kill()
                proc.wait()


if __name__ == "__main__":
    unittest.main()
