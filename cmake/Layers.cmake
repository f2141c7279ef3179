# The program's layers: which folders the code of each folder may include.
# Lowest first; a library includes only the layers below it and itself, so
# dependencies run one way:
#
#   platform <- core <- sections <- store <- (editors, exchange, mainwin) <- app
#
# editors, exchange and mainwin stand side by side and never include each
# other: the program (app) puts them together through the main window's hooks.
# The tree grid (treegrid) sits above the section definitions and is linked
# by the program and the plug-ins. A plug-in includes the plug-in interface
# and the libraries it needs, never the program's windows.
#
# Each entry is "folder: allowed folders". A file belongs to the entry of the
# longest folder that holds it; every folder may include itself. "*" allows
# everything. A source file in no entry's folder is an error too: a new
# folder takes its place here first. cmake/CheckLayers.cmake checks every
# include against the table at every build; kt_check_link_layers (KtHelpers)
# checks the libraries' links against it when the build is configured.
set(KT_LAYERS
    "plugin_api:"
    "platform:"
    "core: platform plugin_api"
    "sections: platform core"
    "store: platform core sections"
    "treegrid: platform core sections"
    "editors: platform core sections store"
    "exchange: platform core sections store"
    "mainwin: platform core sections store treegrid plugin_api"
    "app: platform core sections store treegrid editors exchange mainwin plugin_api"
    # The plug-ins and their shared plug-in-side helpers.
    "plugins/common: plugin_api platform core sections treegrid"
    "plugins/restructor/upgrade: platform core"
    "plugins/restructor/plugin: plugin_api platform core plugins/restructor/upgrade plugins/common"
    "plugins/gatekeep: plugin_api platform core plugins/common"
    "plugins/history: plugin_api platform core sections treegrid plugins/common"
    # The build's database generator.
    "data: platform core plugins/restructor/upgrade"
    # Benchmarks and fuzz targets exercise the program's paths from anywhere.
    "bench: *"
    "fuzz: *"
    # Tests: tests/<folder> may include what <folder> may, the shared test
    # support and tests/<folder>; the program's tests and a plug-in's tests
    # (which run it inside the program) may include anything.
    "tests/support: platform core"
    "tests/app: *"
    "tests/plugins: *"
    "tests/cmake:"
)

# Sets KT_LAYER_FOLDERS (the table's folders) and, for each folder F,
# KT_LAYER_ALLOWED_<F> (what it may include besides itself) in the caller.
macro(kt_read_layers)
    set(KT_LAYER_FOLDERS)
    foreach(_entry IN LISTS KT_LAYERS)
        string(REGEX MATCH "^([^:]+):(.*)$" _ "${_entry}")
        set(_folder "${CMAKE_MATCH_1}")
        string(STRIP "${CMAKE_MATCH_2}" _allowed)
        separate_arguments(_allowed UNIX_COMMAND "${_allowed}")
        list(APPEND KT_LAYER_FOLDERS "${_folder}")
        set("KT_LAYER_ALLOWED_${_folder}" ${_allowed})
    endforeach()
endmacro()

# The entry a path belongs to (after kt_read_layers): the longest table folder
# that holds it, and what that folder may include, itself too. A
# tests/<folder> path without an entry of its own takes <folder>'s entry, with
# the test support and its own test folder added. No entry gives "".
function(kt_layer_entry path out_entry out_allowed)
    set(best "")
    foreach(folder IN LISTS KT_LAYER_FOLDERS)
        string(LENGTH "${folder}" n)
        string(LENGTH "${best}" nb)
        if(path MATCHES "^${folder}/" AND n GREATER nb)
            set(best "${folder}")
        endif()
    endforeach()
    if(best STREQUAL "" AND path MATCHES "^tests/(.+)$")
        kt_layer_entry("${CMAKE_MATCH_1}" entry allowed)
        if(NOT entry STREQUAL "")
            set(${out_entry} "tests/${entry}" PARENT_SCOPE)
            set(${out_allowed} ${allowed} tests/support "tests/${entry}" PARENT_SCOPE)
            return()
        endif()
    endif()
    set(${out_entry} "${best}" PARENT_SCOPE)
    if(best STREQUAL "")
        set(${out_allowed} "" PARENT_SCOPE)
    else()
        set(${out_allowed} ${KT_LAYER_ALLOWED_${best}} "${best}" PARENT_SCOPE)
    endif()
endfunction()

# Whether a path lies in one of the allowed folders.
function(kt_layer_allows path allowed out)
    foreach(folder IN LISTS allowed)
        if(path MATCHES "^${folder}/")
            set(${out} TRUE PARENT_SCOPE)
            return()
        endif()
    endforeach()
    set(${out} FALSE PARENT_SCOPE)
endfunction()
