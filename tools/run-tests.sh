#!/usr/bin/env bash
# Installs what is missing, builds everything and runs all tests. The editor
# tests open real windows, so the suite runs under a virtual X display.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELZOR_BUILD_DIR:-$root/build}"
jobs="${VELZOR_JOBS:-$(nproc)}"

"$root/tools/install-deps.sh"
export CCACHE_SLOPPINESS=time_macros CCACHE_BASEDIR="$root"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j "$jobs"

cd "$build"
xvfb-run -a -s "-screen 0 1024x768x24" ctest --output-on-failure -j "$jobs"
