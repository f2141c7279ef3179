# The program block itself, and the built program for the tests that start
# real copies of it.
target_link_libraries(${test_target} PRIVATE kt_app)
add_dependencies(${test_target} KtOffline)
target_compile_definitions(${test_target} PRIVATE KT_PROGRAM_FILE="$<TARGET_FILE:KtOffline>")
# A copy of a real plug-in for the start with a damaged one.
add_dependencies(${test_target} Restructor)
target_compile_definitions(${test_target} PRIVATE KT_RESTRUCTOR_FILE="$<TARGET_FILE:Restructor>")
# The User management plug-in as built, for the desktop tests of its window.
if(TARGET Gatekeep)
    add_dependencies(${test_target} Gatekeep)
    target_compile_definitions(${test_target} PRIVATE KT_GATEKEEP_FILE="$<TARGET_FILE:Gatekeep>")
endif()
