# Cross build for 64-bit Windows with Debian's MinGW-w64 (posix threads, so
# std::thread and std::mutex work). Libraries and headers come only from the
# MinGW root and from VELZOR_WINDOWS_PREFIX, the static libraries that
# tools/build-windows.sh builds; programs (juceaide, ninja) from the build
# machine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(velzor_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${velzor_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${velzor_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${velzor_mingw}-windres)
set(CMAKE_AR ${velzor_mingw}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${velzor_mingw}-gcc-ranlib-posix CACHE FILEPATH "")

# Try-compile projects get the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELZOR_WINDOWS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${velzor_mingw})
if(VELZOR_WINDOWS_PREFIX)
    list(PREPEND CMAKE_FIND_ROOT_PATH "${VELZOR_WINDOWS_PREFIX}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One .exe that needs nothing but the system's own DLLs: the C and C++
# runtimes and winpthreads are linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
