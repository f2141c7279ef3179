# The lists benchmark makes its databases from the build's demo database
# and runs the main window offscreen from a copy of the program folder.
target_link_libraries(${bench_target} PRIVATE PkgConfig::SQLITE3)
target_compile_definitions(${bench_target} PRIVATE
    KT_DEMO_DB="${KT_DEMO_PRISTINE_DB}" KT_PROGRAM_DIR="${KT_PROGRAM_DIR}")
add_dependencies(${bench_target} program_data)
