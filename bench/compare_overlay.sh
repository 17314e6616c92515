#!/usr/bin/env bash
# Times the title overlay (draw_title_on_image) against the same work in Python Pillow, on a
# photo-like 1280 x 720 and 1920 x 1080 picture: decode, overlay on an RGBA layer, composite, RGB,
# PNG encode, timed in-process per run on both sides (start-up and the first run not counted).
# Pillow runs twice: looking for its font along the same list every run, as a plain port of the
# algorithm does, and with the font loaded once. Rounds alternate the three, in rotating order, so
# drifts in machine load hit all alike. Prints the medians and the ratios ours / Pillow.
# Usage: bench/compare_overlay.sh [ROUNDS=10] [BUILD_DIR=build-bench]   (a Release build is made there)
# Needs: scripts/install-deps bench (python3-pil).
set -euo pipefail

rounds=${1:-10}
runs_per_round=3
root=$(cd "$(dirname "$0")/.." && pwd)
build=${2:-$root/build-bench}
python=/usr/bin/python3
[ -x "$python" ] || python=python3
"$python" -c 'import PIL' 2>/dev/null || { echo "compare_overlay: Pillow missing; run scripts/install-deps bench" >&2; exit 1; }

[ -f "$build/CMakeCache.txt" ] ||
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTANDREL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target overlay_timing >/dev/null
ours=$build/bench/overlay_timing

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work
title='AIで作る美しいサムネイル画像'

run_ours() { "$ours" "$1" "$title" "$runs_per_round"; }
run_pillow() { "$python" "$root/bench/overlay_pillow.py" "$1" "$title" "$runs_per_round"; }
run_pillow_once() { "$python" "$root/bench/overlay_pillow.py" "$1" "$title" "$runs_per_round" once; }
median() { sort -g "$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf '%-10s %10s %16s %16s %16s %14s\n' size "ours (ms)" "Pillow (ms)" "Pillow, font" "ratio ours /" "ratio ours /"
printf '%-10s %10s %16s %16s %16s %14s\n' "" "" "font per run" "once (ms)" "font per run" "font once"
for size in 1280x720 1920x1080; do
  source=$work/photo_$size.png
  "$python" "$root/bench/make_photo.py" "${size%x*}" "${size#*x}" "$source"
  for ((round = 0; round < rounds; round++)); do
    case $((round % 3)) in
      0) order="ours pillow pillow_once" ;;
      1) order="pillow pillow_once ours" ;;
      *) order="pillow_once ours pillow" ;;
    esac
    for who in $order; do
      "run_$who" "$source" | grep -v '^median' >>"$work/$who.$size" ||
        { echo "compare_overlay: $who failed" >&2; exit 1; }
    done
  done
  o=$(median "$work/ours.$size")
  p=$(median "$work/pillow.$size")
  q=$(median "$work/pillow_once.$size")
  awk -v s="$size" -v o="$o" -v p="$p" -v q="$q" \
    'BEGIN { printf "%-10s %10.1f %16.1f %16.1f %16.3f %14.3f\n", s, o, p, q, o / p, o / q }'
done
echo "($rounds rounds of $runs_per_round runs each; medians)"
