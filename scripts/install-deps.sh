#!/bin/sh
# Installs the Debian 12 packages the engine, its tests and its benchmarks build against.
set -e
pkgs="build-essential cmake ninja-build pkg-config git python3 zip
libssl-dev zlib1g-dev libglew-dev libopenal-dev libphysfs-dev libvorbis-dev libogg-dev
libluajit-5.1-dev lua-bit32-dev libboost-system-dev libboost-filesystem-dev libboost-thread-dev
libtinyxml-dev libx11-dev libgl-dev libgtest-dev libgmock-dev libbenchmark-dev
clang-14 libclang-rt-14-dev xvfb xauth mesa-utils libgl1-mesa-dri openssl
imagemagick apngasm apngdis pngcheck libpng-dev"
missing=""
for p in $pkgs; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
$SUDO apt-get update -q
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
