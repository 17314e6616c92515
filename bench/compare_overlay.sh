#!/usr/bin/env bash
# Times the title overlay (draw_title_on_image) against the same work in Python Pillow, on a
# photo-like 1280 x 720 and 1920 x 1080 picture: decode, overlay on an RGBA layer, composite, RGB,
# PNG encode, timed in-process per run on both sides (start-up and the first run not counted).
# Pillow runs twice: with the font loaded once per process, as ours does (the like-for-like
# baseline), and looking for its font along the same list every run, as a plain port of the
# algorithm does. Rounds alternate the three, in rotating order, so drifts in machine load hit all
# alike. Prints RESULT lines (see lib.sh): the medians, ratio ours / Pillow.
# Usage: bench/compare_overlay.sh   (BENCH_BUILD_DIR, BENCH_RUNS as for bench/run)
# Needs: scripts/install-deps bench (python3-pil).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

build=$(bench_build_dir)
ours=$build/bench/overlay_timing
[ -x "$ours" ] || bench_fail "$ours not built"
# Debian's own Python, the one scripts/install-deps installs, before any other on PATH.
python=/usr/bin/python3
[ -x "$python" ] || python=$(command -v python3) || bench_fail "python3 not installed"
"$python" -c 'import PIL' 2>/dev/null || bench_fail "Pillow missing; run scripts/install-deps bench"

rounds=$(bench_runs 6)
runs_per_round=3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work
title='AIで作る美しいサムネイル画像'

run_ours() { "$ours" "$1" "$title" "$runs_per_round"; }
run_pillow() { "$python" "$here/overlay_pillow.py" "$1" "$title" "$runs_per_round"; }
run_pillow_once() { "$python" "$here/overlay_pillow.py" "$1" "$title" "$runs_per_round" once; }

for size in 1280x720 1920x1080; do
  source=$work/photo_$size.png
  "$python" "$here/make_photo.py" "${size%x*}" "${size#*x}" "$source"
  for ((round = 0; round < rounds; round++)); do
    case $((round % 3)) in
      0) order="ours pillow pillow_once" ;;
      1) order="pillow pillow_once ours" ;;
      *) order="pillow_once ours pillow" ;;
    esac
    for who in $order; do
      "run_$who" "$source" | grep -v '^median' >>"$work/$who.$size" || bench_fail "$who failed on $size"
    done
  done
  o=$(bench_median <"$work/ours.$size")
  p=$(bench_median <"$work/pillow.$size")
  q=$(bench_median <"$work/pillow_once.$size")
  echo "overlay $size: ours $o ms, Pillow font once $q ms, Pillow font per run $p ms" \
    "($rounds rounds of $runs_per_round runs)" >&2
  bench_result "overlay $size (vs Pillow, font loaded once)" "$o" "$q" ms 1.0
  bench_result "overlay $size (vs Pillow, font looked up per run)" "$o" "$p" ms 1.0
done
