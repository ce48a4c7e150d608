#!/bin/sh
# The one configuration of build/release (or $1), shared by the run command and the test command, so
# that running one after the other builds nothing twice: the client and qvbench, without the tests.
set -e
cd "$(dirname "$0")/.."
cmake -S . -B "${1:-build/release}" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_TESTS=OFF -DQV_BENCH=ON >/dev/null
