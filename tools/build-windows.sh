#!/usr/bin/env bash
# Cross-builds the Windows program, VelzorWTrial.exe, on Debian 12 with
# MinGW-w64, and with --tests also builds the test suite for Windows and runs
# it, and the program end to end, under Wine on a virtual display.
#
#   tools/build-windows.sh            the program only
#   tools/build-windows.sh --tests    the program, then every Windows test under Wine
#
# Installs what is missing (needs root or sudo then). Debian's JUCE leaves
# out the image and audio codecs it bundles, so libpng, libjpeg-turbo,
# libogg, libvorbis and FLAC are built here from Debian's own source
# packages, as static libraries in a prefix inside the build folder; that
# step is skipped while the prefix holds the same versions. GoogleTest is
# cross-built the same way from Debian's googletest sources.
#
# Environment: VELZOR_WINDOWS_BUILD_DIR (default build-windows), VELZOR_JOBS.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELZOR_WINDOWS_BUILD_DIR:-$root/build-windows}"
jobs="${VELZOR_JOBS:-$(nproc)}"
toolchain="$root/cmake/MinGWToolchain.cmake"
juce_dir=/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5

run_tests=0
case "${1:-}" in
    "") ;;
    --tests) run_tests=1 ;;
    *) echo "usage: $0 [--tests]" >&2; exit 2 ;;
esac

mkdir -p "$build"
build="$(cd "$build" && pwd)"
prefix="$build/prefix"

timed() {
    local what="$1" started
    shift
    started=$(date +%s)
    "$@"
    echo "== $what: $(( $(date +%s) - started )) s"
}

#---------------------------------------------------------------------------
# Packages

install_packages() {
    "$root/tools/install-deps.sh"

    local packages=(
        g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
        libz-mingw-w64-dev binutils-mingw-w64-x86-64
        wine64 wine
        dpkg-dev googletest
    )
    local missing=() p
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return

    local sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 update
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 \
        install -y --no-install-recommends "${missing[@]}"
}

#---------------------------------------------------------------------------
# The static prefix: Debian's sources, fetched through a source list of our
# own so that the machine's apt configuration stays as it is.

source_packages=(libpng1.6 libjpeg-turbo libogg libvorbis flac)
# Raised whenever the way the prefix is built changes.
prefix_recipe=1

apt_dir="$build/apt"
apt_options=(
    -o Dir::Etc::SourceList="$apt_dir/sources.list"
    -o Dir::Etc::SourceParts=/dev/null
    -o Dir::State::Lists="$apt_dir/lists"
    -o Dir::Cache="$apt_dir/cache"
    -o APT::Get::Only-Source=true
)

update_source_index() {
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
    local keyring=/usr/share/keyrings/debian-archive-keyring.gpg suite
    : >"$apt_dir/sources.list"
    for suite in bookworm bookworm-updates; do
        echo "deb-src [signed-by=$keyring] http://deb.debian.org/debian $suite main" >>"$apt_dir/sources.list"
    done
    echo "deb-src [signed-by=$keyring] http://deb.debian.org/debian-security bookworm-security main" >>"$apt_dir/sources.list"
    apt-get "${apt_options[@]}" -q update >"$apt_dir/update.log" 2>&1 \
        || { cat "$apt_dir/update.log" >&2; return 1; }
}

# The versions of a source package the index lists, newest first.
source_versions() {
    apt-cache "${apt_options[@]}" showsrc "$1" | awk '/^Version:/ { print $2 }' | sort -rV | uniq
}

# Unpacks the newest version that the mirror really serves (a mirror may list
# a security update whose files it lacks) and says which one that was.
fetch_source() {
    local package="$1" version
    for version in $(source_versions "$package"); do
        if (cd "$build/sources" && apt-get "${apt_options[@]}" -q source "$package=$version" >>"$package.log" 2>&1); then
            echo "$version"
            return
        fi
        echo "  $package $version could not be fetched; trying an older one" >&2
    done
    tail -n 20 "$build/sources/$package.log" >&2
    return 1
}

prefix_wanted() {
    echo "recipe $prefix_recipe"
    echo "compiler $(x86_64-w64-mingw32-gcc-posix -dumpversion)"
    echo "googletest $(dpkg-query -W -f='${Version}' googletest)"
    local p
    for p in "${source_packages[@]}"; do
        echo "$p $(source_versions "$p" | tr '\n' ' ')"
    done
}

# Configures, builds and installs one unpacked source tree into the prefix.
cmake_install() {
    local name="$1" source="$2"
    shift 2
    cmake -S "$source" -B "$build/prefix-build/$name" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVELZOR_WINDOWS_PREFIX="$prefix" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DCMAKE_PREFIX_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" >"$build/prefix-build/$name.log" 2>&1 \
        && cmake --build "$build/prefix-build/$name" -j "$jobs" >>"$build/prefix-build/$name.log" 2>&1 \
        && cmake --install "$build/prefix-build/$name" >>"$build/prefix-build/$name.log" 2>&1 \
        || { tail -n 40 "$build/prefix-build/$name.log" >&2; echo "building $name failed (log: $build/prefix-build/$name.log)" >&2; return 1; }
}

build_prefix() {
    update_source_index
    local wanted
    wanted="$(prefix_wanted)"
    # Rebuilt only when the index offers other versions than at the last build.
    if [ -f "$prefix/listed.txt" ] && [ "$(cat "$prefix/listed.txt")" = "$wanted" ]; then
        echo "Static prefix already built from:"
        sed 's/^/  /' "$prefix/built.txt"
        return
    fi

    rm -rf "$prefix" "$build/prefix-build" "$build/sources"
    mkdir -p "$prefix" "$build/prefix-build" "$build/sources"

    local p built="googletest $(dpkg-query -W -f='${Version}' googletest)"$'\n'
    for p in "${source_packages[@]}"; do
        built+="$p $(fetch_source "$p")"$'\n'
    done
    echo "Building the static prefix from:"
    echo -n "$built" | sed 's/^/  /'
    src() { find "$build/sources" -mindepth 1 -maxdepth 1 -type d -name "$1-*" | head -n 1; }

    cmake_install libpng "$(src libpng1.6)" \
        -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON

    # The framework reads JPEG internals (jpegint.h), which only Debian's
    # package installs; the upstream build leaves it out.
    local jpeg
    jpeg="$(src libjpeg-turbo)"
    cmake_install libjpeg-turbo "$jpeg" \
        -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF -DWITH_JAVA=OFF
    cp "$jpeg/jpegint.h" "$prefix/include/"
    fix_jpeg_boolean "$prefix/include/jconfig.h"

    cmake_install libogg "$(src libogg)" -DINSTALL_DOCS=OFF -DBUILD_TESTING=OFF
    cmake_install libvorbis "$(src libvorbis)" -DBUILD_TESTING=OFF
    # The framework's FLAC reader calls the library statically (FLAC__NO_DLL);
    # MinGW's static runtime has neither the stack protector's nor
    # _FORTIFY_SOURCE's helpers.
    cmake_install flac "$(src flac)" \
        -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DBUILD_DOCS=OFF \
        -DINSTALL_MANPAGES=OFF -DWITH_OGG=OFF -DWITH_STACK_PROTECTOR=OFF -DWITH_FORTIFY_SOURCE=OFF \
        -DCMAKE_C_FLAGS=-DFLAC__NO_DLL

    # The test framework, from the googletest package's sources.
    cmake_install googletest /usr/src/googletest -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON

    echo -n "$built" >"$prefix/built.txt"
    echo "$wanted" >"$prefix/listed.txt"
}

# libjpeg-turbo's Windows jconfig.h leaves out its `boolean` typedef once
# windows.h has been read (rpcndr.h has the same one). The framework includes
# jpeglib.h inside a namespace of its own, after windows.h, and then names
# that namespace's `boolean`, which is missing. C++ allows the same typedef
# again, so the prefix's copy declares it for C++ whatever came before.
fix_jpeg_boolean() {
    local header="$1"
    grep -q '^#ifndef __RPCNDR_H__' "$header" || { echo "$header: no rpcndr.h guard to change" >&2; return 1; }
    sed -i 's|^#ifndef __RPCNDR_H__.*|#if !defined(__RPCNDR_H__) \|\| defined(__cplusplus)  /* C++: also inside a namespace */|' "$header"
}

#---------------------------------------------------------------------------
# The program (and with --tests the test programs)

app_build="$build/app"
program="$app_build/VelzorTrial_artefacts/Release/Standalone/VelzorWTrial.exe"

build_program() {
    export CCACHE_SLOPPINESS=time_macros CCACHE_BASEDIR="$root"
    local tests=OFF target=(--target VelzorTrial_Standalone)
    if [ "$run_tests" -eq 1 ]; then tests=ON; target=(); fi
    cmake -S "$root" -B "$app_build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVELZOR_WINDOWS_PREFIX="$prefix" -DJUCE_DIR="$juce_dir" \
        -DCMAKE_BUILD_TYPE=Release -DVELZOR_WINDOWS_KIT_NAMES=ON \
        -DVELZOR_BUILD_TESTS=$tests -DVELZOR_BUILD_BENCH=OFF \
        -DCMAKE_CROSSCOMPILING_EMULATOR="$root/tools/wine-test-run.sh"
    cmake --build "$app_build" -j "$jobs" "${target[@]}"
}

# A 64-bit Windows program whose imports are all Windows' own DLLs: no
# MinGW runtime, no codec DLL beside it.
check_program() {
    local headers dlls dll
    headers="$(x86_64-w64-mingw32-objdump -p "$program")"
    grep -q 'file format pei-x86-64' <<<"$headers" || { echo "$program is not a 64-bit Windows program" >&2; return 1; }
    dlls="$(awk '/DLL Name:/ { print $3 }' <<<"$headers" | sort -fu)"
    for dll in $dlls; do
        if ! grep -qix "$dll" <<<"$windows_system_dlls"; then
            echo "$program needs $dll, which Windows does not provide" >&2
            return 1
        fi
    done
    echo "$program: x86-64, imports only $(echo $dlls)"
}

windows_system_dlls="$(printf '%s\n' \
    ADVAPI32.dll COMCTL32.dll COMDLG32.dll CRYPT32.dll DWMAPI.dll DXGI.dll GDI32.dll IMM32.dll IPHLPAPI.DLL \
    KERNEL32.dll msvcrt.dll ole32.dll OLEAUT32.dll OPENGL32.dll RPCRT4.dll SETUPAPI.dll SHELL32.dll \
    SHLWAPI.dll USER32.dll VERSION.dll WININET.dll WINMM.dll WS2_32.dll WSOCK32.dll)"

#---------------------------------------------------------------------------
# The tests under Wine: a fresh prefix, no crash dialog (a crash fails at
# once instead of waiting for its timeout), one Wine server and one virtual
# display for the whole run, both up before wineboot. Wine's desktop process
# (explorer.exe /desktop), which wineboot starts and the persistent server
# keeps, belongs to the display it was started on: started with none, or on
# a display that goes away with one test program, it loses messages posted to
# the framework's message window, and an editor test's first click waits for
# ever. The end-to-end test makes a prefix and a display of its own.

run_tests_under_wine() {
    export WINEPREFIX="$build/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    wineserver -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"

    local fifo xvfb display
    fifo="$(mktemp -u)"
    mkfifo "$fifo"
    Xvfb -displayfd 4 -screen 0 1024x768x24 -nolisten tcp 4>"$fifo" >/dev/null 2>&1 &
    xvfb=$!
    read -r display <"$fifo"
    rm -f "$fifo"
    export DISPLAY=":$display"

    wineserver -p
    wineboot -i >"$build/wineboot.log" 2>&1
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null
    echo "Testing under $(wine --version)"

    local status=0
    (cd "$app_build" && ctest --output-on-failure --timeout 120 -j "$jobs") || status=$?
    wineserver -k 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
    return $status
}

install_packages
timed "static prefix" build_prefix
timed "program build" build_program
check_program
echo "Built $program"
if [ "$run_tests" -eq 1 ]; then
    timed "tests under Wine" run_tests_under_wine
fi
