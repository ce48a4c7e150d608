#!/bin/sh
# Installs the Debian 12 packages that the engine, its tests, its benchmarks' baselines and CI need.
set -e
# Build, the format check and the fuzz build (clang); the engine's libraries; the benchmarks' baselines.
pkgs="build-essential cmake ninja-build pkg-config git python3 zip clang-format clang-14 libclang-rt-14-dev
libssl-dev zlib1g-dev libglew-dev libopenal-dev libphysfs-dev libvorbis-dev libogg-dev
libluajit-5.1-dev lua-bit32-dev libboost-system-dev libboost-filesystem-dev libboost-thread-dev
libtinyxml-dev libx11-dev libxtst-dev libxcursor-dev libxfixes-dev libxrandr-dev libgl-dev libpng-dev
libgtest-dev libgmock-dev libbenchmark-dev libspng-dev libstb-dev"
# The tests' X server, window manager and X tools, and the independent readers and writers they check against.
pkgs="$pkgs xvfb xauth openbox x11-utils x11-xkb-utils xclip xdotool mesa-utils libgl1-mesa-dri
openssl imagemagick apngasm apngdis pngcheck vorbis-tools sox"
missing=""
for p in $pkgs; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
$SUDO apt-get update -q
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
