# The layer check (cmake/CheckLayers.cmake) on small trees of one file each:
# includes along the layers pass, includes that run back up, between the
# three sibling libraries or from a plug-in into the program's windows fail,
# and so does a file in a folder the table does not place. Last, the
# project's own tree passes. Run as a script:
#
#   cmake -DKT_SOURCE_DIR=<project> -DKT_WORK_DIR=<scratch folder> -P CheckLayersTest.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/CheckCase.cmake)

set(check ${KT_SOURCE_DIR}/cmake/CheckLayers.cmake)
# file | what it includes | 0 passes, 1 fails
set(cases
    "core/db/Db.cpp|platform/IniFile.h|0"
    "core/Section.h|sections/SqlTexts.h|1"
    "core/widgets/Box.cpp|mainwin/FormMain.h|1"
    "sections/Sql.cpp|core/db/Database.h|0"
    "sections/Sql.cpp|store/AdStore.h|1"
    "store/AdStore.cpp|sections/SqlTexts.h|0"
    "store/AdStore.cpp|editors/frame/AdEditor.h|1"
    "mainwin/lists/List.cpp|store/FilterRow.h|0"
    "mainwin/commands/Cmd.cpp|editors/frame/EditorRegistry.h|1"
    "editors/forms/Form.cpp|mainwin/FormMain.h|1"
    "exchange/Upload.cpp|mainwin/FormMain.h|1"
    "app/Wiring.cpp|editors/frame/EditorRegistry.h|0"
    "plugins/history/View.cpp|treegrid/Grid.h|0"
    "plugins/history/View.cpp|mainwin/FormMain.h|1"
    "plugins/gatekeep/Users.cpp|store/AdStore.h|1"
    "plugins/restructor/upgrade/Changer.cpp|plugin_api/kt_plugin.h|1"
    "tests/core/login/LoginTest.cpp|core/login/Login.h|0"
    "tests/core/login/LoginTest.cpp|tests/support/TestSupport.h|0"
    "tests/core/login/LoginTest.cpp|mainwin/FormMain.h|1"
    "tests/mainwin/lists/ListTest.cpp|tests/mainwin/MainWindowFixture.h|0"
    "tests/app/RoadTest.cpp|editors/forms/FrmAuto.h|0"
    "core/db/Db.cpp|Local.h|0"
    "unplaced/Thing.cpp|core/db/Database.h|1"
)

set(failures 0)
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" fields "${case}")
    list(GET fields 0 file)
    list(GET fields 1 included)
    list(GET fields 2 expected)
    set(tree ${KT_WORK_DIR}/tree)
    file(REMOVE_RECURSE ${tree})
    file(WRITE ${tree}/${file} "#include \"${included}\"\n")
    kt_check_case(${tree} ${check} "${file} including \"${included}\"" ${expected} "${file}")
endforeach()
file(REMOVE_RECURSE ${KT_WORK_DIR}/tree)

execute_process(COMMAND ${CMAKE_COMMAND} -DKT_ROOT=${KT_SOURCE_DIR} -P ${check}
                RESULT_VARIABLE result ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(SEND_ERROR "the project's tree fails the layer check:\n${output}")
    math(EXPR failures "${failures} + 1")
endif()

if(failures GREATER 0)
    message(FATAL_ERROR "${failures} layer check case(s) failed")
endif()
