#!/usr/bin/env bash
# Work in series: an article batch of 100 against the fake language-model server, which answers at
# once, and a series of 20 scheduled posts to a real WordPress (started here unless TANDREL_WP_URL
# names one), both in one process each (bench_series). Figures: the program's own time per article
# (the batch's time less the server's, a median over several batches) against a bound of 5 ms, and
# the memory after the batch and after the series against after their first 10 articles and first
# 2 posts. Prints RESULT lines (see lib.sh).
# Usage: bench/compare_series.sh   (BENCH_BUILD_DIR; BENCH_RUNS scales the number of batches)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

program=$(bench_build_dir)/bench/bench_series
[ -x "$program" ] || bench_fail "$program not built"
work=$(mktemp -d)
trap 'bench_stop_wordpress "$work/wordpress"; rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work

articles=100
first_articles=10
runs=$(bench_runs 5)
for run in $(seq "$runs"); do
  "$program" batch "$articles" "$first_articles" >"$work/batch.$run.out" 2>"$work/batch.$run.err" || {
    tail -5 "$work/batch.$run.err" >&2
    bench_fail "bench_series batch failed"
  }
done
value() { awk -v key="$2" -v n="$3" '$1 == key && (n == "" || $2 == n) { print (n == "" ? $2 : $3) }' "$1"; }
own=$(for run in $(seq "$runs"); do value "$work/batch.$run.out" own_ms_per_article ""; done | bench_median)
server=$(for run in $(seq "$runs"); do value "$work/batch.$run.out" server_ms_per_article ""; done | bench_median)
rss_first=$(for run in $(seq "$runs"); do value "$work/batch.$run.out" rss_kb "$first_articles"; done | bench_median)
rss_last=$(for run in $(seq "$runs"); do value "$work/batch.$run.out" rss_kb "$articles"; done | bench_median)
echo "batch of $articles: own time $own ms and server time $server ms per article;" \
  "RSS after $first_articles $rss_first KiB, after $articles $rss_last KiB ($runs batches)" >&2
bench_result "article batch: own time per article ($articles articles, instant fake server)" "$own" - ms 5
bench_result "article batch: memory (RSS) after $articles articles (vs after $first_articles)" \
  "$rss_last" "$rss_first" KiB 1.1

bench_start_wordpress "$work/wordpress"
posts=20
first_posts=2
"$program" series "$posts" "$first_posts" >"$work/series.out" 2>"$work/series.err" || {
  tail -5 "$work/series.err" >&2
  bench_fail "bench_series series failed"
}
echo "series of $posts: RSS after $first_posts $(value "$work/series.out" rss_kb $first_posts) KiB," \
  "after $posts $(value "$work/series.out" rss_kb $posts) KiB; heap $(value "$work/series.out" heap_kb $first_posts)" \
  "-> $(value "$work/series.out" heap_kb $posts) KiB; after its success box RSS" \
  "$(value "$work/series.out" rss_kb end) KiB, heap $(value "$work/series.out" heap_kb end) KiB" >&2
bench_result "post series: memory (RSS) after $posts scheduled posts (vs after $first_posts)" \
  "$(value "$work/series.out" rss_kb $posts)" "$(value "$work/series.out" rss_kb $first_posts)" KiB 1.1
