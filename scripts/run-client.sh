#!/bin/sh
# Builds the client (RelWithDebInfo) and runs it on the sample work directory. Without a display it runs
# under a virtual X server for a few seconds, saves a screenshot of that screen and ends the client.
set -e
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
build=${QV_BUILD:-build/release}
./scripts/configure-release.sh "$build"
cmake --build "$build" -j "$(nproc)" --target qvclient
client="$(pwd)/$build/src/qvclient"
if [ -n "$DISPLAY" ]; then
  cd workdir
  exec "$client" "$@"
fi
shot="$(pwd)/build/screenshot.png"
xvfb-run -a -s "-screen 0 1280x1024x24" sh -c '
  cd workdir
  "$1" &
  pid=$!
  sleep "${QV_SHOT_DELAY:-3}"
  /usr/bin/import -window root "$2"
  kill -TERM $pid
  wait $pid
' run-client "$client" "$shot"
echo "Screenshot of the virtual screen: $shot"
