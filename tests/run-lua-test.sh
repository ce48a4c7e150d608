#!/bin/sh
# Runs one script suite: copies it as init.lua into a fresh work directory and
# runs the client there, on an X server of its own, with the shared checks (testing.lua) beside it;
# the suite exits 0 when every check holds.
set -e
client=$1
script=$2
dir=$(mktemp -d)
home=$(mktemp -d)
xvfb=""
trap '[ -z "$xvfb" ] || kill "$xvfb"; rm -rf "$dir" "$home"' EXIT
cp "$script" "$dir/init.lua"
cp "$(dirname "$0")/support/testing.lua" "$dir/testing.lua"
helpers="$(dirname "$script")/lua"
[ -d "$helpers" ] && cp -r "$helpers"/. "$dir/"

# A display per suite, so that suites running side by side never share focus, clipboard or cursor.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$home/.display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 200); do
  [ -s "$home/.display" ] && break
  sleep 0.05
done
export DISPLAY=":$(cat "$home/.display")"

cd "$dir"
# The suite's user directory (settings, the crypt key) is its own, never the real home.
export HOME="$home"
"$client"
