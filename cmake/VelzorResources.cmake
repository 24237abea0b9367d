# Embeds every file of a resource folder into the generated class `Images`:
# one static read-only byte array `resource_Images_<name>_<ext>` per file and
# its byte length `resource_Images_<name>_<ext>Size` beside it.
# Each file gets its own generated source, so editing one sample only
# regenerates and recompiles that one.

set(VELZOR_RESOURCE_SCRIPTS_DIR "${CMAKE_CURRENT_LIST_DIR}")

function(velzor_add_resources target resource_dir)
    file(GLOB resource_files CONFIGURE_DEPENDS
        "${resource_dir}/*.wav"
        "${resource_dir}/*.png")
    list(SORT resource_files)

    set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/generated")
    set(generated_sources)
    foreach(file IN LISTS resource_files)
        get_filename_component(file_name "${file}" NAME)
        string(MAKE_C_IDENTIFIER "${file_name}" identifier)
        set(cpp "${out_dir}/resources/Images_${identifier}.cpp")
        add_custom_command(OUTPUT "${cpp}"
            COMMAND "${CMAKE_COMMAND}" -DINPUT=${file} -DOUTPUT=${cpp} -DIDENTIFIER=resource_Images_${identifier}
                    -P "${VELZOR_RESOURCE_SCRIPTS_DIR}/EmbedResource.cmake"
            DEPENDS "${file}" "${VELZOR_RESOURCE_SCRIPTS_DIR}/EmbedResource.cmake"
            COMMENT "Embedding ${file_name}"
            VERBATIM)
        list(APPEND generated_sources "${cpp}")
    endforeach()

    set(header "${out_dir}/Images.h")
    add_custom_command(OUTPUT "${header}"
        COMMAND "${CMAKE_COMMAND}" "-DFILES=${resource_files}" -DOUTPUT=${header}
                -P "${VELZOR_RESOURCE_SCRIPTS_DIR}/EmbedHeader.cmake"
        DEPENDS ${resource_files} "${VELZOR_RESOURCE_SCRIPTS_DIR}/EmbedHeader.cmake"
        COMMENT "Generating Images.h"
        VERBATIM)

    target_sources(${target} PRIVATE "${header}" ${generated_sources})
    # Every embedded array's definition needs the class declaration first.
    set_source_files_properties(${generated_sources} PROPERTIES OBJECT_DEPENDS "${header}")
endfunction()
