#!/bin/sh
# Fails when a tracked C++ file differs from what .clang-format makes of it.
cd "$(dirname "$0")/.." || exit 1
# One clang-format per file, on every core; each prints the name of a file it would change.
bad=$(git ls-files -z '*.cpp' '*.h' | xargs -0 -r -P "$(nproc)" -n 1 sh -c \
  '[ ! -f "$1" ] || clang-format --dry-run -Werror "$1" >/dev/null 2>&1 || echo "$1"' check)
if [ -n "$bad" ]; then
  echo "Unformatted files (run clang-format -i on them):"
  echo "$bad" | sort | sed 's/^/  /'
  exit 1
fi
