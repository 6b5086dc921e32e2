"""What every part of the lab shares: where the repository is, the stream's
frame time, the heights that say up and down, and the lab's two failures."""

import os

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
FRAME_DT = 0.04          # the monitor stream carries one frame per two cycles
UP_Z = 0.30              # torso above this: the robot is up
DOWN_Z = 0.22            # torso below this: the robot is down (a fall)
SERVER_DIR_DEFAULT = "/opt/simsrv"


class LabError(Exception):
    """The run cannot go on (no server, a player that cannot start...)."""


class TrialError(Exception):
    """A trial that cannot be judged (a player died, a robot vanished): it
    fails, loudly, and the run goes on with the next trial."""
