#!/usr/bin/env bash
# Runs one Windows test program under Wine (the build's
# CMAKE_CROSSCOMPILING_EMULATOR). tools/build-windows.sh --tests sets up the
# Wine prefix, its server and the virtual display that every test program
# shares with Wine's desktop process; run by hand with no display, a program
# gets a virtual display of its own.
set -euo pipefail

if [ -n "${DISPLAY:-}" ]; then
    exec wine "$@"
fi

fifo="$(mktemp -u)"
mkfifo "$fifo"
Xvfb -displayfd 4 -screen 0 1024x768x24 -nolisten tcp 4>"$fifo" >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; rm -f "$fifo"' EXIT
read -r display <"$fifo"

DISPLAY=":$display" wine "$@"
