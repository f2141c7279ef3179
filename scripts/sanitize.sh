#!/bin/sh
# The test suite built with AddressSanitizer and UndefinedBehaviorSanitizer
# in build-asan/ and run there. Any undefined behaviour ends the test that
# shows it (-fno-sanitize-recover), as does any memory error. Leak checking
# is off: Qt, fontconfig and libcurl keep process-lifetime allocations that
# LeakSanitizer reports at every exit, which would bury a real report.
# Lean on purpose: tests and fuzz targets only, no benchmarks, -O1.
set -e
cd "$(dirname "$0")/.."
SAN="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
if [ ! -f build-asan/build.ninja ]; then
    cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
        -DCMAKE_C_FLAGS="$SAN" -DCMAKE_CXX_FLAGS="$SAN" \
        -DCMAKE_EXE_LINKER_FLAGS="$SAN" -DCMAKE_SHARED_LINKER_FLAGS="$SAN" \
        -DKT_BUILD_BENCH=OFF -DKT_FUZZ_RUNS=500
fi
cmake --build build-asan --parallel "$(nproc)"
cd build-asan
ASAN_OPTIONS="detect_leaks=0:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=0" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" --timeout 900
