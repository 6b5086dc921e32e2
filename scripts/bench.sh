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
. scripts/lib.sh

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

mapfile -t missing < <(missing_build_tools)
[ -f /usr/include/benchmark/benchmark.h ] || missing+=(libbenchmark-dev)
install_packages "$me" "${missing[@]}"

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
