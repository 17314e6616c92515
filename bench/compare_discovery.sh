#!/usr/bin/env bash
# Times model discovery (discover_once: the walk, the renaming and the sort of the Ollama model
# list) against `find DIR -type f | sort` over a generated tree of FILES files in 1,000 folders
# three levels deep, one process per run, alternating, and reports the ratio of the medians.
# Usage: bench/compare_discovery.sh [FILES=100000] [RUNS=21] [BUILD_DIR=build]
set -euo pipefail

files=${1:-100000}
runs=${2:-21}
build=${3:-$(dirname "$0")/../build}
ours=$build/bench/discover_once
[ -x "$ours" ] || { echo "compare_discovery: $ours not built" >&2; exit 1; }
((files % 1000 == 0 && files > 0)) || { echo "compare_discovery: FILES must be a multiple of 1000" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree=$work/tree

# 10 x 10 x 10 folders (half of the top ones with Japanese names), FILES / 1000 files in each.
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
[ "$count" -eq "$files" ] || { echo "compare_discovery: made $count files, not $files" >&2; exit 1; }

run_find() { find "$tree" -type f | LC_ALL=C sort; }
run_ours() { "$ours" "$tree" 2>>"$work/walk_us"; }

# Both list the same files in the same order once our ":" is put back as "/".
diff -q <(run_ours | tr : /) <(find "$tree" -type f -printf '%P\n' | LC_ALL=C sort) >/dev/null ||
  { echo "compare_discovery: the two lists differ" >&2; exit 1; }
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
      'BEGIN { printf "%s %d\n%s_cpu %d\n", who, r * 1e6, who, (u + s) * 1e6 }' >>"$samples"
  done
done
sed -n 's/^walk_us /inproc /p' "$work/walk_us" >>"$samples"

sort -k1,1 -k2,2n "$samples" | awk -v n="$runs" -v files="$files" '
  { v[$1, ++count[$1]] = $2 }
  END {
    for (who in count) median[who] = v[who, int((count[who] + 1) / 2)]
    printf "tree:                     %d files in 1000 folders, %d runs each, alternating\n", files, n
    printf "find -type f | sort (C):  median %.1f ms\n", median["find"] / 1000
    printf "discover_once (process):  median %.1f ms\n", median["ours"] / 1000
    printf "discovery in-process:     median %.1f ms\n", median["inproc"] / 1000
    printf "CPU time, find | sort:     median %.1f ms\n", median["find_cpu"] / 1000
    printf "CPU time, discover_once:  median %.1f ms\n", median["ours_cpu"] / 1000
    printf "ratio ours/find:          %.3f (process), %.3f (in-process), %.3f (CPU time)\n", median["ours"] / median["find"], median["inproc"] / median["find"], median["ours_cpu"] / median["find_cpu"]
  }'
