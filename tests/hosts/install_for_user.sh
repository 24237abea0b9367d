#!/usr/bin/env bash
# The README's install command, into a home of its own: the bundles land in
# ~/.lv2 and ~/.vst3, and an LV2 host looking in its default places (which
# include ~/.lv2) finds the plug-in by its URI.
# usage: install_for_user.sh BUILD_DIR PLUGIN_URI WORK_DIR
set -euo pipefail
build=$1 uri=$2 work=$3

rm -rf "$work"
mkdir -p "$work"
cmake --install "$build" --prefix "$work" > "$work/install.log"

[ -f "$work/.lv2/VelzorTrial.lv2/manifest.ttl" ] || { echo "FAIL: no ~/.lv2/VelzorTrial.lv2"; exit 1; }
[ -f "$work/.vst3/VelzorTrial.vst3/Contents/x86_64-linux/VelzorTrial.so" ] || { echo "FAIL: no ~/.vst3/VelzorTrial.vst3"; exit 1; }

found=$(env -u LV2_PATH HOME="$work" lv2ls)
echo "$found" | grep -qx "$uri" || { echo "FAIL: lv2ls does not list $uri: $found"; exit 1; }
echo "installed; lv2ls lists $uri"
