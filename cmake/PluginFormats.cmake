# The formats the instrument is built in, and what each format needs beyond
# juce_add_plugin's own arguments on Debian's JUCE 7.0.5.
#
#   include(cmake/PluginFormats.cmake)             before juce_add_plugin: sets VELZOR_PLUGIN_FORMATS
#   juce_add_plugin(VelzorTrial ... FORMATS ${VELZOR_PLUGIN_FORMATS})
#   velzor_configure_plugin_formats(VelzorTrial)   after it: settings per format, install rules
#
# Every format wraps the same shared code, so parameter ids, names, ranges,
# their order and the state format are one and the same everywhere; a state
# saved by one format loads in the others. JUCE 7.0.5 has no CLAP client.

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set(velzor_default_formats Standalone LV2 VST3)
else()
    set(velzor_default_formats Standalone)
endif()
set(VELZOR_PLUGIN_FORMATS "${velzor_default_formats}" CACHE STRING
    "Formats built: any of Standalone LV2 VST3 (Standalone is always built)")
if(NOT "Standalone" IN_LIST VELZOR_PLUGIN_FORMATS)
    list(PREPEND VELZOR_PLUGIN_FORMATS Standalone)
endif()

# The plug-in's LV2 identity. Hosts store it in their sessions and look the
# plug-in up by it, so it never changes, whatever the version or the place of
# the bundle. The reserved ".invalid" domain keeps it from ever resolving to
# somebody else's page.
set(VELZOR_LV2_URI "https://velzor.invalid/plugins/VelzorTrial")

# Licence of a distributed build, as the LV2 metadata names it.
set(VELZOR_LV2_LICENSE "http://usefulinc.com/doap/licenses/gpl")

# Installs a format's whole bundle folder into <prefix>/<folder>: with the
# prefix $HOME, ~/.lv2 and ~/.vst3, where hosts look for a user's plug-ins.
function(velzor_install_bundle format_target folder)
    get_target_property(bundle ${format_target} JUCE_PLUGIN_ARTEFACT_FILE)
    install(DIRECTORY "${bundle}" DESTINATION "${folder}" COMPONENT plugins USE_SOURCE_PERMISSIONS)
endfunction()

function(velzor_configure_plugin_formats target)
    # Code that belongs to the stand-alone wrapper alone: the program's own
    # application class and the check of the wrapper's settings file. The
    # shared code is one static library for all formats, compiled with
    # JUCE_STANDALONE_APPLICATION set whenever the Standalone format is on,
    # so a guard there would not keep them out of the plug-ins; compiling them
    # into the Standalone target does.
    target_sources(${target}_Standalone PRIVATE
        "${PROJECT_SOURCE_DIR}/source/engine/StandaloneApp.cpp"
        "${PROJECT_SOURCE_DIR}/source/engine/WrapperSettingsFile.cpp")

    if(TARGET ${target}_LV2)
        # Debian's juce_CheckSettingMacros.h defines JucePlugin_LV2URI as the
        # plug-in's name before JuceLV2Defines.h is read, so the LV2URI argument
        # is silently ignored and the URI would depend on where the bundle lies.
        # A definition on the target comes first and wins.
        target_compile_definitions(${target}_LV2 PRIVATE JucePlugin_LV2URI="${VELZOR_LV2_URI}")
        # The shared code reads the same header; the same URI there keeps
        # Debian's "using default LV2URI" warning out of the build.
        target_compile_definitions(${target} PRIVATE JucePlugin_LV2URI="${VELZOR_LV2_URI}")

        # After the framework's Turtle generator: doap:license (it has no field
        # for it), and the stepped parameters' scale points on their own scale.
        add_custom_command(TARGET ${target}_LV2 POST_BUILD
            COMMAND ${CMAKE_COMMAND} -DBUNDLE=$<TARGET_FILE_DIR:${target}_LV2>
                    -DURI=${VELZOR_LV2_URI} -DLICENSE=${VELZOR_LV2_LICENSE}
                    -P "${PROJECT_SOURCE_DIR}/cmake/FinishLv2Bundle.cmake"
            VERBATIM)

        velzor_install_bundle(${target}_LV2 .lv2)
    endif()

    if(TARGET ${target}_VST3)
        # The VST3 wrapper would include the VST2 headers to replace a VST2
        # plug-in of the same name; Debian strips those headers, and there is
        # no VST2 build to replace.
        target_compile_definitions(${target}_VST3 PRIVATE JUCE_VST3_CAN_REPLACE_VST2=0)

        # By default the VST3 wrapper adds 2,080 hidden parameters (every MIDI
        # controller on every channel) beside the instrument's 43, and hosts
        # list them; the instrument answers notes only, and every format shows
        # the same 43 parameters.
        target_compile_definitions(${target}_VST3 PRIVATE JUCE_VST3_EMULATE_MIDI_CC_WITH_PARAMETERS=0)
        velzor_install_bundle(${target}_VST3 .vst3)
    endif()

    # Sanitizer builds: JUCE links plug-in modules with --no-undefined, but a
    # shared object built with the sanitizers takes their runtime from the
    # host program, so its sanitizer symbols stay undefined until then.
    # The framework's Turtle generator loads the LV2 binary after linking,
    # so it needs that runtime too.
    if(VELZOR_SANITIZERS)
        foreach(kind LV2 VST3)
            if(TARGET ${target}_${kind})
                target_link_options(${target}_${kind} PRIVATE -Wl,-z,undefs)
            endif()
        endforeach()
        if(TARGET juce_lv2_helper)
            velzor_apply_sanitizers(juce_lv2_helper)
        endif()
    endif()
endfunction()
