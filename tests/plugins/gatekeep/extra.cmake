# The windows and statements as a library, the plug-in as built (run by the
# real host), and the program's login and rights check.
target_link_libraries(${test_target} PRIVATE kt_gatekeep)
add_dependencies(${test_target} Gatekeep)
target_compile_definitions(${test_target} PRIVATE KT_GATEKEEP_FILE="$<TARGET_FILE:Gatekeep>")
# The program block, for the menu item that opens the plug-in.
target_link_libraries(${test_target} PRIVATE kt_app)
