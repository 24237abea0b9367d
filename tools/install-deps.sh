#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build, run and test the
# instrument. Needs root (or sudo); does nothing when everything is present.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config ccache
    juce-modules-source libjack-jackd2-dev libflac-dev libvorbis-dev
    libgtest-dev
    xvfb xauth x11-utils xdotool imagemagick jackd2 sox
    clang libclang-rt-14-dev python3
    jalv lilv-utils liblilv-dev lv2-dev sordi locales
)

# The number-reading tests run under a comma-decimal locale, as plug-in hosts
# often do (they call setlocale (LC_ALL, "")).
test_locale=de_DE.UTF-8
has_test_locale() { locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; }

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

[ ${#missing[@]} -eq 0 ] && has_test_locale && exit 0

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -gt 0 ]; then
    "${sudo_cmd[@]}" apt-get update
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi
has_test_locale || "${sudo_cmd[@]}" localedef -i de_DE -f UTF-8 "$test_locale"
