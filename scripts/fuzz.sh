#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/) with clang in build-fuzz/ and runs each for the given
# number of seconds (default 60) on a copy of its seed corpus in fuzz/corpus/. Prints the
# executions, coverage and any crash file of each; exits 1 when a target found something.
# The seeds are never changed: new inputs stay in a scratch directory. Findings (crash-*,
# timeout-*, leak-* files) and each target's log go to build-fuzz/fuzz-findings/.
#
#   scripts/fuzz.sh [seconds]
#   BV_FUZZ_BUILD=dir scripts/fuzz.sh    builds in `dir` in place of build-fuzz/
set -euo pipefail

usage() { echo "usage: scripts/fuzz.sh [seconds]"; }
seconds=60
case ${1:-} in
  -h|--help) usage; exit 0 ;;
  '') ;;
  *[!0-9]*|0) echo "fuzz.sh: seconds must be a whole number above 0, got '$1'" >&2; usage >&2; exit 2 ;;
  *) seconds=$1 ;;
esac
if (($# > 1)); then echo "fuzz.sh: one argument at most" >&2; usage >&2; exit 2; fi

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/deps.sh"
build=${BV_FUZZ_BUILD:-$root/build-fuzz}

echo "== fuzz: configure $build (clang)"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBRISVANE_FUZZ=ON -DBRISVANE_BENCH=OFF -DBRISVANE_WINDOW=OFF >/dev/null
echo "== fuzz: build"
cmake --build "$build" --target fuzz_store fuzz_scene -j "$(nproc)"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/bv-fuzz-XXXXXX")
# The store syncs on every flush: a RAM disk keeps its runs fast. The targets' own files
# (kept by a crash) go there too, and all of it goes at the end.
if [[ -d /dev/shm && -w /dev/shm ]]; then
  files=$(mktemp -d /dev/shm/bv-fuzz-XXXXXX)
else
  files=$scratch/files
  mkdir "$files"
fi
trap 'rm -rf "$scratch" "$files"' EXIT

passed=0
failed=0
for name in store scene; do
  case $name in
    store) max_len=65536 ;;
    scene) max_len=131072 ;;
  esac
  corpus=$scratch/$name
  mkdir -p "$corpus" "$build/fuzz-findings"
  cp -r "$root/fuzz/corpus/$name/." "$corpus/"
  # The scene file as it ships now, beside the copy among the seeds.
  if [[ $name == scene ]]; then cp "$root/scene/game_scene.json" "$corpus/shipped-now.json"; fi
  prefix=$build/fuzz-findings/$name-
  log=$build/fuzz-findings/$name.log
  echo "== fuzz_$name: $seconds s from $(ls "$corpus" | wc -l) seeds"
  rc=0
  TMPDIR=$files "$build/fuzz_$name" -max_total_time="$seconds" -timeout=10 -max_len="$max_len" \
    -dict="$root/fuzz/$name.dict" -print_final_stats=1 -artifact_prefix="$prefix" "$corpus" >"$log" 2>&1 || rc=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  cov=$(grep -o 'cov: [0-9]* ft: [0-9]* corp: [0-9]*/[^ ]*' "$log" | tail -n 1 || true)
  echo "fuzz_$name: ${execs:-?} executions (${rate:-?}/s), ${cov:-no coverage line}"
  if ((rc != 0)); then
    failed=$((failed + 1))
    echo "fuzz_$name: FOUND A FAULT (exit $rc); the log is $log"
    grep -aE '^fuzz_(store|scene):|ERROR:|runtime error|SUMMARY|Test unit written' "$log" | head -n 8 || true
  else
    passed=$((passed + 1))
  fi
done
echo "fuzz: $passed passed, $failed failed"
((failed == 0))
