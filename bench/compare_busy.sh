#!/usr/bin/env bash
# The program on a busy machine, as it is while a local model generates: CPU-bound processes at
# normal priority, twice as many as cores, in the program's own session, for the whole length of
# each measurement. The program runs at its real thread priorities.
#   - the posting dialog's preview at 1920 x 1080: from a colour change to the redrawn preview
#     (bench_preview latency), median and worst of 20;
#   - a posting run ("ai" picture with the title drawn on, against the bench's WordPress) from its
#     start to its end (bench_ui_load posting), busy against quiet;
#   - the UI thread's gaps under the load of compare_ui_latency.sh (8 posts, 2 article runs, a
#     10,000-line burst) with the busy processes beside it.
# The whole script runs in a session of its own, so the busy processes share the scheduler's group
# with the program and nothing else on the machine (a build, say) does. A site answers from
# another machine: WordPress runs at normal priority on cores of its own (a fifth of them, at least
# one), and the program and the busy processes get the others, so the site neither takes the
# program's cores nor slows down with the load on them.
# Usage: bench/compare_busy.sh   (BENCH_BUILD_DIR, BENCH_RUNS as for bench/run; prints RESULT lines)
set -euo pipefail
if [ -z "${BENCH_BUSY_SESSION:-}" ]; then
  BENCH_BUSY_SESSION=1 exec setsid --wait "$0" "$@"
fi
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

# The cores this script may use, one a line.
allowed_cpus() {
  taskset -pc $$ | sed 's/.*: //' | tr ',' '\n' |
    awk -F- '{ if (NF == 2) for (c = $1; c <= $2; c++) print c; else print $1 }'
}
cpus=($(allowed_cpus))
site_count=$((${#cpus[@]} / 5 > 0 ? ${#cpus[@]} / 5 : 1))
split=
if [ -z "${TANDREL_WP_URL:-}" ] && [ ${#cpus[@]} -gt 1 ]; then
  split=1
  program_cpus=$(IFS=,; echo "${cpus[*]:0:${#cpus[@]}-site_count}")
  site_cpus=$(IFS=,; echo "${cpus[*]: -site_count}")
  taskset -pc "$site_cpus" $$ >/dev/null
fi

export TANDREL_WP_NICE=0
bench_ui_load_setup
# What this script starts from now on (the busy processes, the program) inherits these cores.
[ -n "$split" ] && taskset -pc "$program_cpus" $$ >/dev/null
preview=$(bench_build_dir)/bench/bench_preview
[ -x "$preview" ] || bench_fail "$preview not built"

busy_pids=()
busy_start() {
  local n
  for ((n = 0; n < 2 * $(nproc); n++)); do
    sh -c 'while :; do :; done' &
    busy_pids+=($!)
  done
}
busy_stop() {
  [ ${#busy_pids[@]} -eq 0 ] && return 0
  kill "${busy_pids[@]}" 2>/dev/null || true
  wait "${busy_pids[@]}" 2>/dev/null || true
  busy_pids=()
}
trap 'busy_stop; bench_stop_wordpress "$work/wordpress"; rm -rf "$work"' EXIT

run() { # output file, program, arguments...
  local out=$1
  shift
  "$@" >>"$out" 2>"$work/run.err" || {
    tail -5 "$work/run.err" >&2
    bench_fail "$(basename "$1") ${*:2} failed"
  }
}

busy_start
run "$work/preview" "$preview" latency 20
busy_stop
for ((i = 0; i < $(bench_runs 3); i++)); do
  run "$work/posting-quiet" "$program" posting 5
  busy_start
  run "$work/posting-busy" "$program" posting 5
  busy_stop
done
for ((i = 0; i < $(bench_runs 3); i++)); do
  busy_start
  run "$work/load-busy" "$program" latency load
  busy_stop
done

values() { awk -v key="$2" '$1 == key { print $2 }' "$1"; }
preview_median=$(values "$work/preview" latency_ms | bench_median)
preview_worst=$(values "$work/preview" latency_ms | sort -g | tail -1)
quiet=$(values "$work/posting-quiet" post_ms | bench_median)
busy=$(values "$work/posting-busy" post_ms | bench_median)
p99=$(values "$work/load-busy" p99_ms | bench_median)
largest=$(values "$work/load-busy" max_ms | sort -g | tail -1)
[ -n "$split" ] && echo "WordPress on cores $site_cpus; the program and the busy processes on $program_cpus" >&2
echo "busy machine ($((2 * $(nproc))) busy processes on $(nproc) cores): preview median $preview_median ms, worst $preview_worst ms;" \
  "posting run $busy ms (quiet $quiet ms); UI thread under load p99 $p99 ms, largest $largest ms" >&2
bench_result "busy machine: change to redrawn preview at 1920x1080, median of 20" "$preview_median" - ms 300
bench_result "busy machine: change to redrawn preview at 1920x1080, worst of 20" "$preview_worst" - ms 1000
bench_result "busy machine: posting run, start to end (vs quiet)" "$busy" "$quiet" ms 2
bench_result "busy machine: UI-thread gap p99, load bench (8 posts + 2 articles + 10k lines)" "$p99" - ms 16
bench_result "busy machine: UI-thread largest gap, same" "$largest" - ms 33
