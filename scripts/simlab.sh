#!/usr/bin/env bash
# Simulator lab: measure the player on the real simulation server.
#   scripts/simlab.sh SCENARIO... [-n TRIALS] [-t SECONDS] [--sync|--realtime]
#                     [--opponent] [--json] [--svg FILE]
# Scenarios: stand, getup-back, getup-front, getup-left, getup-right, walk,
# turn, kick, team. Builds the player if needed, starts the server from
# /opt/simsrv (or the folder in SIMLAB_SERVER) on free ports, and stops
# exactly what it started. Exit status 3 when no server is installed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
server=${SIMLAB_SERVER:-/opt/simsrv}
if [ ! -x "$server/start-server.sh" ] || [ ! -x "$server/stop-server.sh" ]; then
  echo "simlab.sh: no simulation server in $server (install one, or set SIMLAB_SERVER to its folder)" >&2
  exit 3
fi
command -v python3 >/dev/null 2>&1 || { echo "simlab.sh: python3 is needed" >&2; exit 2; }
if [ -z "${ORVANE_AGENT:-}" ]; then
  cmake -S "$root" -B "$root/build" >/dev/null
  cmake --build "$root/build" --target agent -j"$(nproc 2>/dev/null || echo 2)" >/dev/null
fi
exec python3 "$root/scripts/simlab.py" --agent "${ORVANE_AGENT:-$root/build/agent}" "$@"
