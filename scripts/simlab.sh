#!/usr/bin/env bash
# Simulator lab: measure the player on the real simulation server.
#   scripts/simlab.sh SCENARIO... [-n TRIALS] [-t SECONDS] [--sync|--realtime]
#                     [--side left|right] [--type N] [--types LIST] [--rules mixed]
#                     [--player-args STRING] [--opponent] [--json] [--svg FILE]
# Scenarios: stand, getup-back|front|left|right (laid down before kick-off),
# getup-SIDE-play (laid down in play, mid-gait), getup-SIDE-again (laid down
# again right after standing up), walk, sprint, turn, sidestep, kick, team.
# Builds the player if needed. Every run starts a server of its own from
# /opt/simsrv (or the folder in SIMLAB_SERVER) on free loopback ports, with a
# private HOME and working folder, and stops exactly what it started: several
# runs can go on at once. Exit status 3 when no server is installed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
server=${SIMLAB_SERVER:-/opt/simsrv}
if [ ! -x "$server/bin/simsrv" ]; then
  echo "simlab.sh: no simulation server in $server (install one, or set SIMLAB_SERVER to its folder)" >&2
  exit 3
fi
command -v python3 >/dev/null 2>&1 || { echo "simlab.sh: python3 is needed" >&2; exit 2; }
if [ -z "${ORVANE_AGENT:-}" ]; then
  # runs started at once (a parallel search) build one at a time
  mkdir -p "$root/build"
  exec 9>"$root/build/.simlab-build.lock"
  command -v flock >/dev/null 2>&1 && flock 9
  cmake -S "$root" -B "$root/build" >/dev/null
  cmake --build "$root/build" --target agent -j2 >/dev/null
  exec 9>&-
fi
export PYTHONPATH="$root/scripts${PYTHONPATH:+:$PYTHONPATH}"
exec python3 -m simlab --agent "${ORVANE_AGENT:-$root/build/agent}" "$@"
