#!/usr/bin/env bash
# Installs what is missing, builds the stand-alone instrument and starts it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELZOR_BUILD_DIR:-$root/build}"

"$root/tools/install-deps.sh"
export CCACHE_SLOPPINESS=time_macros CCACHE_BASEDIR="$root"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target VelzorTrial_Standalone
exec "$build/VelzorTrial_artefacts/Release/Standalone/VelzorTrial" "$@"
