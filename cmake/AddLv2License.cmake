# Run after the framework's generator has written the LV2 bundle's Turtle:
# adds license.ttl, which gives the plug-in its doap:license, and names it in
# manifest.ttl so that hosts read it with the rest. Running it again changes
# nothing. -DBUNDLE=<folder> -DURI=<plug-in URI> -DLICENSE=<licence URI>
file(WRITE "${BUNDLE}/license.ttl"
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n\n<${URI}>\n\tdoap:license <${LICENSE}> .\n")

file(READ "${BUNDLE}/manifest.ttl" manifest)
if(NOT manifest MATCHES "license\\.ttl")
    file(APPEND "${BUNDLE}/manifest.ttl"
        "\n<${URI}>\n\trdfs:seeAlso <license.ttl> .\n")
endif()
