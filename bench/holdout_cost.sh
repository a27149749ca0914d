#!/usr/bin/env bash
# What the built-in hold-out costs: the whole `rainex run` process on the largest run at level 0,
# and a `rainex batch` of the three shared groups (tests/data/ukpennine, tests/data/ukscotland,
# examples/ukwales), each with and without `--no-holdout`, the two taken in turn so that both
# see the same load. Prints the best and the median wall time and CPU time (user + system) of
# each, the ratio of the best wall times against the aim of at most 3, and the machine's load.
#   bench/holdout_cost.sh                     build-release/app/rainex, 15 runs of each
#   RUNS=30 bench/holdout_cost.sh BUILD_DIR   another Release build
# The largest run's files come from BUILD_DIR/bench/rainex_largest_run (-DRAINEX_BENCH=ON).
# Exits 2 when a ratio misses the aim (the figures are printed either way).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-release}
# The commands run in folders of their own: the build folder is taken as an absolute path.
if [ -d "$build" ]; then build=$(cd "$build" && pwd); fi
runs=${RUNS:-15}
rainex=$build/app/rainex
maker=$build/bench/rainex_largest_run
for program in "$rainex" "$maker"; do
  if [ ! -x "$program" ]; then
    echo "$program is missing: build $build in Release with -DRAINEX_BENCH=ON." >&2
    exit 1
  fi
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/rainex-holdout-cost.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
"$maker" "$scratch/largest" 0
mkdir "$scratch/groups"
cp -r "$root/tests/data/ukpennine" "$root/tests/data/ukscotland" "$root/examples/ukwales" \
  "$scratch/groups/"

# Runs the command once in folder $1 (the rest: its arguments); appends "wall_ms cpu_ms" to the
# file $sample. The CPU time is the child's, as the shell's `times` reports it.
sample_once() {
  local dir=$1
  shift
  local start end out
  start=$EPOCHREALTIME
  out=$(cd "$dir" && { "$rainex" "$@" >/dev/null 2>&1 || echo "failed: $*" >&2; } && times)
  end=$EPOCHREALTIME
  # The second line of `times`: the children's user and system time, as 0m0.123s 0m0.045s.
  awk -v s="${start/,/.}" -v e="${end/,/.}" 'NR == 2 {
      split($1, u, /[ms]/); split($2, y, /[ms]/)
      printf "%.1f %.1f\n", (e - s) * 1000, (u[1] * 60 + u[2] + y[1] * 60 + y[2]) * 1000 }' \
    <<<"$out" >>"$sample"
}

# Best and median of column $2 of file $1.
stat_of() {
  sort -n -k "$2" "$1" | awk -v c="$2" '{ v[NR] = $c } END {
      m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
      printf "best %7.1f  median %7.1f", v[1], m }'
}

status=0
measure() {
  local name=$1 dir=$2
  shift 2
  local without=$scratch/$name.without with=$scratch/$name.with k
  : >"$without"
  : >"$with"
  local load_before
  load_before=$(cut -d' ' -f1-3 /proc/loadavg)
  for ((k = 1; k <= runs; k++)); do
    sample=$without sample_once "$dir" "$@" --no-holdout
    sample=$with sample_once "$dir" "$@"
  done
  echo "== $name: best of $runs (load before $load_before, after $(cut -d' ' -f1-3 /proc/loadavg))"
  printf '  without the hold-out: wall ms %s   CPU ms %s\n' "$(stat_of "$without" 1)" \
    "$(stat_of "$without" 2)"
  printf '  with the hold-out:    wall ms %s   CPU ms %s\n' "$(stat_of "$with" 1)" \
    "$(stat_of "$with" 2)"
  local a b
  a=$(sort -n -k 1 "$without" | head -n 1 | cut -d' ' -f1)
  b=$(sort -n -k 1 "$with" | head -n 1 | cut -d' ' -f1)
  awk -v a="$a" -v b="$b" 'BEGIN { r = b / a
      printf "  wall with / without: %.2f (aim at most 3: %s)\n", r, (r <= 3) ? "ok" : "MISSED" }'
  awk -v a="$a" -v b="$b" 'BEGIN { exit !(b / a <= 3) }' || status=2
}

measure "largest run, level 0" "$scratch/largest" run GAUGES.LST --quiet
measure "batch of the three shared groups" "$scratch/groups" batch ukpennine ukscotland ukwales \
  --quiet
exit "$status"
