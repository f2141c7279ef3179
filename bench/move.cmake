# The move benchmark makes its database from the build's demo database.
target_link_libraries(${bench_target} PRIVATE PkgConfig::SQLITE3)
target_compile_definitions(${bench_target} PRIVATE KT_DEMO_DB="${KT_DEMO_PRISTINE_DB}")
add_dependencies(${bench_target} program_data)
