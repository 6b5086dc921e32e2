#!/usr/bin/env bash
# Stop the team started by scripts/start-team.sh.
#   scripts/stop-team.sh
# Stops exactly the players listed in the pid file (team.pid in the
# repository, or ORVANE_PID_FILE), nothing else, and removes the file. A
# listed process id that now belongs to another program is left alone.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
me=stop-team.sh
case "${1:-}" in
  -h|--help) sed -n '2,5p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
  "") ;;
  *) echo "$me: unknown option '$1' (see --help)" >&2; exit 2 ;;
esac
pidfile=${ORVANE_PID_FILE:-$root/team.pid}

if [ ! -f "$pidfile" ]; then
  echo "$me: no team is running (no pid file $pidfile)"
  exit 0
fi

# Running and still the player we started: argv[0] is the binary path that
# start-team.sh wrote next to the pid. A zombie counts as stopped.
is_ours() {
  local pid=$1 binary=$2 state argv0
  [ -r "/proc/$pid/stat" ] || return 1
  state=$(sed 's/^.*) //' "/proc/$pid/stat" 2>/dev/null | cut -d' ' -f1) || return 1
  [ "$state" != Z ] || return 1
  argv0=$(tr '\0' '\n' <"/proc/$pid/cmdline" 2>/dev/null | head -n 1) || return 1
  [ "$argv0" = "$binary" ]
}

targets=()
while read -r pid n binary; do
  [[ "${pid:-}" =~ ^[0-9]+$ ]] || continue
  if is_ours "$pid" "$binary"; then
    kill -TERM "$pid" 2>/dev/null || true
    targets+=("$pid:$binary")
  else
    echo "$me: player ${n:-?} (pid $pid) is not running"
  fi
done <"$pidfile"

# Give them two seconds, then force the ones still there.
for _ in $(seq 20); do
  left=()
  for t in ${targets[@]+"${targets[@]}"}; do is_ours "${t%%:*}" "${t#*:}" && left+=("$t"); done
  [ ${#left[@]} -gt 0 ] || break
  sleep 0.1
done
for t in ${left[@]+"${left[@]}"}; do
  is_ours "${t%%:*}" "${t#*:}" && kill -KILL "${t%%:*}" 2>/dev/null || true
done

rm -f "$pidfile"
echo "$me: stopped ${#targets[@]} player(s)"
