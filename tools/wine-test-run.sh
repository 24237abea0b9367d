#!/usr/bin/env bash
# Runs one Windows test program under Wine (the build's
# CMAKE_CROSSCOMPILING_EMULATOR). tools/build-windows.sh --tests sets up the
# Wine prefix, its server and the virtual display that every test program
# shares with Wine's desktop process; run by hand with no display, a program
# gets a virtual display of its own.
#
# The program's output goes through a file: a Wine service that the program
# happens to start inherits its output, and would hold ctest's pipe open
# long after the program ended.
set -uo pipefail

output="$(mktemp)"

if [ -z "${DISPLAY:-}" ]; then
    fifo="$(mktemp -u)"
    mkfifo "$fifo"
    Xvfb -displayfd 4 -screen 0 1024x768x24 -nolisten tcp 4>"$fifo" >/dev/null 2>&1 &
    xvfb=$!
    read -r display <"$fifo"
    rm -f "$fifo"
    export DISPLAY=":$display"
fi

wine "$@" >"$output" 2>&1 </dev/null
status=$?
cat "$output"
rm -f "$output"
[ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null
exit $status
