#!/usr/bin/env bash
# Memory after many runs: one process (bench_ui_load memory) makes 200 rounds of one keyword
# table run, one article run and one posting run ("ai" thumbnail with the title drawn on) against
# the fake language-model server and SwarmUI and a real WordPress (started here unless
# TANDREL_WP_URL names one), and reports its resident memory and the heap in use after round 200
# against after round 10. The activity log keeps every line by design, so it grows a little with
# every run; its line count goes to standard error. So the figures are also taken with the log
# view emptied at both points, which is what shows a leak. Prints RESULT lines (see lib.sh).
# Usage: bench/compare_memory.sh   (BENCH_BUILD_DIR; BENCH_RUNS scales the 200 rounds)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

bench_ui_load_setup

rounds=$(bench_runs 200)
first=10
((rounds > first)) || rounds=$((first + 1))
"$program" memory "$rounds" "$first" >"$work/memory.out" 2>"$work/memory.err" || {
  tail -5 "$work/memory.err" >&2
  bench_fail "bench_ui_load memory failed"
}
value() { awk -v key="$1" -v n="$2" '$1 == key && $2 == n { print $3 }' "$work/memory.out"; }
echo "after $first rounds: RSS $(value rss_kb $first) KiB, heap $(value heap_kb $first) KiB," \
  "$(value log_lines $first) log lines; after $rounds: RSS $(value rss_kb "$rounds") KiB," \
  "heap $(value heap_kb "$rounds") KiB, $(value log_lines "$rounds") log lines" >&2
bench_result "memory (RSS) after $rounds runs of each kind (vs after $first)" \
  "$(value rss_kb "$rounds")" "$(value rss_kb $first)" KiB 1.1
bench_result "heap in use after $rounds runs of each kind (vs after $first)" \
  "$(value heap_kb "$rounds")" "$(value heap_kb $first)" KiB 1.1
echo "without the log's lines: after $first rounds RSS $(value rss_without_log_kb $first) KiB," \
  "heap $(value heap_without_log_kb $first) KiB; after $rounds RSS $(value rss_without_log_kb "$rounds") KiB," \
  "heap $(value heap_without_log_kb "$rounds") KiB" >&2
bench_result "memory (RSS) after $rounds runs, log view emptied (vs after $first)" \
  "$(value rss_without_log_kb "$rounds")" "$(value rss_without_log_kb $first)" KiB 1.1
bench_result "heap in use after $rounds runs, log view emptied (vs after $first)" \
  "$(value heap_without_log_kb "$rounds")" "$(value heap_without_log_kb $first)" KiB 1.1
