#!/usr/bin/env bash
# Build and run the speed benchmarks and the memory measurement.
#   scripts/bench.sh                 build (Release, in build-bench/) and run both
#   scripts/bench.sh --build-only    only build them
#   scripts/bench.sh -- ARGS...      pass ARGS to the benchmark program instead
#                                    of the default (5 repetitions, mean, median
#                                    and spread), e.g. -- --benchmark_filter=Cycle
# Installs missing build tools and Google Benchmark with apt-get when run as
# root. ORVANE_BUILD_DIR overrides the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
me=bench.sh

build_only=0
extra=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build-only) build_only=1; shift ;;
    --) shift; extra=("$@"); break ;;
    -h|--help) sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "$me: unknown option '$1' (see --help)" >&2; exit 2 ;;
  esac
done

missing=()
command -v cmake >/dev/null 2>&1 || missing+=(cmake)
command -v g++ >/dev/null 2>&1 || missing+=(g++)
command -v make >/dev/null 2>&1 || missing+=(make)
[ -f /usr/include/benchmark/benchmark.h ] || missing+=(libbenchmark-dev)
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    echo "$me: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
  else
    echo "$me: missing ${missing[*]}; install them with: sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
fi

dir=${ORVANE_BUILD_DIR:-build-bench}
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DORVANE_TESTS=OFF -DORVANE_BENCH=ON >/dev/null
cmake --build "$dir" -j"$(nproc 2>/dev/null || echo 2)" --target bench_cycle agent_rss
[ "$build_only" -eq 0 ] || exit 0

# The attackers print a line per cycle on standard output; the results go to
# a file and are shown from there.
results=$dir/bench-results.txt
[ ${#extra[@]} -gt 0 ] || extra=(--benchmark_repetitions=5 --benchmark_report_aggregates_only=true)
"$dir/bench/bench_cycle" --benchmark_out="$results" --benchmark_out_format=console \
  "${extra[@]}" >/dev/null
cat "$results"
echo
"$dir/bench/agent_rss"
