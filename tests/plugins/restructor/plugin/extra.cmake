# The plug-in as built, the program block that runs it at start, and the
# built program for the start of a real copy.
target_link_libraries(${test_target} PRIVATE kt_app)
add_dependencies(${test_target} Restructor KtOffline)
target_compile_definitions(${test_target} PRIVATE
    KT_RESTRUCTOR_FILE="$<TARGET_FILE:Restructor>"
    KT_PROGRAM_FILE="$<TARGET_FILE:KtOffline>")
