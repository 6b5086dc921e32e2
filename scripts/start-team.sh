#!/usr/bin/env bash
# Start a team of players against a running simulation server.
#   scripts/start-team.sh [--host H] [--port P] [--team NAME] [--players LIST]
#                         [--mixed | --types LIST]
#     --host H        server host (default 127.0.0.1)
#     --port P        server port (default 3100)
#     --team NAME     team name (default Orvane3D)
#     --players LIST  player numbers 1-11: "9", "2-5", "1,6-7,9" (default 1-11)
#     --mixed         a line-up for today's competition rules (robot types, see below)
#     --types LIST    robot types 0-4 of players 1..11, eleven numbers: "0,1,1,2,2,3,3,4,4,1,1"
# Without --mixed or --types every player is the plain model (type 0), the
# classic team. A line-up must keep today's rules: at most 7 robots of one
# type, at least 3 types, the two most used types at most 9 robots together;
# one that does not is refused, with the rule it breaks, before anyone starts.
# Builds the player if needed, starts each player from the repository root
# (players read their motions from ACT/), writes one log per player to
# logs/player-N.log and the process ids to team.pid. Stop the team with
# scripts/stop-team.sh.
#
# Environment (for tests and special set-ups):
#   ORVANE_AGENT        use this player binary and do not build
#   ORVANE_LOG_DIR      log folder (default: logs/ in the repository)
#   ORVANE_PID_FILE     pid file (default: team.pid in the repository)
#   ORVANE_START_DELAY  seconds between two player starts (default 0.3)
#   ORVANE_CHECK_DELAY  seconds after the last start before the players are
#                       checked (default 2)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
me=start-team.sh
. "$root/scripts/lib.sh"

usage() { sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; }
die() { echo "$me: $*" >&2; exit 2; }

# The line-up of --mixed, types of players 1..11 (see docs/physics.md, "Robot
# types"):
mixed_types=0,2,2,4,4,2,4,0,0,0,0

host=127.0.0.1
port=3100
team=Orvane3D
players=1-11
types=
lineup=0  # --mixed or --types given
while [ $# -gt 0 ]; do
  case "$1" in
    --host|--port|--team|--players|--types)
      [ $# -ge 2 ] || die "option $1 needs a value (see --help)"
      case "$1" in
        --host) host=$2 ;;
        --port) port=$2 ;;
        --team) team=$2 ;;
        --players) players=$2 ;;
        --types)
          [ "$lineup" -eq 0 ] || die "give one line-up: --mixed or --types, once"
          lineup=1
          types=$2 ;;
      esac
      shift 2 ;;
    --mixed)
      [ "$lineup" -eq 0 ] || die "give one line-up: --mixed or --types, once"
      lineup=1
      types=$mixed_types
      shift ;;
    -h|--help) usage; exit 0 ;;
    *) die "unknown option '$1' (see --help)" ;;
  esac
done

[ -n "$host" ] || die "the host is empty"
[[ "$port" =~ ^[0-9]+$ ]] && [ "$port" -ge 1 ] && [ "$port" -le 65535 ] ||
  die "port '$port' is not a number from 1 to 65535"
[ -n "$team" ] || die "the team name is empty"
# The name travels inside the init message: no blanks, parentheses or double
# quotes (the player itself refuses the same names).
[[ "$team" =~ ^[^[:space:]()\"]+$ ]] ||
  die "team name '$team' may not contain blanks, parentheses or double quotes"

# Expand the player list into distinct numbers, ascending.
declare -A chosen=()
IFS=',' read -r -a parts <<<"$players"
[ ${#parts[@]} -gt 0 ] || die "no players given"
for part in "${parts[@]}"; do
  if [[ "$part" =~ ^([0-9]+)-([0-9]+)$ ]]; then
    from=$((10#${BASH_REMATCH[1]})); to=$((10#${BASH_REMATCH[2]}))
  elif [[ "$part" =~ ^[0-9]+$ ]]; then
    from=$((10#$part)); to=$from
  else
    die "player list '$players' is not like 9, 2-5 or 1,6-7,9"
  fi
  [ "$from" -ge 1 ] && [ "$to" -le 11 ] && [ "$from" -le "$to" ] ||
    die "players must be numbers from 1 to 11 (got '$part')"
  for ((n = from; n <= to; n++)); do chosen[$n]=1; done
done
numbers=()
for ((n = 1; n <= 11; n++)); do [ -n "${chosen[$n]:-}" ] && numbers+=("$n"); done

# The line-up: a type per player number, checked against today's rules as a
# whole team of eleven, whichever players this start brings.
type_of=()
if [ "$lineup" -eq 1 ]; then
  [[ "$types" =~ ^[0-4](,[0-4]){10}$ ]] ||
    die "types '$types' are not eleven numbers 0-4 separated by commas, one per player 1..11"
  IFS=',' read -r -a type_of <<<"$types"
  declare -A count=()
  for t in "${type_of[@]}"; do count[$t]=$((${count[$t]:-0} + 1)); done
  mapfile -t sizes < <(for t in "${!count[@]}"; do echo "${count[$t]}"; done | sort -rn)
  faults=()
  for t in "${!count[@]}"; do
    [ "${count[$t]}" -le 7 ] || faults+=("${count[$t]} robots of type $t (at most 7 of one type)")
  done
  [ "${#sizes[@]}" -ge 3 ] || faults+=("${#sizes[@]} type(s) (at least 3)")
  if [ "${#sizes[@]}" -ge 2 ] && [ $((sizes[0] + sizes[1])) -gt 9 ]; then
    faults+=("the two most used types have $((sizes[0] + sizes[1])) robots (at most 9 together)")
  fi
  if [ "${#faults[@]}" -gt 0 ]; then
    msg=$(printf '%s; ' "${faults[@]}")
    die "line-up $types breaks today's team rules: ${msg%; }"
  fi
fi

logdir=${ORVANE_LOG_DIR:-$root/logs}
pidfile=${ORVANE_PID_FILE:-$root/team.pid}
delay=${ORVANE_START_DELAY:-0.3}
check_delay=${ORVANE_CHECK_DELAY:-2}
# Relative paths are taken from where the script was called.
case "$logdir" in /*) ;; *) logdir=$PWD/$logdir ;; esac
case "$pidfile" in /*) ;; *) pidfile=$PWD/$pidfile ;; esac

# One team at a time: a pid file with a living player blocks the start.
if [ -f "$pidfile" ]; then
  while read -r pid _ binary; do
    if [[ "$pid" =~ ^[0-9]+$ ]] && is_ours "$pid" "$binary"; then
      echo "$me: a team is already running (pid file $pidfile); stop it first with scripts/stop-team.sh" >&2
      exit 1
    fi
  done <"$pidfile"
  echo "$me: removing stale pid file $pidfile (none of its players is running)"
  rm -f "$pidfile"
fi

# The build: ORVANE_AGENT names a ready binary; otherwise build/ (the tests'
# build folder), or build-team/ without the tests when GoogleTest is missing.
if [ -n "${ORVANE_AGENT:-}" ]; then
  agent=$ORVANE_AGENT
  [ -x "$agent" ] || die "ORVANE_AGENT '$agent' is not an executable file"
else
  mapfile -t missing < <(missing_build_tools)
  install_packages "$me" "${missing[@]}"
  if [ -f "$root/build/CMakeCache.txt" ] || [ -f /usr/include/gtest/gtest.h ]; then
    dir=$root/build
    [ -f "$dir/CMakeCache.txt" ] || cmake -S "$root" -B "$dir" >/dev/null
  else
    dir=$root/build-team
    [ -f "$dir/CMakeCache.txt" ] || cmake -S "$root" -B "$dir" -DORVANE_TESTS=OFF >/dev/null
  fi
  echo "$me: building the player in ${dir#"$root"/}/"
  if ! cmake --build "$dir" --target agent -j"$(nproc 2>/dev/null || echo 2)" >"$dir/start-team-build.log" 2>&1; then
    tail -n 30 "$dir/start-team-build.log" >&2
    echo "$me: the build failed (full output in $dir/start-team-build.log)" >&2
    exit 1
  fi
  agent=$dir/agent
fi
agent=$(cd "$(dirname "$agent")" && pwd)/$(basename "$agent")

# Is anyone listening? One short connection, closed at once.
if ! timeout 3 bash -c 'exec 3<>"/dev/tcp/$1/$2"' _ "$host" "$port" 2>/dev/null; then
  echo "$me: no simulation server answers on $host:$port; start the server first (or give --host/--port)" >&2
  exit 1
fi

mkdir -p "$logdir"
mkdir -p "$(dirname "$pidfile")"
: >"$pidfile"
cd "$root"
for n in "${numbers[@]}"; do
  log=$logdir/player-$n.log
  type_args=()
  [ ${#type_of[@]} -eq 0 ] || type_args=(--type "${type_of[$((n - 1))]}")
  nohup "$agent" --ip "$host" --port "$port" --name "$team" --num "$n" "${type_args[@]}" \
    </dev/null >"$log" 2>&1 &
  echo "$! $n $agent" >>"$pidfile"
  [ "$n" = "${numbers[-1]}" ] || sleep "$delay"
done

# A player that died at once (wrong binary, refused connection), or one that
# the server did not accept (it ends after its first second of messages with
# a line that says so), is reported with the last line of its log.
sleep "$check_delay"
dead=0
while read -r pid n binary; do
  if ! is_ours "$pid" "$binary"; then
    log=$logdir/player-$n.log
    last=$(grep -v '^[[:space:]]*$' "$log" 2>/dev/null | tail -n 1 || true)
    echo "$me: player $n (pid $pid) stopped right after its start: ${last:-its log is empty}; see $log" >&2
    dead=$((dead + 1))
  fi
done <"$pidfile"
shown_types=
[ ${#type_of[@]} -eq 0 ] || shown_types=" with robot types $types (players 1..11)"
echo "$me: started ${#numbers[@]} player(s) (${numbers[*]}) of team $team on $host:$port$shown_types;" \
  "logs in $logdir, pids in $pidfile; stop with scripts/stop-team.sh"
[ "$dead" -eq 0 ] || exit 1
