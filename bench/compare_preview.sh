#!/usr/bin/env bash
# The posting dialog's thumbnail preview on a 1920 x 1080 picture, through the program's own dialog
# (bench_preview): the UI thread's largest gap while the banner colour changes 50 times in a row
# (goal: one 60 Hz frame, 16 ms), and the time from one change to its redrawn preview on screen
# (goal: 100 ms). Then the CPU the program takes while it idles: the main window after start-up
# (bench_startup_app, measured from outside over 10 s) and the posting dialog open with its
# previews (bench_preview idle). With BENCH_BASELINE_BUILD_DIR naming a Release build of the program
# before the previews and live progress (its bench/bench_startup_app), the main window's idle CPU is
# set against it (goal 1.1); without, it is bound to 20 ms per 10 s.
# Usage: bench/compare_preview.sh [BUILD_DIR]   (prints RESULT lines, see lib.sh)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

build=$(bench_build_dir "${1:-}")
for program in bench_preview bench_startup_app; do
  [ -x "$build/bench/$program" ] || bench_fail "$build/bench/$program not built"
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work
runs=$(bench_runs 5)

for ((i = 0; i < runs; i++)); do
  "$build/bench/bench_preview" burst 50 2>/dev/null >>"$work/burst" || bench_fail "bench_preview burst failed"
  "$build/bench/bench_preview" latency 20 2>/dev/null >>"$work/latency" || bench_fail "bench_preview latency failed"
done
gap=$(awk '$1 == "max_gap_ms" { print $2 }' "$work/burst" | bench_median)
settled=$(awk '$1 == "settled_ms" { print $2 }' "$work/burst" | bench_median)
latency=$(awk '$1 == "latency_ms" { print $2 }' "$work/latency" | bench_median)
echo "preview: largest gap $gap ms, last picture $settled ms after the last change, change to picture $latency ms" >&2
bench_result "preview: UI-thread largest gap, 50 colour changes at 1920x1080" "$gap" - ms 16
bench_result "preview: change to redrawn preview at 1920x1080" "$latency" - ms 100

# CPU time of every thread of a process that idles after start-up, over 10 s, read from outside.
cpu_ns() { # pid
  cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ sum += $1 } END { printf "%d\n", sum }'
}
idle_cpu_ms() { # program (copied into a program directory of its own, a first start)
  local dir
  dir=$(mktemp -d -p "$work")
  cp "$1" "$dir/"
  "$dir/$(basename "$1")" --rss-after-ms 15000 >/dev/null 2>&1 &
  local pid=$!
  sleep 3
  local before after
  before=$(cpu_ns "$pid")
  sleep 10
  after=$(cpu_ns "$pid")
  wait "$pid" || true
  awk -v a="$after" -v b="$before" 'BEGIN { printf "%.3f\n", (a - b) / 1e6 }'
}
baseline=${BENCH_BASELINE_BUILD_DIR:+$BENCH_BASELINE_BUILD_DIR/bench/bench_startup_app}
for ((i = 0; i < $(bench_runs 3); i++)); do
  idle_cpu_ms "$build/bench/bench_startup_app" >>"$work/idle_ours"
  [ -n "$baseline" ] && idle_cpu_ms "$baseline" >>"$work/idle_baseline"
  "$build/bench/bench_preview" idle 10 2>/dev/null | awk '$1 == "idle_cpu_ms" { print $2 }' >>"$work/idle_dialog"
done
ours=$(bench_median <"$work/idle_ours")
if [ -n "$baseline" ]; then
  before=$(bench_median <"$work/idle_baseline")
  echo "idle main window: ours $ours ms, before $before ms over 10 s" >&2
  bench_result "idle CPU over 10 s after start-up (vs before previews and progress)" "$ours" "$before" ms 1.1
else
  bench_result "idle CPU over 10 s after start-up" "$ours" - ms 20
fi
bench_result "idle CPU over 10 s, posting dialog with previews open" "$(bench_median <"$work/idle_dialog")" - ms 20
