#!/usr/bin/env bash
# UI-thread latency: the gaps between the ticks of a 1 ms timer on the UI thread while 8 posting
# runs, 2 article runs and a burst of 10,000 log lines run at once (bench_ui_load latency load),
# side by side with the same program idle for as long. The runs talk to the fake language-model
# server and SwarmUI in the process and to a real WordPress (started here unless TANDREL_WP_URL
# names one). Rounds alternate which goes first. p99 is the median of each round's 99th
# percentile; the largest gap is the largest of all rounds. A real site runs on another machine,
# so the WordPress servers run at a lower priority than the program (nice 10); the same load is
# then measured once more with them at normal priority, for comparison. A WordPress named by
# TANDREL_WP_URL is used for both as it is. Prints RESULT lines (see lib.sh).
# Usage: bench/compare_ui_latency.sh   (BENCH_BUILD_DIR, BENCH_RUNS as for bench/run)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

export TANDREL_WP_NICE=10
bench_ui_load_setup

measure() { # label, arguments...: appends "label key value" lines
  local label=$1
  shift
  "$program" latency "$@" >"$work/run.out" 2>"$work/run.err" || {
    tail -5 "$work/run.err" >&2
    bench_fail "bench_ui_load latency $* failed"
  }
  sed "s/^/$label /" "$work/run.out" >>"$work/samples"
}

rounds=$(bench_runs 5)
measure_rounds() { # prefix for the labels, rounds
  local prefix=$1 count=$2 round last_ms=5000
  for ((round = 0; round < count; round++)); do
    if ((round % 2 == 0)); then
      measure "${prefix}load" load
      last_ms=$(awk -v who="${prefix}load" '$1 == who && $2 == "duration_ms" { v = $3 } END { printf "%d", v }' "$work/samples")
      measure "${prefix}idle" idle "$last_ms"
    else
      measure "${prefix}idle" idle "$last_ms"
      measure "${prefix}load" load
    fi
  done
}
measure_rounds "" "$rounds"
if [ -z "${TANDREL_WP_URL_GIVEN:-}" ]; then
  bench_stop_wordpress "$work/wordpress"
  rm -rf "$work/wordpress"
  unset TANDREL_WP_URL
  TANDREL_WP_NICE=0 bench_start_wordpress "$work/wordpress"
  measure_rounds "normal-" $(((rounds + 1) / 2))
fi

median_of() { awk -v who="$1" -v key="$2" '$1 == who && $2 == key { print $3 }' "$work/samples" | bench_median; }
largest_of() { awk -v who="$1" -v key="$2" '$1 == who && $2 == key { print $3 }' "$work/samples" | sort -g | tail -1; }
echo "UI-thread gaps over $rounds rounds: load lasted $(median_of load duration_ms) ms" \
  "($(median_of load ticks) ticks), p99 $(median_of load p99_ms) ms, largest $(largest_of load max_ms) ms;" \
  "idle p99 $(median_of idle p99_ms) ms, largest $(largest_of idle max_ms) ms" >&2
bench_result "UI-thread gap p99, 8 posts + 2 articles + 10k lines (vs idle)" \
  "$(median_of load p99_ms)" "$(median_of idle p99_ms)" ms 16 bound
bench_result "UI-thread largest gap, same load (vs idle)" \
  "$(largest_of load max_ms)" "$(largest_of idle max_ms)" ms 16 bound
if [ -z "${TANDREL_WP_URL_GIVEN:-}" ]; then
  echo "with WordPress at normal priority: p99 $(median_of normal-load p99_ms) ms," \
    "largest $(largest_of normal-load max_ms) ms" >&2
  bench_result "UI-thread gap p99, same load, WordPress at normal priority (vs idle)" \
    "$(median_of normal-load p99_ms)" "$(median_of normal-idle p99_ms)" ms 16 bound
  bench_result "UI-thread largest gap, same, WordPress at normal priority (vs idle)" \
    "$(largest_of normal-load max_ms)" "$(largest_of normal-idle max_ms)" ms 16 bound
fi
