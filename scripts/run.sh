#!/usr/bin/env bash
# Installs what is missing, builds the launcher and starts it. Arguments go to the launcher.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build="$root/build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLAUNCHER_BUILD_TESTS=OFF -DLAUNCHER_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target sorvel-launcher -j"$(nproc)"
exec "$build/launcher/sorvel-launcher" "$@"
