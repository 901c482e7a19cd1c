#!/bin/bash
# Instructions per relayed round trip (seal, send, relay, open, ack; forward
# secrecy on), counted by callgrind: the UI thread inside each round trip,
# and the sealing worker's jobs.
#   bench/net/round_trip_instructions.sh build/bench/net/bench_net_switchboard_bench [size]
set -euo pipefail
bin=${1:?the switchboard benchmark program}
size=${2:-64}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
QT_ENABLE_REGEXP_JIT=0 QT_QPA_PLATFORM=offscreen valgrind --tool=callgrind --callgrind-out-file="$out/cg" \
  '--toggle-collect=*anonymous namespace)::run(*' '--toggle-collect=stelvane::crypto::ForwardSecrecy::work*' \
  "$bin" --benchmark_filter="BM_ThroughRelay/$size/" --benchmark_min_time=3 >"$out/log" 2>&1
total=$(grep -oP 'Collected : \K[0-9]+' "$out/log")
trips=$(callgrind_annotate --tree=calling "$out/cg" 2>/dev/null |
  grep -oP 'QEventLoop::exec\(QFlags<QEventLoop::ProcessEventsFlag>\) \(\K[0-9,]+(?=x\))' | head -1 | tr -d ,)
worker=$(callgrind_annotate --inclusive=yes "$out/cg" 2>/dev/null |
  grep 'ForwardSecrecy::work(stelvane::crypto::FsJob const&) \[' | head -1 | awk '{print $1}' | tr -d ,)
echo "round trips $trips; instructions per round trip: all $((total / trips)), UI thread $(((total - worker) / trips)), sealing worker $((worker / trips))"
