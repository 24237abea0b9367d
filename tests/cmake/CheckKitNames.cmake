# Run with cmake -P: configures the kit-file name as a build for the platform
# given by WIN32 would, optionally with VELZOR_WINDOWS_KIT_NAMES set by hand,
# and fails unless the name is EXPECTED.
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/VelzorKitNames.cmake")

if(NOT VELZOR_KIT_SETTINGS_NAME STREQUAL EXPECTED)
    message(FATAL_ERROR "kit settings name is '${VELZOR_KIT_SETTINGS_NAME}', expected '${EXPECTED}'")
endif()
