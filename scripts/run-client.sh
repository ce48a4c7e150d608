#!/bin/sh
# Builds the client (RelWithDebInfo) and runs it on the sample work directory.
set -e
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
build=${QV_BUILD:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"
if [ -x "$build/src/qvclient" ]; then
  cd workdir
  exec "../$build/src/qvclient" "$@"
fi
echo "qvclient is not built yet; the engine library and qvbench were built."
