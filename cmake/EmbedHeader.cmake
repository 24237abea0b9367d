# Script mode: writes OUTPUT, the declaration of the resource holder Images
# for the files listed in FILES. Rewritten only when its text changes, so a
# sample edit that keeps the size does not rebuild every includer.
set(body "")
foreach(file IN LISTS FILES)
    get_filename_component(file_name "${file}" NAME)
    string(MAKE_C_IDENTIFIER "${file_name}" identifier)
    file(SIZE "${file}" size)
    string(APPEND body
        "    static const unsigned char resource_Images_${identifier}[${size}];\n"
        "    static constexpr int resource_Images_${identifier}Size = ${size};\n")
endforeach()
file(WRITE "${OUTPUT}.tmp"
    "// Generated from the files in resources/: do not edit.\n"
    "#pragma once\n\n"
    "// The embedded samples and picture, each a complete file byte for byte.\n"
    "class Images\n{\npublic:\n"
    "    Images() = delete;\n\n"
    "${body}"
    "};\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
