#!/usr/bin/env bash
# Gait search on the real server (CMA-ES with optuna); see scripts/tune.py.
#   scripts/tune.sh create|work|best|trial [options]
# Installs python3-optuna and python3-cmaes with apt-get when run as root and
# they are missing. Builds the player once and runs every trial of this
# worker with a private copy of it, so a rebuild meanwhile changes nothing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
me=tune.sh
. "$root/scripts/lib.sh"

# Debian's packages serve Debian's interpreter, which may not be the first
# python3 on the PATH.
has_optuna() { "$1" -c 'import optuna, cmaes' >/dev/null 2>&1; }
py=""
for candidate in "$(command -v python3 || true)" /usr/bin/python3; do
  if [ -n "$candidate" ] && [ -x "$candidate" ] && has_optuna "$candidate"; then
    py=$candidate
    break
  fi
done
if [ -z "$py" ]; then
  install_packages "$me" python3 python3-optuna python3-cmaes
  py=/usr/bin/python3
  has_optuna "$py" || { echo "$me: optuna still cannot be imported by $py" >&2; exit 1; }
fi

if [ "${1:-}" = work ] || [ "${1:-}" = trial ]; then
  if [ -z "${ORVANE_AGENT:-}" ]; then
    cmake -S "$root" -B "$root/build" >/dev/null
    cmake --build "$root/build" --target agent -j2 >/dev/null
    mkdir -p "$root/tune"
    copy=$(mktemp "$root/tune/agent.XXXXXX")
    trap 'rm -f "$copy"' EXIT
    cp "$root/build/agent" "$copy"
    chmod 755 "$copy"
    export ORVANE_AGENT=$copy
  fi
  "$py" "$root/scripts/tune.py" "$@"
else
  exec "$py" "$root/scripts/tune.py" "$@"
fi
