# The upload window's tests talk to the site stand-in on 127.0.0.1.
target_link_libraries(${test_target} PRIVATE kt_fakesite)
