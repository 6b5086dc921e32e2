"""Simulator lab: measures the player's body on the real simulation server.

Starts a server of its own, starts players from the build, arranges scenes
through the server's monitor port and reads torso and ball positions from
the monitor stream. Each scenario runs N trials, prints one line per trial as
it goes and a table at the end (or JSON with --json).

Run it through scripts/simlab.sh, which builds the player first.
"""
