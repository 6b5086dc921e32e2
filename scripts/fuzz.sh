#!/usr/bin/env bash
# Build the libFuzzer targets with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, and run each for a while.
#   scripts/fuzz.sh [SECONDS] [TARGET ...]
#     SECONDS  run time of each target (default 60)
#     TARGET   fuzz_cycle, fuzz_framing, fuzz_motion (default: all three)
# Any finding (crash, sanitizer report, timeout, leak) makes the script fail;
# it prints the input (kept under the build folder's artifacts/) and the
# report with its stack. Installs clang and its fuzzing runtime with apt-get
# when run as root. ORVANE_BUILD_DIR overrides the build folder (build-fuzz/).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
me=fuzz.sh
. scripts/lib.sh

seconds=60
if [ $# -gt 0 ] && [[ "$1" =~ ^[0-9]+$ ]]; then seconds=$1; shift; fi
case "${1:-}" in -h|--help) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;; esac
all=(fuzz_cycle fuzz_framing fuzz_motion)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")
for t in "${targets[@]}"; do
  [[ " ${all[*]} " == *" $t "* ]] || { echo "$me: unknown target '$t' (known: ${all[*]})" >&2; exit 2; }
done

# clang must build and link a fuzz target; otherwise install it.
can_fuzz() {
  command -v clang++ >/dev/null 2>&1 || return 1
  local probe
  probe=$(mktemp -d)
  echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' \
    >"$probe/p.cpp"
  clang++ -fsanitize=fuzzer,address,undefined "$probe/p.cpp" -o "$probe/p" >/dev/null 2>&1
  local ok=$?
  rm -rf "$probe"
  return $ok
}
missing=()
command -v cmake >/dev/null 2>&1 || missing+=(cmake)
command -v make >/dev/null 2>&1 || missing+=(make)
can_fuzz || missing+=(clang libclang-rt-dev)
install_packages "$me" "${missing[@]}"
can_fuzz || { echo "$me: clang cannot build a fuzz target" >&2; exit 1; }

dir=${ORVANE_BUILD_DIR:-build-fuzz}
CC=clang CXX=clang++ cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORVANE_TESTS=OFF -DORVANE_FUZZ=ON -DORVANE_SANITIZE=ON >/dev/null
cmake --build "$dir" -j"$(nproc 2>/dev/null || echo 2)" --target "${targets[@]}"
dir=$(cd "$dir" && pwd)

# Seeds: the checked-in ones, plus the motion files of ACT/ for the loaders.
seed() {
  local t=$1 corpus=$dir/corpus/$1
  mkdir -p "$corpus"
  cp -n "$root/fuzz/corpus/${t#fuzz_}/"* "$corpus/" 2>/dev/null || true
  if [ "$t" = fuzz_motion ]; then
    for f in "$root"/ACT/*.txt; do cp -n "$f" "$corpus/act-$(basename "$f")"; done
  fi
}
max_len() {
  case "$1" in
    fuzz_cycle) echo 6001 ;;     # the number byte and a message of at most 6000
    fuzz_framing) echo 16384 ;;
    fuzz_motion) echo 8192 ;;
  esac
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:symbolize=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=()
for t in "${targets[@]}"; do
  seed "$t"
  artifacts=$dir/artifacts/$t
  rm -rf "$artifacts"
  mkdir -p "$artifacts"
  log=$dir/$t.log
  echo "$me: $t for ${seconds}s (log $log)"
  # Run from the repository root: the cycle target reads ACT/. The players'
  # own output (stdout, stderr) is closed; reports still come through.
  status=0
  "$dir/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len="$(max_len "$t")" -close_fd_mask=3 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$dir/corpus/$t" >"$log" 2>&1 || status=$?
  finds=$(find "$artifacts" -type f | sort)
  if [ "$status" -ne 0 ] || [ -n "$finds" ]; then
    failed+=("$t")
    echo "$me: FINDING in $t (exit status $status)"
    for f in $finds; do
      echo "--- input $f ($(wc -c <"$f") bytes); reproduce with: $dir/fuzz/$t $f"
      head -c 600 "$f" | od -c | head -n 20
    done
    echo "--- report"
    grep -n -A 40 -E '^==[0-9]+==ERROR|runtime error|^[a-z_]+: |deadly signal|ERROR: libFuzzer' "$log" | head -n 80 || tail -n 60 "$log"
  else
    grep -E '^stat::number_of_executed_units|^stat::new_units_added' "$log" | sed "s/^/  /" || true
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "$me: findings in ${failed[*]}" >&2
  exit 1
fi
echo "$me: no findings in ${targets[*]} (${seconds}s each)"
