# The upload benchmark posts to the site stand-in on loopback, from a copy
# of the program's demo database.
target_link_libraries(${bench_target} PRIVATE kt_exchange kt_fakesite PkgConfig::SQLITE3 CURL::libcurl)
target_compile_definitions(${bench_target} PRIVATE KT_DEMO_DB="${KT_DEMO_PRISTINE_DB}")
add_dependencies(${bench_target} program_data)
