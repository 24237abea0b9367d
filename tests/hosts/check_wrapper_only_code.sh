#!/usr/bin/env bash
# The stand-alone program's own application class and its check of the
# wrapper's settings file belong to the stand-alone program only: the LV2 and
# VST3 binaries must not carry them (nor the framework's stand-alone window
# they bring along). The stand-alone binary must, or the names looked for
# here say nothing.
# usage: check_wrapper_only_code.sh STANDALONE PLUGIN_BINARY...
set -euo pipefail
names='StandaloneApp|WrapperSettingsFile|StandaloneFilterWindow|StandalonePluginHolder'

standalone=$1; shift
found=$(nm -C "$standalone" | grep -c -E "$names" || true)
[ "$found" -gt 0 ] || { echo "FAIL: the stand-alone program has none of $names: the check sees nothing"; exit 1; }

status=0
for binary in "$@"; do
    [ "$(nm "$binary" | wc -l)" -gt 1000 ] || { echo "FAIL: $binary has no symbol table to look in"; status=1; continue; }
    hits=$(nm -C "$binary" | grep -E "$names" || true)
    if [ -n "$hits" ]; then
        echo "FAIL: $binary carries wrapper-only code:"; echo "$hits" | head -n 10; status=1
    else
        echo "$(basename "$binary"): none of $names"
    fi
done
exit $status
