# What the Windows build adds to the instrument's own build (included once
# the targets exist, only when building for Windows; tools/build-windows.sh
# cross-builds with MinGW-w64 and cmake/MinGWToolchain.cmake).
#
# Debian's JUCE compiles none of the codecs and image readers it bundles, on
# every platform, and its CMake links the system's copies only on Linux: the
# static libpng, libjpeg-turbo, zlib, Ogg Vorbis and FLAC come from
# VELZOR_WINDOWS_PREFIX (and zlib from MinGW's own root).

set(VELZOR_WINDOWS_PREFIX "" CACHE PATH "Static libpng, libjpeg-turbo, Ogg Vorbis, FLAC and GoogleTest for Windows")

# The deliverable's program file; the application and its window keep the
# instrument's name.
set_target_properties(VelzorTrial_Standalone PROPERTIES OUTPUT_NAME VelzorWTrial)

# Static archives by their file names: MinGW puts an import library for a
# DLL beside some of them, and a DLL is what this build must not need.
set(velzor_windows_libraries)
foreach(archive IN ITEMS libFLAC.a libvorbisenc.a libvorbisfile.a libvorbis.a libogg.a libpng16.a libjpeg.a libz.a)
    string(MAKE_C_IDENTIFIER "VELZOR_WINDOWS_${archive}" variable)
    find_library(${variable} NAMES ${archive} REQUIRED)
    list(APPEND velzor_windows_libraries "${${variable}}")
endforeach()

find_path(VELZOR_WINDOWS_INCLUDE_DIR NAMES FLAC/all.h jpegint.h REQUIRED)
target_include_directories(VelzorTrial SYSTEM PUBLIC "${VELZOR_WINDOWS_INCLUDE_DIR}")
# The FLAC headers otherwise declare every function as imported from a DLL.
target_compile_definitions(VelzorTrial PUBLIC FLAC__NO_DLL)
target_link_libraries(VelzorTrial PUBLIC ${velzor_windows_libraries})

# The tests run under Wine (tools/wine-test-run.sh), each test program once
# with all its tests, on a display of its own: Wine programs that share a
# display disturb each other's message queues, and a program per test would
# start Wine and a display 290 times. Paths of the sources are reached through
# Wine's Z: drive, which maps the build machine's root.
set(VELZOR_TEST_PER_PROGRAM ON)
set(VELZOR_TEST_PATH_PREFIX "Z:")
