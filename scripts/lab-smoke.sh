#!/usr/bin/env bash
# Lab smoke for CI: on the real simulation server, a player must stand still
# without falling and get up after being laid on its back and on its front.
#   scripts/lab-smoke.sh
# Installs the server from ../shared/simulator when that folder exists (as
# root) and says it is skipped, and why, when it does not (a user's clone).
# With ORVANE_REQUIRE_LAB=1 (CI sets it) a missing folder fails instead: a CI
# run cannot pass without the lab.
# SIMLAB_SMOKE_SIMULATOR names another folder with the server's install.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
me=lab-smoke.sh
. "$root/scripts/lib.sh"

sim=${SIMLAB_SMOKE_SIMULATOR:-$root/../shared/simulator}
if [ ! -f "$sim/install.sh" ]; then
  if [ "${ORVANE_REQUIRE_LAB:-0}" = 1 ]; then
    echo "$me: FAILED: no simulation server to install at $sim, and ORVANE_REQUIRE_LAB=1 requires the lab" >&2
    exit 1
  fi
  echo "$me: skipped: no simulation server to install at $sim (it is not part of this repository)"
  exit 0
fi
command -v python3 >/dev/null 2>&1 || install_packages "$me" python3
# run through bash: a read-only copy of the folder may have lost its modes
bash "$sim/install.sh" >/dev/null
server=${SIMLAB_SERVER:-/opt/simsrv}
bash "$sim/install.sh" --check || { echo "$me: the simulation server did not install into $server" >&2; exit 1; }

cd "$root"
# Standing: a whole minute with no fall, every time.
scripts/simlab.sh stand -t 60 --min-ok 100
# From the front, and from the front laid down during play (walking,
# turning, stepping in place): up within 6 s in at least 5 of 8 trials each
# (measured at 100 %). From the back, at least 4 of 8: the back stand-up
# measures 75 to 90 % with the lab's strict judgement, so 5 of 8 would fail a
# sound build about once in twenty runs; 4 of 8 fails it about once in a
# hundred, and a broken motion still fails.
scripts/simlab.sh getup-front getup-front-play -n 8 --min-ok 60
scripts/simlab.sh getup-back -n 8 --min-ok 50
