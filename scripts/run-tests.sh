#!/bin/sh
# The test command, and all of CI, each step failing the whole: the format and layer checks, the sanitizer
# build with every test under a virtual X server, the benchmark build, the ThreadSanitizer tests, and
# every fuzz target for a while on its seed corpus. Arguments go to ctest (for instance -R Logger).
set -e
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

echo "== format and layers"
./scripts/check-format.sh
python3 scripts/check-layers.py

echo "== sanitizer build and tests"
build=${QV_TEST_BUILD:-build/test}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON -DQV_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"
(
  export ALSOFT_DRIVERS=null
  export LIBGL_ALWAYS_SOFTWARE=1
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1"
  export LSAN_OPTIONS="suppressions=$(pwd)/tests/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  cd "$build"
  xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j "$(nproc)" "$@"
)

# The fuzz runs hold two cores for a fixed time, so they go on beside the next two steps, in a
# process group of their own that any way out of this script stops.
echo "== fuzz targets (clang): built, then run beside the next steps"
mkdir -p build
./scripts/run-fuzz.sh 0 >build/fuzz-build.log 2>&1 || { cat build/fuzz-build.log; exit 1; }
setsid ./scripts/run-fuzz.sh 30 >build/fuzz-run.log 2>&1 &
fuzz=$!
trap 'kill -TERM -$fuzz 2>/dev/null || true' EXIT
trap 'exit 130' INT TERM

echo "== qvbench (RelWithDebInfo, built only)"
./scripts/configure-release.sh build/release
cmake --build build/release -j "$(nproc)" --target qvbench

echo "== ThreadSanitizer tests"
./scripts/run-tsan-tests.sh

echo "== fuzz runs (30 s each)"
status=0
wait $fuzz || status=$?
trap - EXIT INT TERM
if [ $status -ne 0 ]; then
  cat build/fuzz-run.log
  exit $status
fi
grep '^fuzz_' build/fuzz-run.log
echo "== all green"
