#!/usr/bin/env bash
# check-path-boundary.sh BUILD_FOLDER SOURCE_FOLDER [CLANG_QUERY]
# Fails when a file of src/ above the backends turns narrow text into a path, or a path into
# narrow text, other than through integration/Utf8Path.h (the matchers: path-boundary.query).
# Runs clang-query over the sources the build compiles, as its compile_commands.json names them.
set -euo pipefail
build=$1
source=$(cd "$2" && pwd)
query=$(dirname "$0")/path-boundary.query
clang_query=${3:-$(command -v clang-query-14 || command -v clang-query)}

mapfile -t files < <(grep -o '"file": *"[^"]*"' "$build/compile_commands.json" | sed 's/.*"\([^"]*\)"$/\1/' |
  grep "^$source/src/" | grep -Ev "^$source/src/integration/(posix|win32)/" | sort -u)
[ ${#files[@]} -gt 0 ] || { echo "no sources of $source/src in $build/compile_commands.json"; exit 1; }

found=$(printf '%s\0' "${files[@]}" | xargs -0 -n 8 -P 2 "$clang_query" -p "$build" \
  --extra-arg=-Wno-unknown-warning-option -f "$query" 2>&1 | grep -A2 'binds here' || true)
if [ -n "$found" ]; then
  echo "Narrow text and paths meet outside integration/Utf8Path.h (use PathFromUtf8 / PathToUtf8):"
  echo "$found"
  exit 1
fi
echo "${#files[@]} sources checked: every path conversion goes through integration/Utf8Path.h"
