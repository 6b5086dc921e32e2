#!/usr/bin/env bash
# The simulator lab with the gait search's additions (player options, the
# sprint and the get-up-in-play scenes); see scripts/tune_lab.py.
#   scripts/tune_lab.sh SCENARIO... [simlab options] [--player-args "STRING"]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
server=${SIMLAB_SERVER:-/opt/simsrv}
if [ ! -x "$server/start-server.sh" ] || [ ! -x "$server/stop-server.sh" ]; then
  echo "tune_lab.sh: no simulation server in $server (install one, or set SIMLAB_SERVER to its folder)" >&2
  exit 3
fi
command -v python3 >/dev/null 2>&1 || { echo "tune_lab.sh: python3 is needed" >&2; exit 2; }
if [ -z "${ORVANE_AGENT:-}" ]; then
  cmake -S "$root" -B "$root/build" >/dev/null
  cmake --build "$root/build" --target agent -j"$(nproc 2>/dev/null || echo 2)" >/dev/null
fi
exec python3 "$root/scripts/tune_lab.py" --agent "${ORVANE_AGENT:-$root/build/agent}" "$@"
