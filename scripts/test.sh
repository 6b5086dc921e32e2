#!/usr/bin/env bash
# Configure, build and run every test.
#   scripts/test.sh             normal build in build/
#   scripts/test.sh --sanitize  the whole suite under ASan and UBSan, in build-sanitize/
# Installs missing build tools and test libraries with apt-get when run as root.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh

sanitize=0
for arg in "$@"; do
  case "$arg" in
    --sanitize) sanitize=1 ;;
    -h|--help) sed -n '2,5p' "$0"; exit 0 ;;
    *) echo "test.sh: unknown option '$arg'" >&2; exit 2 ;;
  esac
done

mapfile -t missing < <(missing_build_tools)
[ -f /usr/include/gtest/gtest.h ] || missing+=(libgtest-dev)
[ -f /usr/include/gmock/gmock.h ] || missing+=(libgmock-dev)
# the simulator lab's tests
command -v python3 >/dev/null 2>&1 || missing+=(python3)
install_packages test.sh "${missing[@]}"

jobs=$(nproc 2>/dev/null || echo 2)
if [ "$sanitize" -eq 1 ]; then
  dir=build-sanitize
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DORVANE_SANITIZE=ON >/dev/null
else
  dir=build
  cmake -S . -B "$dir" >/dev/null
fi
cmake --build "$dir" -j"$jobs"
cd "$dir"
ctest --output-on-failure -j"$jobs"
