# The HTTP helpers' tests run a small server and a forwarding proxy on
# 127.0.0.1 with cpp-httplib.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
target_link_libraries(${test_target} PRIVATE PkgConfig::HTTPLIB Threads::Threads)
# The limits are tried against the site stand-in's misbehaviours.
target_link_libraries(${test_target} PRIVATE kt_fakesite)
