#!/bin/sh
# Installs what is missing, builds, assembles the program folder and starts
# KtOffline from it on the demo database. Without a display it starts the
# program under a virtual X server (xvfb-run) and says so.
set -e
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh
cd build/KtOffline
if [ -n "$DISPLAY" ] || [ -n "$WAYLAND_DISPLAY" ]; then
    exec ./KtOffline "$@"
fi
echo "No display found: starting KtOffline under a virtual X server (xvfb-run); nothing will be visible."
exec xvfb-run -a ./KtOffline "$@"
