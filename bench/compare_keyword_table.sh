#!/usr/bin/env bash
# The keyword-table readers (row lookup, start-ID check, next-ID scan) on a 100,000-row table
# against the same operations written with Python's csv module (keyword_table_csv.py). Each
# operation reads the file anew, as the program does; the last row's ID is sought, so every
# record is read. Timed inside each process, processes alternating, medians.
# Usage: bench/compare_keyword_table.sh [BUILD_DIR]   (prints RESULT lines, see lib.sh)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

build=$(bench_build_dir "${1:-}")
ours=$build/bench/bench_keyword_table
[ -x "$ours" ] || bench_fail "$ours not built"
# Debian's own Python, the one scripts/install-deps installs, before any other on PATH.
python=/usr/bin/python3
[ -x "$python" ] || python=$(command -v python3) || bench_fail "python3 not installed"

rows=100000
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$python" "$here/keyword_table_csv.py" --write "$work/keywords.csv" "$rows"

for ((i = 0; i < $(bench_runs 3); i++)); do
  "$ours" "$work/keywords.csv" "$rows" 9 | sed 's/^/ours /' >>"$work/times" || bench_fail "bench_keyword_table failed"
  "$python" "$here/keyword_table_csv.py" "$work/keywords.csv" "$rows" 9 | sed 's/^/python /' >>"$work/times" ||
    bench_fail "keyword_table_csv.py failed"
done
for operation in row_lookup start_id_check next_id_scan; do
  ours_ms=$(awk -v op="$operation" '$1 == "ours" && $2 == op { print $3 }' "$work/times" | bench_median)
  python_ms=$(awk -v op="$operation" '$1 == "python" && $2 == op { print $3 }' "$work/times" | bench_median)
  bench_result "keyword table, 100,000 rows: $operation (vs Python csv)" "$ours_ms" "$python_ms" ms 0.5
done
