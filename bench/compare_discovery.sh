#!/usr/bin/env bash
# Times model discovery (discover_once: the walk, the renaming and the sort of the Ollama model
# list) against `find DIR -type f | sort` over a generated tree of 100,000 files in 1,000 folders
# three levels deep, one process per run, alternating, and prints RESULT lines (see lib.sh): the
# median wall times of whole processes, ratio ours / find. The in-process time of the discovery
# and the CPU times of both go to standard error.
# Usage: bench/compare_discovery.sh   (BENCH_BUILD_DIR, BENCH_RUNS as for bench/run)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

files=100000
runs=$(bench_runs 21)
build=$(bench_build_dir)
ours=$build/bench/discover_once
[ -x "$ours" ] || bench_fail "$ours not built"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree=$work/tree

# 10 x 10 x 10 folders (half of the top ones with Japanese names), files / 1000 in each.
per_folder=$((files / 1000))
mkdir "$tree"
(
  cd "$tree"
  printf '%s\n' {model_{0..4},モデル_{5..9}}/tag_{0..9}/part_{0..9} | xargs mkdir -p
  for top in model_{0..4} モデル_{5..9}; do
    for ((i = 0; i < per_folder; i++)); do
      printf -v name 'f_%04d.bin' "$i"
      printf "%s/$name\n" "$top"/tag_{0..9}/part_{0..9}
    done
  done | xargs touch
)
count=$(find "$tree" -type f | wc -l)
[ "$count" -eq "$files" ] || bench_fail "made $count files, not $files"

run_find() { find "$tree" -type f | LC_ALL=C sort; }
run_ours() { "$ours" "$tree" 2>>"$work/walk_us"; }

# Both list the same files in the same order once our ":" is put back as "/".
diff -q <(run_ours | tr : /) <(find "$tree" -type f -printf '%P\n' | LC_ALL=C sort) >/dev/null ||
  bench_fail "the two lists differ"
: >"$work/walk_us"

# Alternates the two, and which goes first, so drifts in machine load hit both alike. Wall time
# and CPU time (user + system, of every process of the run) are taken for each run: on a busy
# machine the two processes of the pipeline get more of the CPU than one process does.
samples=$work/samples
TIMEFORMAT='%R %U %S'
for ((i = 0; i < runs; i++)); do
  if ((i % 2 == 0)); then order="find ours"; else order="ours find"; fi
  for who in $order; do
    { time "run_$who" >/dev/null; } 2>"$work/time"
    read -r real user sys <"$work/time"
    awk -v who="$who" -v r="$real" -v u="$user" -v s="$sys" \
      'BEGIN { printf "%s %.3f\n%s_cpu %.3f\n", who, r * 1e3, who, (u + s) * 1e3 }' >>"$samples"
  done
done
sed -n 's/^walk_us /inproc /p' "$work/walk_us" | awk '{ printf "%s %.3f\n", $1, $2 / 1e3 }' >>"$samples"

median_of() { awk -v who="$1" '$1 == who { print $2 }' "$samples" | bench_median; }
find_ms=$(median_of find)
ours_ms=$(median_of ours)
echo "discovery over $files files, $runs runs each: find | sort $find_ms ms, discover_once $ours_ms ms," \
  "discovery in-process $(median_of inproc) ms; CPU time find | sort $(median_of find_cpu) ms," \
  "discover_once $(median_of ours_cpu) ms" >&2
bench_result "model discovery, 100,000 files (vs find -type f | sort)" "$ours_ms" "$find_ms" ms 1.2
