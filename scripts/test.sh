#!/bin/sh
# Installs what is missing, builds, and runs every test; then builds the
# tests again with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-asan/ and runs them there (KT_SKIP_SANITIZERS=1 skips that part).
set -e
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" --timeout 300)
if [ "${KT_SKIP_SANITIZERS:-0}" != "1" ]; then
    ./scripts/sanitize.sh
fi
