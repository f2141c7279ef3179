# The program folder's settings file (data/ProgramSettings.cmake) in a
# scratch project of its own, configured once: the first build makes it
# from the shipped file, a later build after it was deleted makes it again,
# and a file that is there (what the program wrote into it) is kept as it
# is. Run as a script:
#
#   cmake -DKT_SOURCE_DIR=<project> -DKT_WORK_DIR=<scratch folder> -DKT_GENERATOR=<generator>
#         [-DKT_MAKE_PROGRAM=<its build tool>] -P ProgramSettingsTest.cmake
cmake_minimum_required(VERSION 3.25)

set(project ${KT_WORK_DIR}/project)
set(tree ${KT_WORK_DIR}/build)
set(settings ${KT_WORK_DIR}/program/KtOffline.ini)
file(REMOVE_RECURSE ${KT_WORK_DIR})
file(WRITE ${project}/CMakeLists.txt
     "cmake_minimum_required(VERSION 3.25)\n"
     "project(program_settings_check NONE)\n"
     "include(\"${KT_SOURCE_DIR}/data/ProgramSettings.cmake\")\n"
     "kt_program_settings(\"${KT_SOURCE_DIR}/data/KtOffline.ini\" \"${settings}\" demo.kdb)\n")

file(READ ${KT_SOURCE_DIR}/data/KtOffline.ini shipped)
string(REPLACE "@KT_DB_FILE@" "demo.kdb" shipped "${shipped}")
if(NOT shipped MATCHES "DB_PATH=demo.kdb")
    message(FATAL_ERROR "the shipped settings name no database to check for:\n${shipped}")
endif()

set(failures 0)
# Builds the scratch project and compares the settings file with expected.
function(build_and_expect what expected)
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${tree} RESULT_VARIABLE result OUTPUT_VARIABLE output
                    ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${what}: the build failed\n${output}")
    endif()
    set(got "<no file>")
    if(EXISTS ${settings})
        file(READ ${settings} got)
    endif()
    if(NOT got STREQUAL expected)
        message(SEND_ERROR "${what}: the settings file holds\n${got}\ninstead of\n${expected}")
        math(EXPR failures "${failures} + 1")
        set(failures ${failures} PARENT_SCOPE)
    endif()
endfunction()

set(configure ${CMAKE_COMMAND} -S ${project} -B ${tree} -G ${KT_GENERATOR})
if(KT_MAKE_PROGRAM)
    list(APPEND configure -DCMAKE_MAKE_PROGRAM=${KT_MAKE_PROGRAM})
endif()
execute_process(COMMAND ${configure} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the scratch project does not configure\n${output}")
endif()
build_and_expect("the first build" "${shipped}")

file(REMOVE ${settings})
build_and_expect("a build after the file was deleted" "${shipped}")

# What a run leaves when it finds no settings: the gateway's address alone.
set(written "[COMMON]\nDISPATHER_PATH=http://127.0.0.1:8080/kpoffline/base.php4\n")
file(WRITE ${settings} "${written}")
build_and_expect("a build over an existing file" "${written}")

file(REMOVE_RECURSE ${KT_WORK_DIR})
if(failures GREATER 0)
    message(FATAL_ERROR "${failures} settings file case(s) failed")
endif()
