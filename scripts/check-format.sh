#!/bin/sh
# Fails when a tracked C++ file differs from what .clang-format makes of it.
set -e
cd "$(dirname "$0")/.."
bad=$(git ls-files '*.cpp' '*.h' | while read -r f; do
  [ -f "$f" ] && ! clang-format --dry-run -Werror "$f" >/dev/null 2>&1 && echo "$f"
done)
if [ -n "$bad" ]; then
  echo "Unformatted files (run clang-format -i on them):"
  echo "$bad"
  exit 1
fi
