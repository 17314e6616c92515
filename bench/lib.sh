# Shared by the bench/compare_*.sh scripts; sourced, not run.
#
# bench/run calls every bench/compare_NAME.sh without arguments, with BENCH_BUILD_DIR set to its
# Release build (every target of bench_programs built), and collects from stdout one line per
# figure, tab-separated; everything else a script says goes to stderr:
#
#   RESULT <what> <ours> <baseline> <unit> <goal> [bound]
#
# <ours> and <baseline> are medians of several runs in <unit>; bench/run divides them and checks
# the ratio against <goal>, the largest ratio that passes. A baseline of "-" makes the goal a
# bound on <ours> itself; so does a last field "bound", with the baseline still shown beside it.
# BENCH_RUNS (when set) scales how many runs each script makes.

bench_build_dir() { # the first argument when given, else BENCH_BUILD_DIR, else build-bench
  local dir=${1:-${BENCH_BUILD_DIR:-$(dirname "${BASH_SOURCE[0]}")/../build-bench}}
  [ -d "$dir" ] || bench_fail "no build directory $dir"
  (cd "$dir" && pwd)
}

bench_runs() { # default count, scaled by BENCH_RUNS/10 when set
  local default=$1
  if [ -n "${BENCH_RUNS:-}" ]; then
    echo $(((default * BENCH_RUNS + 9) / 10))
  else
    echo "$default"
  fi
}

bench_result() { # what ours baseline unit goal [bound]
  if [ -n "${6:-}" ]; then
    printf 'RESULT\t%s\t%s\t%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "$4" "$5" "$6"
  else
    printf 'RESULT\t%s\t%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "$4" "$5"
  fi
}

bench_median() { # numbers on stdin, one a line
  sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) exit 1; if (NR % 2) print v[(NR + 1) / 2]; else printf "%.6g\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

bench_fail() {
  echo "$(basename "$0"): $*" >&2
  exit 1
}

# The test WordPress for the benchmarks that post: the one TANDREL_WP_URL, TANDREL_WP_USER and
# TANDREL_WP_APP_PASSWORD already name, or a new one in STATE_DIR, which the caller stops with
# bench_stop_wordpress STATE_DIR (a no-op when none was started there).
bench_start_wordpress() { # state dir
  if [ -n "${TANDREL_WP_URL:-}" ]; then
    export TANDREL_WP_URL_GIVEN=1
    return 0
  fi
  "$(dirname "${BASH_SOURCE[0]}")/../scripts/wordpress-start" "$1" >&2 || bench_fail "the test WordPress did not start"
  . "$1/env"
}

bench_stop_wordpress() { # state dir
  "$(dirname "${BASH_SOURCE[0]}")/../scripts/wordpress-stop" "$1" >/dev/null 2>&1 || true
}

# For the scripts that drive bench_ui_load: sets $program and $work (a scratch folder, removed on
# exit), starts the test WordPress (unless TANDREL_WP_URL names one) and runs Qt offscreen.
bench_ui_load_setup() {
  program=$(bench_build_dir)/bench/bench_ui_load
  [ -x "$program" ] || bench_fail "$program not built"
  work=$(mktemp -d)
  trap 'bench_stop_wordpress "$work/wordpress"; rm -rf "$work"' EXIT
  bench_start_wordpress "$work/wordpress"
  export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work
}

# Starts an X server of its own (Xvfb) for the rest of the script: sets $display to its number and
# $xvfb to its process, which the caller's exit trap kills. Returns non-zero when Xvfb is missing
# or did not start. Uses $work.
bench_start_xvfb() {
  command -v Xvfb >/dev/null || return 1
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  display=
  for _ in $(seq 100); do
    display=$(cat "$work/display")
    [ -n "$display" ] && return 0
    sleep 0.1
  done
  return 1
}
