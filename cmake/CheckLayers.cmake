# Checks every quoted #include of the source tree against the layer table
# (cmake/Layers.cmake) and fails with one line per include that runs against
# it. Run as a script:
#
#   cmake -DKT_ROOT=<source tree> [-DKT_BINARY_DIR=<build tree>] -P cmake/CheckLayers.cmake
#
# A build tree inside the source tree (KT_BINARY_DIR, or any folder named
# build*) and hidden folders are not looked at.
#
# Includes are written from the tree's root ("core/db/Database.h"); a name
# without a folder is one beside the including file.
cmake_minimum_required(VERSION 3.25)

if(NOT KT_ROOT)
    message(FATAL_ERROR "CheckLayers: KT_ROOT is not set")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/Layers.cmake)

kt_read_layers()

file(GLOB_RECURSE sources RELATIVE ${KT_ROOT} ${KT_ROOT}/*.h ${KT_ROOT}/*.cpp ${KT_ROOT}/*.c)
list(FILTER sources EXCLUDE REGEX "^(build[^/]*|\\.[^/]*)/")
if(KT_BINARY_DIR)
    file(RELATIVE_PATH binary_rel ${KT_ROOT} ${KT_BINARY_DIR})
    if(NOT binary_rel MATCHES "^\\.\\." AND NOT binary_rel STREQUAL "")
        set(kept)
        foreach(source IN LISTS sources)
            string(FIND "${source}" "${binary_rel}/" at)
            if(NOT at EQUAL 0)
                list(APPEND kept "${source}")
            endif()
        endforeach()
        set(sources ${kept})
    endif()
endif()
list(SORT sources)

set(errors)
foreach(source IN LISTS sources)
    kt_layer_entry("${source}" entry allowed)
    if(entry STREQUAL "")
        list(APPEND errors "${source}: its folder has no place in the layer table (cmake/Layers.cmake)")
        continue()
    endif()
    if("*" IN_LIST allowed)
        continue()
    endif()
    file(STRINGS ${KT_ROOT}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
        string(REGEX MATCH "\"([^\"]+)\"" _ "${line}")
        set(included "${CMAKE_MATCH_1}")
        if(NOT included MATCHES "/")
            continue()
        endif()
        kt_layer_allows("${included}" "${allowed}" ok)
        if(NOT ok)
            string(REPLACE ";" " " shown "${allowed}")
            list(APPEND errors "${source}: includes \"${included}\", but a file of ${entry}/ may include only: ${shown}")
        endif()
    endforeach()
endforeach()

if(errors)
    list(LENGTH errors count)
    string(REPLACE ";" "\n  " text "${errors}")
    message(FATAL_ERROR "Includes against the layers (${count}):\n  ${text}")
endif()
