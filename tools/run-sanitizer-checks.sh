#!/usr/bin/env bash
# The sanitizer half of CI, after the normal suite:
#  1. the whole test suite built with AddressSanitizer (LeakSanitizer
#     included) and UBSan, run under a virtual X display;
#  2. the concurrency test built with ThreadSanitizer;
#  3. the libFuzzer targets built with AddressSanitizer and UBSan, each run
#     for VELZOR_FUZZ_SECONDS (default 60) from its seed corpus.
# Any sanitizer report, failed test, fuzzer crash, leak, timeout (an input
# that takes over 10 s is taken as a hang) or out-of-memory fails the run.
# Each build has its own folder: build-asan, build-tsan, build-fuzz.
#
#   VELZOR_SANITIZE_THREADS=0   leaves out the ThreadSanitizer build
#   VELZOR_SKIP_FUZZ=1          leaves out the fuzzers
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${VELZOR_JOBS:-$(nproc)}"
fuzz_seconds="${VELZOR_FUZZ_SECONDS:-60}"

export CCACHE_SLOPPINESS=time_macros CCACHE_BASEDIR="$root"
export CC=clang CXX=clang++

# Stack traces for every report; the first report ends the process.
# (No check_initialization_order: the parameter names are translated during
# static initialisation, as designed, and the framework's translation lock is
# a global whose constructor merely writes the zero it already holds.)
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/tsan.supp"

configure () {
    local build="$1"; shift
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELZOR_BUILD_BENCH=OFF "$@"
}

run_suite () {
    local build="$1"; shift
    (cd "$build" && xvfb-run -a -s "-screen 0 1024x768x24" ctest --output-on-failure --timeout 600 -j "$jobs" "$@")
}

section () { echo; echo "=== $* ($(date +%T))"; }

section "ASan+UBSan: build"
configure "$root/build-asan" -DVELZOR_SANITIZERS="address;undefined"
cmake --build "$root/build-asan" -j "$jobs"

section "ASan+UBSan: test suite"
run_suite "$root/build-asan"

if [ "${VELZOR_SANITIZE_THREADS:-1}" = 1 ]; then
    section "TSan: concurrency test"
    configure "$root/build-tsan" -DVELZOR_SANITIZERS=thread
    cmake --build "$root/build-tsan" -j "$jobs" --target velzor_ConcurrencyTest
    run_suite "$root/build-tsan" -R '^Concurrency'
fi

if [ "${VELZOR_SKIP_FUZZ:-0}" = 1 ]; then
    exit 0
fi

section "Fuzzers: build"
fuzz="$root/build-fuzz"
configure "$fuzz" -DVELZOR_FUZZ=ON -DVELZOR_BUILD_TESTS=OFF
cmake --build "$fuzz" -j "$jobs" --target velzor_fuzz_state velzor_fuzz_kitfile velzor_fuzz_seeds

rm -rf "$fuzz/seeds"
"$fuzz/tests/fuzz/velzor_fuzz_seeds" "$fuzz/seeds"

section "Fuzzers: ${fuzz_seconds} s each"
# Both at once, one core each. A fake stack per call would halve the rate of inputs.
export ASAN_OPTIONS="${ASAN_OPTIONS/detect_stack_use_after_return=1/detect_stack_use_after_return=0}"
pids=()
for target in state kitfile; do
    mkdir -p "$fuzz/corpus/$target" "$fuzz/findings/$target"
    (
        cd "$fuzz/findings/$target"
        "$fuzz/tests/fuzz/velzor_fuzz_$target" \
            -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
            -dict="$root/tests/fuzz/xml.dict" -artifact_prefix="$fuzz/findings/$target/" \
            "$fuzz/corpus/$target" "$fuzz/seeds/$target" > "$fuzz/findings/$target/fuzz.log" 2>&1
    ) &
    pids+=("$!")
done

status=0
targets=(state kitfile)
for i in "${!targets[@]}"; do
    target="${targets[$i]}"
    log="$fuzz/findings/$target/fuzz.log"
    if wait "${pids[$i]}"; then
        echo "velzor_fuzz_$target: no finding"
        grep -E "^#[0-9]+[[:space:]]+DONE" "$log" || true
    else
        status=1
        echo "velzor_fuzz_$target: FAILED, the input is in $fuzz/findings/$target"
        tail -n 60 "$log"
    fi
done

exit "$status"
