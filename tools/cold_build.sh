#!/usr/bin/env bash
# Builds every object file of one revision from cold, with ccache off, in a
# clone under the given folder, and keeps its .ninja_log there; links are left
# out. Two revisions built one after the other on a quiet machine are compared
# by tools/ninja_log_sum.py.
#   tools/cold_build.sh <revision> <folder> [jobs]
set -euo pipefail
rev=$1 out=$2 jobs=${3:-$(nproc)}
repo=$(cd "$(dirname "$0")/.." && pwd)
rm -rf "$out/tree" && mkdir -p "$out"
git clone -q "$repo" "$out/tree" && git -C "$out/tree" checkout -q "$rev"
export CCACHE_DISABLE=1
cmake -S "$out/tree" -B "$out/tree/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > "$out/configure.log"
cd "$out/tree/build"
ninja -t targets all | grep -E '\.(cpp|cc|c)\.o:' | cut -d: -f1 > objects.txt
start=$(date +%s)
xargs -a objects.txt ninja -j"$jobs" > "$out/build.log"
echo "$rev: $(wc -l < objects.txt) objects in $(( $(date +%s) - start )) s"
cp .ninja_log "$out/ninja_log"
