# The road of one car ad runs through the whole program block.
target_link_libraries(${test_target} PRIVATE kt_app)
