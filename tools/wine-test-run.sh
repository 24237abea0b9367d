#!/usr/bin/env bash
# Runs one Windows test program under Wine on a virtual display of its own
# (the build's CMAKE_CROSSCOMPILING_EMULATOR; tools/build-windows.sh --tests
# sets up the Wine prefix). Wine programs sharing one display disturb each
# other's message queues: tests that wait for posted messages then hang.
set -euo pipefail

fifo="$(mktemp -u)"
mkfifo "$fifo"
Xvfb -displayfd 4 -screen 0 1024x768x24 -nolisten tcp 4>"$fifo" >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; rm -f "$fifo"' EXIT
read -r display <"$fifo"

DISPLAY=":$display" wine "$@"
