# The test plug-in in its forms, and the shipped plug-in for the check of
# the exports.
if(NOT TARGET testplug_v1)
    add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/testplugin ${CMAKE_BINARY_DIR}/tests/core/plugins/testplugin)
endif()
add_dependencies(${test_target} testplug_v1 testplug_v2 testplug_menu testplug_struct testplug_history
                 testplug_noinfo Restructor)
target_compile_definitions(${test_target} PRIVATE
    KT_TEST_PLUGIN_DIR="${CMAKE_BINARY_DIR}/tests/core/plugins/testplugin"
    KT_RESTRUCTOR_FILE="$<TARGET_FILE:Restructor>")
