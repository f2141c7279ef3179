# The tree grid benchmark makes its database from the build's starter database.
target_link_libraries(${bench_target} PRIVATE kt_treegrid PkgConfig::SQLITE3)
target_compile_definitions(${bench_target} PRIVATE KT_STARTER_DB="${KT_STARTER_DB}")
add_dependencies(${bench_target} program_data)
