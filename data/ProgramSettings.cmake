# The program folder's settings file, made from the shipped one.
#
#   kt_program_settings(<shipped file> <settings file> <database file name>)
#
# adds the target program_settings, which runs at every build and copies
# <shipped file> to <settings file> when that is missing, its DB_PATH
# naming <database file name>. So a build makes a deleted settings file
# again without configuring anew, and a file that is there is never
# overwritten: what the program writes into it survives a rebuild.
#
# The target runs this file as a script, which does the copy:
#
#   cmake -DKT_SHIPPED=<shipped file> -DKT_SETTINGS=<settings file> -DKT_DB_FILE=<name> -P ProgramSettings.cmake

if(CMAKE_SCRIPT_MODE_FILE)
    if(NOT EXISTS "${KT_SETTINGS}")
        configure_file("${KT_SHIPPED}" "${KT_SETTINGS}" @ONLY)
    endif()
    return()
endif()

function(kt_program_settings shipped settings dbFile)
    # No BYPRODUCTS: a clean of the build tree would delete the user's file.
    add_custom_target(program_settings ALL
        COMMAND ${CMAKE_COMMAND} -DKT_SHIPPED=${shipped} -DKT_SETTINGS=${settings} -DKT_DB_FILE=${dbFile}
                -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
        COMMENT "Making the settings file where it is missing"
        VERBATIM)
endfunction()
