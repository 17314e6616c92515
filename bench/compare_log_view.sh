#!/usr/bin/env bash
# The activity log as it grows: time for 10,000 lines logged by a worker at 90,000-100,000 lines
# in the view against the same at 0-10,000, through the real log, hand-off and main window on the
# offscreen platform. One process per repetition, medians of each block.
# Usage: bench/compare_log_view.sh [BUILD_DIR]   (prints RESULT lines, see lib.sh)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

build=$(bench_build_dir "${1:-}")
program=$build/bench/bench_log_view
[ -x "$program" ] || bench_fail "$program not built"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for ((i = 0; i < $(bench_runs 5); i++)); do
  QT_QPA_PLATFORM=offscreen "$program" 10 2>/dev/null >>"$work/blocks" || bench_fail "bench_log_view failed"
done
first=$(awk '$2 == 1 { print $3 }' "$work/blocks" | bench_median)
last=$(awk '$2 == 10 { print $3 }' "$work/blocks" | bench_median)
bench_result "log view: 10,000 lines at 90-100k (vs at 0-10k)" "$last" "$first" ms 1.5
