# The name of the kit settings file and of its folder. The Windows build
# keeps its kits under "VelzorWTrial", apart from the stand-alone wrapper's
# own "VelzorTrial" settings, which the wrapper rewrites whole; every other
# build uses "VelzorTrial". Set VELZOR_WINDOWS_KIT_NAMES to choose otherwise.
if(WIN32)
    set(velzor_windows_kit_names_default ON)
else()
    set(velzor_windows_kit_names_default OFF)
endif()

option(VELZOR_WINDOWS_KIT_NAMES "Name the kit settings file and folder VelzorWTrial, as the Windows build does"
       ${velzor_windows_kit_names_default})

if(VELZOR_WINDOWS_KIT_NAMES)
    set(VELZOR_KIT_SETTINGS_NAME "VelzorWTrial")
else()
    set(VELZOR_KIT_SETTINGS_NAME "VelzorTrial")
endif()
