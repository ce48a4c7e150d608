#!/bin/sh
# Runs one script suite: copies it as init.lua into a fresh work directory and
# runs the client there with the shared checks (testing.lua) beside it; the suite exits 0
# when every check holds.
set -e
client=$1
script=$2
dir=$(mktemp -d)
home=$(mktemp -d)
trap 'rm -rf "$dir" "$home"' EXIT
cp "$script" "$dir/init.lua"
cp "$(dirname "$0")/support/testing.lua" "$dir/testing.lua"
helpers="$(dirname "$script")/lua"
[ -d "$helpers" ] && cp -r "$helpers"/. "$dir/"
cd "$dir"
# The suite's user directory (settings, the crypt key) is its own, never the real home.
export HOME="$home"
# The client alone gets the preload that keeps the GL driver loaded for the leak report (tests/CMakeLists.txt).
LD_PRELOAD="${QV_CLIENT_PRELOAD:-}" "$client"
