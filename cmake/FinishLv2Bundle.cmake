# Run after the framework's generator has written the LV2 bundle's Turtle
# (-DBUNDLE=<folder> -DURI=<plug-in URI> -DLICENSE=<licence URI>); running it
# again changes nothing.
#
# 1. Adds license.ttl, which gives the plug-in its doap:license (the
#    generator has no field for it), and names it in manifest.ttl so that
#    hosts read it with the rest.
# 2. Puts the scale points of stepped parameters on the parameter's own
#    scale. The generator writes their rdf:value from 0 to 1 whatever the
#    range, while lv2:minimum, lv2:maximum and every value a host sends are
#    on the real scale: a host offering the pitch steps "-6" to "6" would
#    otherwise send 0 to 1 and land on a pitch of 0. Parameters whose range
#    is already 0 to 1 are right as written.

file(WRITE "${BUNDLE}/license.ttl"
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n\n<${URI}>\n\tdoap:license <${LICENSE}> .\n")

file(READ "${BUNDLE}/manifest.ttl" manifest)
if(NOT manifest MATCHES "license\\.ttl")
    file(APPEND "${BUNDLE}/manifest.ttl"
        "\n<${URI}>\n\trdfs:seeAlso <license.ttl> .\n")
endif()

file(READ "${BUNDLE}/dsp.ttl" dsp)
# CMake lists split on ";", which Turtle is full of: park them first.
string(REPLACE ";" "<SEMICOLON>" dsp "${dsp}")
string(REPLACE "\n\n" ";" blocks "${dsp}")

set(finished "")
foreach(block IN LISTS blocks)
    if(block MATCHES "a lv2:Parameter" AND block MATCHES "lv2:scalePoint"
       AND block MATCHES "lv2:minimum (-?[0-9]+) " AND NOT CMAKE_MATCH_1 STREQUAL "")
        set(minimum "${CMAKE_MATCH_1}")
        string(REGEX MATCH "lv2:maximum (-?[0-9]+)[ \t\n]" found "${block}")
        set(maximum "${CMAKE_MATCH_1}")
        string(REGEX MATCHALL "rdf:value [^ ]+ " values "${block}")
        list(LENGTH values count)

        if(NOT maximum STREQUAL "" AND count GREATER 1 AND NOT (minimum EQUAL 0 AND maximum EQUAL 1))
            math(EXPR span "${maximum} - ${minimum}")
            math(EXPR last "${count} - 1")
            math(EXPR remainder "${span} % ${last}")
            # Whole steps only (the pitch's semitones); anything else stays as
            # written. Values are set by their place, so a second run writes the same.
            if(remainder EQUAL 0)
                math(EXPR step "${span} / ${last}")
                set(rest "${block}")
                set(rewritten "")
                foreach(i RANGE ${last})
                    string(FIND "${rest}" "rdf:value " at)
                    string(SUBSTRING "${rest}" 0 ${at} head)
                    string(SUBSTRING "${rest}" ${at} -1 rest)
                    string(REGEX REPLACE "^rdf:value [^ ]+ " "" rest "${rest}")
                    math(EXPR value "${minimum} + ${i} * ${step}")
                    string(APPEND rewritten "${head}rdf:value ${value} ")
                endforeach()
                set(block "${rewritten}${rest}")
            endif()
        endif()
    endif()
    list(APPEND finished "${block}")
endforeach()

string(REPLACE ";" "\n\n" dsp "${finished}")
string(REPLACE "<SEMICOLON>" ";" dsp "${dsp}")
file(WRITE "${BUNDLE}/dsp.ttl.new" "${dsp}")
file(RENAME "${BUNDLE}/dsp.ttl.new" "${BUNDLE}/dsp.ttl")
