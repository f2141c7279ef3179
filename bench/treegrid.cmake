# The tree grid benchmark makes its database from the build's starter database.
# The change-history viewer's window (kt_history) for the timing of opening it.
target_link_libraries(${bench_target} PRIVATE kt_treegrid kt_history PkgConfig::SQLITE3)
target_compile_definitions(${bench_target} PRIVATE KT_STARTER_DB="${KT_STARTER_DB}")
add_dependencies(${bench_target} program_data)
