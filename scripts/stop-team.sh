#!/usr/bin/env bash
# Stop the team started by scripts/start-team.sh.
#   scripts/stop-team.sh
# Stops exactly the players listed in the pid file (team.pid in the
# repository, or ORVANE_PID_FILE), nothing else, and removes the file. A
# listed process id that now belongs to another program is left alone.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
me=stop-team.sh
. "$root/scripts/lib.sh"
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
