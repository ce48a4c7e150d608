#!/bin/sh
# Builds the threaded parts' tests with ThreadSanitizer and runs them: the dispatchers, the logger, the time source
# and the sound manager, whose streamed files open on the worker.
# Usage: scripts/run-tsan-tests.sh [build directory]   (default build/tsan)
set -e
cd "$(dirname "$0")/.."
build=${1:-build/tsan}
targets="core_eventdispatcher_test core_asyncdispatcher_test core_logger_test stdext_time_test sound_soundmanager_test"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_TSAN=ON -DQV_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target $targets
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
for t in $targets; do
  "$build/tests/$t" --gtest_brief=1
done
