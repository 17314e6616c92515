#!/usr/bin/env bash
# What the site gets from a Markdown article of 100 KB: the conversion to HTML (md4c) and the
# article check, in process (bench_site_article): the thread's processor time, bound to 5 ms (the
# wall time, which on a shared machine also counts waiting for a processor, goes to the log). Beside
# it, the reference CommonMark converter's command, cmark, on the same file: its run on the article
# less its run on an empty file, so that its process start-up does not count against it.
# Usage: bench/compare_site_article.sh [BUILD_DIR]   (prints RESULT lines, see lib.sh)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

build=$(bench_build_dir "${1:-}")
program=$build/bench/bench_site_article
[ -x "$program" ] || bench_fail "$program not built"
command -v cmark >/dev/null || bench_fail "cmark not installed (scripts/install-deps bench)"
command -v hyperfine >/dev/null || bench_fail "hyperfine not installed (scripts/install-deps bench)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
runs=$(bench_runs 30)

"$program" write "$work/article.md" || bench_fail "bench_site_article could not write the article"
: >"$work/empty.md"
echo "site article: $(stat -c %s "$work/article.md") bytes of Markdown" >&2

"$program" time "$work/article.md" "$runs" >"$work/ours" || bench_fail "bench_site_article failed"
ours=$(awk '$1 == "cpu_ms" { print $2 }' "$work/ours" | bench_median)
wall=$(awk '$1 == "wall_ms" { print $2 }' "$work/ours" | bench_median)

hyperfine -N --style none --warmup 3 --runs "$runs" --export-json "$work/cmark.json" \
  "cmark $work/article.md" "cmark $work/empty.md" >/dev/null 2>"$work/hyperfine.err" || {
  cat "$work/hyperfine.err" >&2
  bench_fail "hyperfine failed on cmark"
}
cmark_ms=$(python3 -c '
import json, sys
article, empty = (r["median"] for r in json.load(open(sys.argv[1]))["results"])
print("%.3f" % max((article - empty) * 1000, 0.001))
' "$work/cmark.json")
echo "site article: ours $ours ms of processor time ($wall ms on the wall clock); cmark $cmark_ms ms past its start-up" >&2
bench_result "site article: Markdown to HTML + article check, 100 KB (vs cmark)" "$ours" "$cmark_ms" ms 5 bound
