# The window and layout as a library, the plug-in as built (run by the real
# host), and the program block for the menu item that opens it.
target_link_libraries(${test_target} PRIVATE kt_history kt_app)
add_dependencies(${test_target} History)
target_compile_definitions(${test_target} PRIVATE KT_HISTORY_FILE="$<TARGET_FILE:History>")
