# Sanitizer and fuzzing builds, made with clang in their own build folders
# (tools/run-sanitizer-checks.sh):
#
#   VELZOR_SANITIZERS="address;undefined"   AddressSanitizer (with LeakSanitizer) and UBSan
#   VELZOR_SANITIZERS="thread"              ThreadSanitizer
#   VELZOR_FUZZ=ON                          also instruments for libFuzzer and adds tests/fuzz
#
# The options go on the shared-code target as PUBLIC options: JUCE's module
# sources are compiled into that target, so the framework is instrumented
# together with our code, and every executable that links it (the app, the
# tests, the fuzz targets) inherits the same flags and links the runtime.
#
# Configure these builds as RelWithDebInfo: JUCE adds -O3 to Release and -O0
# to Debug after our options, but nothing to RelWithDebInfo, so the -O1 below
# is what the compiler uses, and NDEBUG stays defined as in the shipped build.

set(VELZOR_SOURCE_ROOT "${CMAKE_CURRENT_LIST_DIR}/..")

set(VELZOR_SANITIZERS "" CACHE STRING
    "Sanitizers for the instrument and everything that links it: \"address;undefined\" or \"thread\" (clang only)")
option(VELZOR_FUZZ "Build the libFuzzer targets in tests/fuzz (clang only)" OFF)

if((VELZOR_SANITIZERS OR VELZOR_FUZZ) AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "VELZOR_SANITIZERS and VELZOR_FUZZ need clang: configure with CC=clang CXX=clang++")
endif()

if(VELZOR_FUZZ AND NOT VELZOR_SANITIZERS)
    set(VELZOR_SANITIZERS "address;undefined")
endif()

function(velzor_apply_sanitizers target)
    if(NOT VELZOR_SANITIZERS)
        return()
    endif()

    if("thread" IN_LIST VELZOR_SANITIZERS AND "address" IN_LIST VELZOR_SANITIZERS)
        message(FATAL_ERROR "ThreadSanitizer and AddressSanitizer cannot share one build")
    endif()

    list(JOIN VELZOR_SANITIZERS "," sanitizers)
    set(compile_flags "-fsanitize=${sanitizers}" -O1 -g -fno-omit-frame-pointer)
    set(link_flags "-fsanitize=${sanitizers}")

    if("undefined" IN_LIST VELZOR_SANITIZERS)
        # Undefined behaviour stops the program, so that a test or a fuzz run fails on it.
        list(APPEND compile_flags -fno-sanitize-recover=undefined)
    endif()

    if(VELZOR_FUZZ)
        # Coverage for libFuzzer everywhere; only the fuzz targets link its main.
        list(APPEND compile_flags -fsanitize=fuzzer-no-link
             "-fsanitize-coverage-ignorelist=${VELZOR_SOURCE_ROOT}/tests/fuzz/coverage-ignore.txt")
        list(APPEND link_flags -fsanitize=fuzzer-no-link)
    endif()

    target_compile_options(${target} PUBLIC ${compile_flags})
    target_link_options(${target} PUBLIC ${link_flags})
endfunction()
