#!/usr/bin/env bash
# Builds and runs every test (Release), then once more under AddressSanitizer and
# UndefinedBehaviorSanitizer (Debug); the demo builds RelWithDebInfo, so each build type is built;
# then the Windows build and its tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRIO_WARNINGS_AS_ERRORS=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKESTRIO_SANITIZE=ON -DKESTRIO_BUILD_BENCH=OFF -DKESTRIO_WARNINGS_AS_ERRORS=ON
cmake --build build-sanitize -j "$jobs"
ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

# The Windows build: cross-built with mingw-w64 against the cached Windows libraries, its tests
# run under Wine in a throw-away prefix inside build-windows; the Linux build's
# kestrio-wine-host serves the update host to the suites that need one.
windows_libraries=$(scripts/windows-deps.sh)
cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DKESTRIO_MINGW_PREFIXES="$windows_libraries" -DCMAKE_BUILD_TYPE=Release -DKESTRIO_BUILD_BENCH=OFF \
  -DKESTRIO_WARNINGS_AS_ERRORS=ON -DKESTRIO_WINE_HOST="$PWD/build/tools/kestrio-wine-host"
cmake --build build-windows -j "$jobs"
ctest --test-dir build-windows --output-on-failure -j "$jobs"
