#!/bin/bash
# Runs the fuzz targets of a fuzz build (make fuzz): each for SECONDS,
# PARALLEL of them at a time, every one on its seed corpus, its findings and
# the inputs earlier runs added. What a run finds goes to
# BUILD/fuzz-runs/findings/<name>/ (kept across runs), its log to
# BUILD/fuzz-runs/<name>.log; then a line per target says what it did. Exits
# 1 when a target found something in this run.
#
#   scripts/fuzz.sh BUILD SECONDS PARALLEL [NAME...]   (default: every target)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)

# One target: scripts/fuzz.sh --one BUILD SECONDS NAME
if [ "$1" = "--one" ]; then
  build=$2 seconds=$3 name=$4
  runs=$build/fuzz-runs
  mkdir -p "$runs/corpus/$name" "$runs/findings/$name"
  args=(-max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix="$runs/findings/$name/")
  [ -f "$root/fuzz/$name.dict" ] && args+=(-dict="$root/fuzz/$name.dict")
  dirs=("$runs/corpus/$name" "$root/fuzz/corpus/$name")
  [ -d "$root/fuzz/findings/$name" ] && dirs+=("$root/fuzz/findings/$name")
  touch "$runs/$name.start"
  start=$(date +%s)
  TIMEFORMAT=%U+%S
  set +e
  { time "$build/fuzz/fuzz_$name" "${args[@]}" "${dirs[@]}" >"$runs/$name.log" 2>&1; } \
    2>"$runs/$name.time"
  set -e
  cpu=$(awk -F+ '{ printf "%d", $1 + $2 }' "$runs/$name.time")
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$runs/$name.log" | tail -n 1)
  found=$(find "$runs/findings/$name" -type f -newer "$runs/$name.start" | wc -l)
  printf '%-18s %6ss wall %6ss cpu %12s runs %3s findings\n' "$name" \
    "$(($(date +%s) - start))" "$cpu" "${execs:-?}" "$found"
  exit 0
fi

build=$1 seconds=$2 parallel=$3
shift 3
if [ $# -eq 0 ]; then
  set -- $(cd "$build/fuzz" && ls fuzz_* | sed 's/^fuzz_//')
fi
mkdir -p "$build/fuzz-runs"
touch "$build/fuzz-runs/.start"
echo "fuzzing $# targets for ${seconds}s each, $parallel at a time (logs in $build/fuzz-runs/)"
printf '%s\n' "$@" | xargs -P "$parallel" -I{} "$0" --one "$build" "$seconds" {}
new=$(find "$build/fuzz-runs/findings" -type f -newer "$build/fuzz-runs/.start" | sort)
if [ -n "$new" ]; then
  echo "findings of this run:"
  echo "$new"
  exit 1
fi
