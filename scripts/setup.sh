#!/bin/sh
# Installs every Debian package the build, the program and the tests need
# (the desktop tests run the program under Xvfb with the openbox or the icewm
# window manager and ask it through xprop, xdotool and wmctrl).
# Idempotent and quick when everything is already present.
set -e
PKGS="build-essential cmake ninja-build pkg-config qt6-base-dev libgl-dev libxcb1-dev libsqlite3-dev sqlite3 \
libjpeg62-turbo-dev libcurl4-openssl-dev libgtest-dev libgmock-dev libbenchmark-dev \
libcpp-httplib-dev libssl-dev xvfb xauth fonts-dejavu-core openbox icewm xdotool wmctrl x11-utils"
missing=""
for p in $PKGS; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
    echo "Installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends $missing >/dev/null
fi
