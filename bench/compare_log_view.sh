#!/usr/bin/env bash
# The activity log: a burst of 10,000 lines from a worker (time until all are shown, the UI
# thread's largest gap meanwhile) and the heap each held line takes, side by side with the text
# view the log used before (bench_log_view text); and whether appending stays flat as the log
# grows: 10,000 lines at 990,000-1,000,000 held against the same at 0-10,000; and the burst with a
# screen reader listening (accessibility active, the log view's interface read, each added-rows
# event followed) against the burst with none, both under Xvfb. The real log,
# hand-off and main window on the offscreen platform; one process per repetition, medians.
# Usage: bench/compare_log_view.sh [BUILD_DIR]   (prints RESULT lines, see lib.sh)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

build=$(bench_build_dir "${1:-}")
program=$build/bench/bench_log_view
[ -x "$program" ] || bench_fail "$program not built"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work
runs=$(bench_runs 5)
for ((i = 0; i < runs; i++)); do
  "$program" ours 3 2>/dev/null | sed 's/^/ours /' >>"$work/bursts" || bench_fail "bench_log_view ours failed"
  "$program" text 3 2>/dev/null | sed 's/^/text /' >>"$work/bursts" || bench_fail "bench_log_view text failed"
done

# A screen reader listening: Qt's accessibility is on only on a platform with a bridge, so both
# sides of this pair run on an X display of their own (Xvfb), each in a private session bus; the
# listening side starts the session's accessibility bus (at-spi2-core) first, as a desktop with a
# screen reader has it.
xvfb=
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null; rm -rf "$work"' EXIT
bench_start_xvfb || bench_fail "Xvfb missing (scripts/install-deps bench) or did not start"
on_display() { # who, then the program's arguments
  local who=$1
  shift
  HOME=$work dbus-run-session -- sh -c '
    if [ "$1" = listening ]; then
      dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null || exit 1
      export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
    fi
    shift
    exec env QT_QPA_PLATFORM=xcb DISPLAY="$0" "$@"' ":$display" "$who" "$program" "$@" 2>/dev/null
}
for ((i = 0; i < runs; i++)); do
  on_display ours ours 3 | sed 's/^/shown /' >>"$work/bursts" || bench_fail "bench_log_view ours on Xvfb failed"
  on_display listening listening 3 | sed 's/^/listening /' >>"$work/bursts" ||
    bench_fail "bench_log_view listening failed"
done

for ((i = 0; i < $(bench_runs 3); i++)); do
  "$program" ours 100 2>/dev/null >>"$work/growth" || bench_fail "bench_log_view ours 100 failed"
done

# The first block of a process pays for fonts and caches; the bursts are its later blocks.
# Lines read "<who> block <n> <ms> <gap_ms>": column 4 is the burst's time, 5 its largest gap.
burst() { awk -v who="$1" -v col="$2" '$1 == who && $2 == "block" && $3 > 1 { print $col }' "$work/bursts" | bench_median; }
heap() { awk -v who="$1" '$1 == who && $2 == "heap_per_line" { print $3 }' "$work/bursts" | bench_median; }
bench_result "log view: 10,000-line burst from a worker, all shown (vs text view)" \
  "$(burst ours 4)" "$(burst text 4)" ms 300 bound
bench_result "log view: UI-thread largest gap in that burst (vs text view)" \
  "$(burst ours 5)" "$(burst text 5)" ms 16 bound
bench_result "log view: 10,000-line burst, a screen reader listening (vs none, Xvfb)" \
  "$(burst listening 4)" "$(burst shown 4)" ms 1.2
bench_result "log view: heap per held 60-character line (vs text view)" "$(heap ours)" "$(heap text)" bytes 200 bound
first=$(awk '$1 == "block" && $2 == 2 { print $3 }' "$work/growth" | bench_median)
last=$(awk '$1 == "block" && $2 == 100 { print $3 }' "$work/growth" | bench_median)
bench_result "log view: 10,000 lines at 990k-1M held (vs at 10k-20k)" "$last" "$first" ms 1.2
