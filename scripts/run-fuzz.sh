#!/bin/sh
# Builds the libFuzzer targets with clang and runs them all at once, each on its seed corpus.
# Usage: scripts/run-fuzz.sh [seconds]   (default 30; 0 only builds)   build directory: $QV_FUZZ_BUILD or build/fuzz
set -e
cd "$(dirname "$0")/.."
seconds=${1:-30}
build=${QV_FUZZ_BUILD:-build/fuzz}
cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DQV_FUZZ=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
[ "$seconds" -gt 0 ] || exit 0

# Fuzzers started in the background of a script ignore interrupts: stop them on any way out.
pids=""
trap 'kill $pids 2>/dev/null || true' EXIT
trap 'exit 130' INT TERM
names=""
for source in fuzz/*.cpp; do
  name=$(basename "$source" .cpp)
  seeds=fuzz/corpus/$name
  if [ ! -d "$seeds" ]; then
    echo "fuzz_$name has no seed corpus: $seeds"
    exit 1
  fi
  # New inputs go to the build's corpus; the committed seeds are only read.
  mkdir -p "$build/corpus/$name" "$build/artifacts"
  "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=25 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$name-" "$build/corpus/$name" "$seeds" >"$build/$name.log" 2>&1 &
  pids="$pids $!"
  names="$names $name"
done

failed=0
set -- $names
for pid in $pids; do
  name=$1
  shift
  if wait "$pid"; then
    echo "fuzz_$name: $(grep -m1 '^Done ' "$build/$name.log" || echo done)"
  else
    echo "fuzz_$name failed ($build/$name.log, inputs in $build/artifacts/):"
    tail -n 60 "$build/$name.log"
    failed=1
  fi
done
pids=""
exit $failed
