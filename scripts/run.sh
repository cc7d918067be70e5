#!/usr/bin/env bash
# Installs what is missing, builds the launcher and opens its main window. Arguments go to the
# launcher (for example --launch). LAUNCHER_DEV marks a run from the source tree: the self-update
# is skipped. Without a display the window opens on a virtual X server (xvfb-run).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build="$root/build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLAUNCHER_BUILD_TESTS=OFF -DLAUNCHER_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target sorvel-launcher -j"$(nproc)"
export LAUNCHER_DEV="${LAUNCHER_DEV-}"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  echo "No display: the window opens on a virtual X server (end it with Ctrl-C)." >&2
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$build/launcher/sorvel-launcher" "$@"
fi
exec "$build/launcher/sorvel-launcher" "$@"
