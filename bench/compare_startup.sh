#!/usr/bin/env bash
# Start-up to the main window's first paint, and the resident memory once it idles, of the
# program (bench_startup_app: the program's own start-up path) against a bare Qt Widgets program
# showing the same widgets (bench_startup_bare), both Release builds with the same flags.
# Measured from outside, whole processes, alternating, on the offscreen platform and under Xvfb.
# Runs inside a private session bus with an unlocked Secret Service, as on a desktop, so the
# credential-store read at start-up is the real one.
# Usage: bench/compare_startup.sh [BUILD_DIR]   (prints RESULT lines, see lib.sh)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

build=$(bench_build_dir "${1:-}")
for program in bench_startup_app bench_startup_bare; do
  [ -x "$build/bench/$program" ] || bench_fail "$build/bench/$program not built"
done
command -v hyperfine >/dev/null || bench_fail "hyperfine not installed (scripts/install-deps bench)"

if [ -z "${TANDREL_BENCH_BUS:-}" ]; then
  bench_home=$(mktemp -d)
  trap 'rm -rf "$bench_home"' EXIT
  HOME=$bench_home TANDREL_BENCH_BUS=1 dbus-run-session -- sh -c '
    echo tandrel-bench | gnome-keyring-daemon --unlock --components=secrets >/dev/null
    exec "$0" "$@"
  ' "$0" "$build"
  exit
fi

work=$(mktemp -d)
xvfb=
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Each in a program directory of its own without config.json: a first start.
mkdir "$work/ours" "$work/bare"
cp "$build/bench/bench_startup_app" "$work/ours/"
cp "$build/bench/bench_startup_bare" "$work/bare/"
ours=$work/ours/bench_startup_app
bare=$work/bare/bench_startup_bare

rounds=$(bench_runs 6)
runs_per_round=10
rss_runs=$(bench_runs 7)

measure() { # label: sets QT_QPA_PLATFORM (and DISPLAY) before
  local label=$1 round times=$work/times
  : >"$times"
  local program
  for program in "$ours" "$bare"; do
    "$program" 2>"$work/check.err" || "$program" 2>"$work/check.err" || {
      tail -3 "$work/check.err" >&2
      echo "compare_startup: $(basename "$program") failed twice on $label" >&2
      return 1
    }
  done
  # Alternating rounds, so drifts in machine load hit both alike.
  for ((round = 0; round < rounds; round++)); do
    local order=("$ours" "$bare")
    ((round % 2)) && order=("$bare" "$ours")
    # One retry: on this busy machine a display server has dropped a client now and then.
    local attempt
    for attempt in 1 2; do
      hyperfine -N --style none --warmup 2 --runs "$runs_per_round" \
        --export-json "$work/round.json" "${order[@]}" >/dev/null 2>"$work/hyperfine.err" && break
      cat "$work/hyperfine.err" >&2
      ((attempt == 2)) && { echo "compare_startup: hyperfine failed twice on $label" >&2; return 1; }
    done
    python3 -c '
import json, sys
for result in json.load(open(sys.argv[1]))["results"]:
    who = "ours" if result["command"].endswith("bench_startup_app") else "bare"
    for t in result["times"]:
        print(who, t * 1000)
' "$work/round.json" >>"$times"
  done
  local ours_ms bare_ms
  ours_ms=$(awk '$1 == "ours" { print $2 }' "$times" | bench_median)
  bare_ms=$(awk '$1 == "bare" { print $2 }' "$times" | bench_median)
  bench_result "start-up to main window shown, $label (vs bare Qt)" "$ours_ms" "$bare_ms" ms 1.3

  local i rss_ours=$work/rss_ours rss_bare=$work/rss_bare
  : >"$rss_ours"
  : >"$rss_bare"
  for ((i = 0; i < rss_runs; i++)); do
    "$ours" --rss-after-ms 1500 2>/dev/null | awk '$1 == "rss_kb" { print $2 }' >>"$rss_ours"
    "$bare" --rss-after-ms 1500 2>/dev/null | awk '$1 == "rss_kb" { print $2 }' >>"$rss_bare"
  done
  bench_result "idle memory (RSS) after start-up, $label (vs bare Qt)" \
    "$(bench_median <"$rss_ours")" "$(bench_median <"$rss_bare")" KiB 1.3
}

status=0
QT_QPA_PLATFORM=offscreen measure offscreen || status=1

if bench_start_xvfb; then
  QT_QPA_PLATFORM=xcb DISPLAY=:$display measure Xvfb || status=1
else
  echo "compare_startup: Xvfb missing or did not start; measured offscreen only" >&2
fi
exit "$status"
