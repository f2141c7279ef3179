# The upgrade benchmark starts from the build's first-shipped database.
target_link_libraries(${bench_target} PRIVATE kt_restructure PkgConfig::SQLITE3)
target_compile_definitions(${bench_target} PRIVATE KT_FIRST_SHIPPED_DB="${KT_FIRST_SHIPPED_DB}")
add_dependencies(${bench_target} program_data)
