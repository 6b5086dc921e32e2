"""Tests of the gait search's own logic (scripts/tune.py) without a server:
the checks a trial runs, the numbers it hands the player and where a study
starts. Run by CTest."""

import importlib.util
import os
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
_spec = importlib.util.spec_from_file_location("tune", os.path.join(ROOT, "scripts", "tune.py"))
tune = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(tune)


class Checks(unittest.TestCase):
    def test_lists_group_by_length(self):
        cases = [
            ("walk,turn,sidestep", [(None, ["walk", "turn", "sidestep"])]),
            ("walk,kick:6", [(None, ["walk"]), (6.0, ["kick"])]),
            ("kick:6,chase:20,turn", [(None, ["turn"]), (6.0, ["kick"]), (20.0, ["chase"])]),
            (" walk , ,turn:5,kick:5", [(None, ["walk"]), (5.0, ["turn", "kick"])]),
            ("", []),
        ]
        for text, want in cases:
            with self.subTest(text=text):
                self.assertEqual(tune.parse_checks(text), want)

    def test_refuses_what_is_not_a_check(self):
        for text in ("sprint", "walk,match", "kick:0", "kick:-3", "kick:nan", "kick:abc"):
            with self.subTest(text=text):
                with self.assertRaises(ValueError):
                    tune.parse_checks(text)

    def test_lab_command_is_synchronous_and_takes_the_length(self):
        cmd = tune.lab_command(["kick"], 1, "--param lift=0.02", 6.0)
        self.assertIn("--sync", cmd)
        self.assertEqual(cmd[cmd.index("-t") + 1], "6")
        self.assertEqual(cmd[cmd.index("--player-args") + 1], "--param lift=0.02")
        self.assertNotIn("-t", tune.lab_command(["walk"], 1, ""))


class Trial(unittest.TestCase):
    """trial_figures with the lab replaced by a recorder of its calls."""

    def run_trial(self, sprint_falls, checks):
        calls = []

        def fake_lab(scenarios, trials, pargs, seconds=None):
            calls.append((list(scenarios), seconds))
            if scenarios == ["sprint"]:
                ts = [{"ok": sprint_falls == 0, "falls": sprint_falls, "speed": 0.6}]
                return {"trials": {"sprint": ts}, "summaries": []}
            return {"trials": {n: [{"ok": n != "kick", "falls": 1 if n == "kick" else 0}]
                               for n in scenarios}, "summaries": [{"s": scenarios}]}
        saved = tune.run_lab
        tune.run_lab = fake_lab
        try:
            return tune.trial_figures({"lift": 0.02}, 1, checks), calls
        finally:
            tune.run_lab = saved

    def test_checks_run_only_after_a_clean_sprint(self):
        figures, calls = self.run_trial(0, "walk,turn,kick:6")
        self.assertEqual(calls, [(["sprint"], None), (["walk", "turn"], None), (["kick"], 6.0)])
        s, speed, falls, missed = tune.score(figures)
        self.assertEqual((speed, falls, missed), (0.6, 1, 1))
        self.assertAlmostEqual(s, 0.6 - 0.5 - 0.2)

    def test_a_falling_sprint_misses_every_check(self):
        figures, calls = self.run_trial(2, "walk,turn,kick:6")
        self.assertEqual(calls, [(["sprint"], None)])
        s, speed, falls, missed = tune.score(figures)
        self.assertEqual((falls, missed), (2, 3))
        self.assertAlmostEqual(s, 0.6 - 1.0 - 0.6)


class Space(unittest.TestCase):
    def test_values_keep_to_their_bounds(self):
        cases = [
            ("land_soft", 1.0, 0.5), ("land_soft", -1.0, 0.0),
            ("lift_shape", 1.0, 0.5), ("lift_top", -1.0, 1.0),
            ("sway", -1.0, -4.0), ("far_cycle", -0.75, 22.0),
        ]
        for name, u, want in cases:
            with self.subTest(name=name, u=u):
                self.assertAlmostEqual(tune.value_of(name, u), want)

    def test_every_searched_number_has_a_default(self):
        self.assertEqual(set(tune.SPACE), set(tune.DEFAULTS))

    def test_defaults_map_back_to_themselves(self):
        # The yardstick trial is the player's defaults, where they lie inside
        # the searched range.
        for name in tune.SPACE:
            lo = tune.value_of(name, -1.0)
            hi = tune.value_of(name, 1.0)
            if lo <= tune.DEFAULTS[name] <= hi:
                with self.subTest(name=name):
                    self.assertAlmostEqual(tune.value_of(name, tune.u_of(name, tune.DEFAULTS[name])),
                                           tune.DEFAULTS[name])

    def test_start_point(self):
        names = ["leg_cycle", "far_cycle", "sway"]
        self.assertEqual(tune.start_point(names, False, None), {k: 0.0 for k in names})
        x0 = tune.start_point(names, True, "sway=-2")
        self.assertAlmostEqual(tune.value_of("leg_cycle", x0["leg_cycle"]), 22.0)
        self.assertAlmostEqual(tune.value_of("far_cycle", x0["far_cycle"]), 22.0)
        self.assertAlmostEqual(tune.value_of("sway", x0["sway"]), -2.0)
        with self.assertRaises(ValueError):
            tune.start_point(names, True, "lift=0.02")


if __name__ == "__main__":
    unittest.main()
