# The choice lists benchmark runs the whole program (its editors and its
# lists) on copies of the build's demo database.
target_link_libraries(${bench_target} PRIVATE kt_app PkgConfig::SQLITE3)
target_compile_definitions(${bench_target} PRIVATE
    KT_DEMO_DB="${KT_DEMO_PRISTINE_DB}" KT_PROGRAM_DIR="${KT_PROGRAM_DIR}")
add_dependencies(${bench_target} program_data)
