# The program folder's settings file, made from the shipped one.
#
#   kt_program_settings(<shipped file> <settings file> <database file name>)
#
# copies <shipped file> to <settings file> when that is missing, its
# DB_PATH naming <database file name>; a file that is there is kept, so
# that what the program writes into it survives a rebuild.

function(kt_program_settings shipped settings dbFile)
    set(KT_DB_FILE ${dbFile})
    if(NOT EXISTS ${settings})
        configure_file(${shipped} ${settings} @ONLY)
    endif()
endfunction()
