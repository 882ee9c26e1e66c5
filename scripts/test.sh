#!/usr/bin/env bash
# Builds and runs every test (Release), then once more under AddressSanitizer and
# UndefinedBehaviorSanitizer (Debug); the demo builds RelWithDebInfo, so each build type is built.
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
