#!/usr/bin/env bash
# Builds everything and runs every test: first the optimized build in build/, then the
# AddressSanitizer + UBSan build in build-asan/ (benchmarks off). Stops at the first failure
# with a non-zero exit. The configurations live in CMakePresets.json ("release", "asan").
#
#   scripts/test.sh           both builds
#   scripts/test.sh --quick   build/ only, no sanitizer build
set -euo pipefail

usage() { echo "usage: scripts/test.sh [--quick]"; }

quick=0
for arg in "$@"; do
  case $arg in
    --quick) quick=1 ;;
    -h|--help) usage; exit 0 ;;
    *) echo "test.sh: unknown argument '$arg'" >&2; usage >&2; exit 2 ;;
  esac
done

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
"$root/scripts/deps.sh"

jobs=$(nproc)

# Configures, builds and tests one preset of CMakePresets.json.
run_preset() {
  local preset=$1
  echo "== $preset: configure"
  cmake --preset "$preset"
  echo "== $preset: build (-j $jobs)"
  cmake --build --preset "$preset" -j "$jobs"
  echo "== $preset: test"
  ctest --preset "$preset" -j "$jobs"
}

run_preset release
if ((quick)); then
  echo "== --quick: sanitizer build skipped"
else
  # Sanitizer options are set by the "asan" test preset:
  # ASAN_OPTIONS=detect_leaks=1, UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1.
  run_preset asan
fi
echo "== all tests passed"
