#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given number of seconds
# (default 60) from the seed corpus in fuzz/corpus.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build="$root/build-fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLAUNCHER_FUZZ=ON \
  -DLAUNCHER_BUILD_TESTS=OFF -DLAUNCHER_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target json_record_fuzz -j"$(nproc)" >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root"/fuzz/corpus/* "$work"/
"$build/fuzz/json_record_fuzz" -max_total_time="$seconds" -print_final_stats=0 "$work" 2>"$work/log" || {
  tail -n 40 "$work/log" >&2
  exit 1
}
echo "fuzz: json_record_fuzz ran ${seconds}s without a failure"
