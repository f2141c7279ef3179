# The picture tool's steps, and the tool itself for the tests that start it.
target_link_libraries(${test_target} PRIVATE kt_screenshot_tour)
add_dependencies(${test_target} KtScreenshots)
target_compile_definitions(${test_target} PRIVATE KT_SCREENSHOTS_FILE="$<TARGET_FILE:KtScreenshots>")
# The History plug-in as built, for the tour of its viewer in the running program.
if(TARGET History)
    add_dependencies(${test_target} History)
    target_compile_definitions(${test_target} PRIVATE KT_HISTORY_FILE="$<TARGET_FILE:History>")
endif()
