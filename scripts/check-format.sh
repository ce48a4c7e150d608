#!/bin/sh
# Fails when a tracked C++ file differs from what .clang-format makes of it.
cd "$(dirname "$0")/.." || exit 1
bad=""
for f in $(git ls-files '*.cpp' '*.h'); do
  if [ -f "$f" ] && ! clang-format --dry-run -Werror "$f" >/dev/null 2>&1; then
    bad="$bad $f"
  fi
done
if [ -n "$bad" ]; then
  echo "Unformatted files (run clang-format -i on them):"
  for f in $bad; do echo "  $f"; done
  exit 1
fi
