# The site-exchange tests talk to the site stand-in on 127.0.0.1.
target_link_libraries(${test_target} PRIVATE kt_fakesite)
# The site stand-in as a program, for the test of its own arguments.
add_dependencies(${test_target} KtFakeSite)
target_compile_definitions(${test_target} PRIVATE KT_FAKESITE_FILE="$<TARGET_FILE:KtFakeSite>")
