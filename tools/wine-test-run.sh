#!/usr/bin/env bash
# Runs one Windows test program under Wine (the build's
# CMAKE_CROSSCOMPILING_EMULATOR). tools/build-windows.sh --tests sets up the
# Wine prefix, its server and the virtual display that every test program
# shares with Wine's desktop process; by hand, run ctest under xvfb-run.
#
# The program's output goes through a file: a Wine service that the program
# happens to start inherits its output, and would hold ctest's pipe open
# long after the program ended.
set -uo pipefail

if [ -z "${DISPLAY:-}" ]; then
    echo "wine-test-run: no display; run under xvfb-run or tools/build-windows.sh --tests" >&2
    exit 1
fi

output="$(mktemp)"
wine "$@" >"$output" 2>&1 </dev/null
status=$?
cat "$output"
rm -f "$output"
exit $status
