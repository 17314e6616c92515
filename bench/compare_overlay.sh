#!/usr/bin/env bash
# Times the title overlay (draw_title_on_image) against the same work in Python Pillow, on a
# photo-like 1280 x 720 and 1920 x 1080 picture, in-process per run on both sides (decode, overlay,
# composite, PNG encode). Prints the medians and the ratio ours / Pillow.
# Usage: bench/compare_overlay.sh [RUNS=30] [BUILD_DIR=build-bench]   (a Release build is made there)
# Needs: scripts/install-deps bench (python3-pil).
set -euo pipefail

runs=${1:-30}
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

median() { sed -n 's/^median //p'; }

printf '%-11s %14s %22s %20s %14s %14s\n' size "ours (ms)" "Pillow, font per run" "Pillow, font once" "ratio (per run)" "ratio (once)"
for size in 1280x720 1920x1080; do
  source=$work/photo_$size.png
  "$python" "$root/bench/make_photo.py" "${size%x*}" "${size#*x}" "$source"
  ours_ms=$("$ours" "$source" "$title" "$runs" | median)
  pil_ms=$("$python" "$root/bench/overlay_pillow.py" "$source" "$title" "$runs" | median)
  pil_once_ms=$("$python" "$root/bench/overlay_pillow.py" "$source" "$title" "$runs" once | median)
  awk -v s="$size" -v o="$ours_ms" -v p="$pil_ms" -v q="$pil_once_ms" \
    'BEGIN { printf "%-11s %14.2f %22.2f %20.2f %14.3f %14.3f\n", s, o, p, q, o / p, o / q }'
done
