#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (each compiles only the sources of the reader it drives)
# and runs each for the given number of seconds (default 60), from its seed corpus in
# fuzz/corpus/<name>. A failing input is kept in build-fuzz/artifacts.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build="$root/build-fuzz"
names=(json_record request_head maven_metadata java_version memory_setting substitution)
targets=("${names[@]/%/_fuzz}")

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLAUNCHER_FUZZ=ON \
  -DLAUNCHER_BUILD_TESTS=OFF -DLAUNCHER_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target "${targets[@]}" -j"$(nproc)" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$build/artifacts"
status=0
for name in "${names[@]}"; do
  corpus="$work/$name"
  mkdir -p "$corpus"
  cp "$root/fuzz/corpus/$name"/* "$corpus"/
  if "$build/fuzz/${name}_fuzz" -max_total_time="$seconds" -print_final_stats=0 \
      -artifact_prefix="$build/artifacts/${name}-" "$corpus" 2>"$work/$name.log"; then
    echo "fuzz: ${name}_fuzz ran ${seconds}s without a failure"
  else
    tail -n 40 "$work/$name.log" >&2
    echo "fuzz: ${name}_fuzz failed; the input is in $build/artifacts" >&2
    status=1
  fi
done
exit $status
