#!/usr/bin/env bash
# Runs every libFuzzer harness of a build (see docs/headless.md, "Fuzzing") for RUNS
# inputs each, JOBS at a time, with the limits the readers must keep: no
# input over 1 s, no allocation over 256 MB, at most 512 MB resident.
#   tests/fuzz/run_long.sh BUILD_DIR WORK_DIR [RUNS] [JOBS] [harness...]
# WORK_DIR gets, per harness, the new inputs found (corpus-<name>/), the log
# (<name>.log) and any failing input (<name>-crash-..., -leak-, -timeout-,
# -oom-, -slow-unit-); FUZZ_FLAGS adds libFuzzer flags (-max_total_time=S).
# A harness with a dictionary (tests/fuzz/<name>.dict) fuzzes with it.
# Prints one line a harness: inputs run, coverage
# (edges and features), corpus size, and "ok" or what stopped it.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
work=$2
runs=${3:-100000}
jobs=${4:-2}
shift 4 2>/dev/null || shift $#
mkdir -p "$work"
work=$(cd "$work" && pwd)
names=("$@")
if ((${#names[@]} == 0)); then
  for f in "$here"/*.cpp; do
    n=$(basename "$f" .cpp)
    [ "$n" = fuzz_replay ] || names+=("$n")
  done
fi

one() {
  local name=$1 bin="$build/bin/fuzz_$1"
  [ -x "$bin" ] || { echo "$name: no program $bin"; return; }
  mkdir -p "$work/corpus-$name"
  local dict=
  [ -f "$here/$name.dict" ] && dict=-dict="$here/$name.dict"
  (cd "$work" && "$bin" -runs="$runs" $dict ${FUZZ_FLAGS:-} -timeout=1 -malloc_limit_mb=256 -rss_limit_mb=512 \
      -artifact_prefix="$work/$name-" -print_final_stats=1 \
      "$work/corpus-$name" "$here/corpus/$name" > "$work/$name.log" 2>&1)
  local status=$?
  local last
  last=$(grep -E '^#[0-9]+' "$work/$name.log" | tail -n 1)
  local done_runs cov ft corp
  done_runs=$(grep -oE 'stat::number_of_executed_units: *[0-9]+' "$work/$name.log" | grep -oE '[0-9]+$')
  cov=$(echo "$last" | grep -oE 'cov: [0-9]+' | grep -oE '[0-9]+')
  ft=$(echo "$last" | grep -oE 'ft: [0-9]+' | grep -oE '[0-9]+')
  corp=$(echo "$last" | grep -oE 'corp: [0-9]+' | grep -oE '[0-9]+')
  local verdict=ok
  if ((status != 0)); then
    verdict="stopped ($(grep -m1 -oE 'ERROR: [A-Za-z]+: [^ ]+( [^ ]+)?|==[0-9]+== ERROR: .*|runtime error: .*|ALARM: .*|out-of-memory.*' "$work/$name.log" | head -c 160))"
  fi
  echo "$name: ${done_runs:-?} inputs, cov ${cov:-?} ft ${ft:-?} corpus ${corp:-?}: $verdict"
}
export -f one
export build work runs here FUZZ_FLAGS
printf '%s\n' "${names[@]}" | xargs -P "$jobs" -I{} bash -c 'one {}'
