"""Simulator lab: measures the player's body on the real simulation server.

Starts a server of its own, starts players from the build, arranges scenes
through the server's monitor port and reads torso and ball positions from
the monitor stream. Each scenario runs N trials, prints one line per trial as
it goes and a table at the end (or JSON with --json).

Run it through scripts/simlab.sh, which builds the player first.
"""

# The names the single-file lab had, for scripts that import it.
from .common import DOWN_Z, FRAME_DT, ROOT, UP_Z, LabError, TrialError
from .field import own_point, own_robot, wrap180
from .judge import count_falls, is_up, judge_getup, judge_kick, judge_sprint, summarize
from .lab import Lab
from .lineup import mixed_rule_faults, parse_types
from .procs import Players, Server
from .scenarios import SCENARIOS
from .stream import Monitor, Scene

__all__ = ["DOWN_Z", "FRAME_DT", "ROOT", "UP_Z", "LabError", "TrialError", "own_point", "own_robot",
           "wrap180", "count_falls", "is_up", "judge_getup", "judge_kick", "judge_sprint", "summarize",
           "Lab", "mixed_rule_faults", "parse_types", "Players", "Server", "SCENARIOS", "Monitor", "Scene"]
