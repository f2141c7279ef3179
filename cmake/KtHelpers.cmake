# kt_library(<name> <folder-relative sources glob root> DEPS <targets...>)
# Builds one static library from every .cpp/.h of the calling folder
# (sub-folders included), so that adding a file needs no edit here.
function(kt_library name)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
         ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
    list(FILTER srcs INCLUDE REGEX "\\.(cpp|h|qrc)$")
    # A sub-folder with a CMakeLists.txt of its own is another library.
    file(GLOB_RECURSE sublists CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
    foreach(sub ${sublists})
        get_filename_component(subdir ${sub} DIRECTORY)
        list(FILTER srcs EXCLUDE REGEX "^${subdir}/")
    endforeach()
    set(cpps ${srcs})
    list(FILTER cpps INCLUDE REGEX "\\.cpp$")
    if(cpps)
        add_library(${name} STATIC ${srcs})
        target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
        target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    else()
        # Headers only, for now.
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
        target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    endif()
    add_dependencies(${name} check_layers)
    kt_layer_library(${name})
endfunction()

# kt_layer_library(<target>): files a library of the calling folder for the
# check of the links against the layers (kt_check_link_layers).
function(kt_layer_library name)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    set_property(GLOBAL APPEND PROPERTY KT_LAYER_LIBRARIES ${name})
    set_property(TARGET ${name} PROPERTY KT_LAYER_FOLDER ${folder})
endfunction()

# kt_check_link_layers(): once every library is defined, stops the
# configuration when a library links one of the program's libraries that its
# folder may not include (cmake/Layers.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/Layers.cmake)
function(kt_check_link_layers)
    kt_read_layers()
    get_property(libraries GLOBAL PROPERTY KT_LAYER_LIBRARIES)
    set(errors)
    foreach(lib IN LISTS libraries)
        get_target_property(folder ${lib} KT_LAYER_FOLDER)
        kt_layer_entry("${folder}/" entry allowed)
        get_target_property(type ${lib} TYPE)
        if(type STREQUAL "INTERFACE_LIBRARY")
            get_target_property(links ${lib} INTERFACE_LINK_LIBRARIES)
        else()
            get_target_property(links ${lib} LINK_LIBRARIES)
        endif()
        foreach(dep IN LISTS links)
            if(NOT dep IN_LIST libraries)
                continue()
            endif()
            get_target_property(dep_folder ${dep} KT_LAYER_FOLDER)
            kt_layer_allows("${dep_folder}/" "${allowed}" ok)
            if(NOT ok)
                list(APPEND errors "${lib} (${folder}/) links ${dep} (${dep_folder}/)")
            endif()
        endforeach()
    endforeach()
    if(errors)
        string(REPLACE ";" "\n  " text "${errors}")
        message(FATAL_ERROR "Links against the layers (cmake/Layers.cmake):\n  ${text}")
    endif()
endfunction()

# kt_plugin(<name> [DEPS <targets...>] [SOURCES <files...>] [OUTPUT_DIR <dir>]
#           [OUTPUT_NAME <file name without .ktp>]): a plug-in library
# <name>.ktp, placed in the program folder's Plug-ins/ unless OUTPUT_DIR says
# otherwise. Only the exports of the plug-in interface are visible: the
# library's own code is built hidden, the static libraries it links stay
# inside it, and the export list of kt_plugin_exports.map decides the rest.
set(KT_PLUGIN_EXPORTS_MAP ${CMAKE_CURRENT_LIST_DIR}/kt_plugin_exports.map)
function(kt_plugin name)
    cmake_parse_arguments(ARG "" "OUTPUT_DIR;OUTPUT_NAME" "DEPS;SOURCES" ${ARGN})
    if(NOT ARG_SOURCES)
        file(GLOB_RECURSE ARG_SOURCES CONFIGURE_DEPENDS
             ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    endif()
    if(NOT ARG_OUTPUT_DIR)
        set(ARG_OUTPUT_DIR ${KT_PLUGIN_DIR})
    endif()
    if(NOT ARG_OUTPUT_NAME)
        set(ARG_OUTPUT_NAME ${name})
    endif()
    add_library(${name} MODULE ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".ktp"
        OUTPUT_NAME ${ARG_OUTPUT_NAME}
        LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIR}
        C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
        LINK_DEPENDS ${KT_PLUGIN_EXPORTS_MAP})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
    target_link_options(${name} PRIVATE -Wl,--exclude-libs,ALL -Wl,--no-undefined
        -Wl,--version-script=${KT_PLUGIN_EXPORTS_MAP})
endfunction()
