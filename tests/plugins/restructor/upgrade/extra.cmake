target_link_libraries(${test_target} PRIVATE kt_restructure)
