#!/usr/bin/env bash
# Times N chat exchanges by the curl command-line tool against N by chat_once (our http_send), one
# process per exchange, both against fake_llm_server. Process start-up is part of what is measured.
# Usage: bench/compare_with_curl.sh [N=200] [BUILD_DIR]   (prints a RESULT line, see lib.sh; the
# summary goes to stderr)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

n=${1:-$(bench_runs 200)}
build=$(bench_build_dir "${2:-}")
server_bin=$build/tests/fake_llm_server
ours=$build/bench/chat_once

for program in "$server_bin" "$ours"; do
  [ -x "$program" ] || bench_fail "$program not built"
done
command -v curl >/dev/null || bench_fail "curl not installed"

work=$(mktemp -d)
server=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

"$server_bin" --flavour lmstudio --port 0 --pid-file "$work/server.pid" --lifetime-ms 3600000 \
  >"$work/server.out" &
server=$!
for _ in $(seq 100); do
  [ -s "$work/server.pid" ] && break
  sleep 0.05
done
port=$(sed -n 's/^listening on 127\.0\.0\.1://p' "$work/server.out")
[ -n "$port" ] || bench_fail "fake server did not start"
url=http://127.0.0.1:$port/v1/chat/completions

# About 200 bytes and no line end: curl's --data would strip it.
printf '%s' '{"model":"test-model","messages":[{"role":"system","content":"You are a helpful assistant."},{"role":"user","content":"Write one short sentence about the sea, please."}],"temperature":0.7,"max_tokens":64,"stream":false}' \
  >"$work/body.json"

run_curl() { curl -s -X POST -H 'Content-Type: application/json' --data @"$work/body.json" "$url"; }
run_ours() { "$ours" "$url" "$work/body.json"; }

# One checked exchange each first, so a broken set-up fails loudly instead of being timed.
reply_curl=$(run_curl)
reply_ours=$(run_ours)
case $reply_curl in *chat.completion*) ;; *) bench_fail "curl got: $reply_curl" ;; esac
[ "$reply_curl" = "$reply_ours" ] || bench_fail "replies differ"

# Alternates the two, and which goes first, so drifts in machine load hit both alike.
samples=$work/samples
for ((i = 0; i < n; i++)); do
  if ((i % 2 == 0)); then order="curl ours"; else order="ours curl"; fi
  for who in $order; do
    start=${EPOCHREALTIME/[^0-9]/}
    "run_$who" >/dev/null || bench_fail "$who failed"
    end=${EPOCHREALTIME/[^0-9]/}
    echo "$who $((end - start))" >>"$samples"
  done
done

sort -k1,1 -k2,2n "$samples" | awk -v n="$n" '
  { sum[$1] += $2; v[$1, ++count[$1]] = $2 }
  END {
    for (who in count) median[who] = v[who, int((count[who] + 1) / 2)]
    printf "exchanges:        %d each, one process per exchange, alternating\n", n
    printf "curl tool:        mean %.3f ms, median %.3f ms\n", sum["curl"] / n / 1000, median["curl"] / 1000
    printf "chat_once (ours): mean %.3f ms, median %.3f ms\n", sum["ours"] / n / 1000, median["ours"] / 1000
    printf "ratio ours/curl:  %.3f (means), %.3f (medians)\n", sum["ours"] / sum["curl"], median["ours"] / median["curl"]
  }' >&2

# No goal was set for this one; equal within the noise is what it has shown.
bench_result "chat exchange, one process each (vs curl tool)" \
  "$(awk '$1 == "ours" { print $2 / 1000 }' "$samples" | bench_median)" \
  "$(awk '$1 == "curl" { print $2 / 1000 }' "$samples" | bench_median)" ms 1.2
