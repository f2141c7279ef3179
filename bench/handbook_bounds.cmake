# The directories update benchmark runs the exchange's path on a copy of the
# build's starter database.
target_link_libraries(${bench_target} PRIVATE kt_exchange PkgConfig::SQLITE3)
target_compile_definitions(${bench_target} PRIVATE KT_STARTER_DB="${KT_STARTER_DB}")
add_dependencies(${bench_target} program_data)
