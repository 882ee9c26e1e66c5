#!/usr/bin/env bash
# Builds and runs every test (Release), then once more under AddressSanitizer and
# UndefinedBehaviorSanitizer (Debug); the demo builds RelWithDebInfo, so each build type is built;
# then the Windows build and its tests under Wine, and the same build signed with a throw-away
# code signing certificate.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc)
cmake --preset release
cmake --build --preset release -j "$jobs"
ctest --preset release -j "$jobs"

cmake --preset sanitize
cmake --build --preset sanitize -j "$jobs"
ctest --preset sanitize -j "$jobs"

# The Windows build: cross-built with mingw-w64 against the cached Windows libraries, its tests
# run under Wine in a throw-away prefix inside build-windows; the Linux build's
# kestrio-wine-host serves the update host to the suites that need one.
KESTRIO_MINGW_PREFIXES=$(scripts/windows-deps.sh)
export KESTRIO_MINGW_PREFIXES
cmake --preset windows
cmake --build --preset windows -j "$jobs"
ctest --preset windows -j "$jobs"

# The Windows build once more, Authenticode-signed with a throw-away certificate: osslsigncode
# verifies the installer and its embedded updater, and the suites that run the signed executables
# themselves pass (the others link the same code unsigned and ran above).
KESTRIO_JOBS=$jobs KESTRIO_SIGNED_SUITES="wine_prefix|ResourcesTest|AutoUpdateRunTest|PlacementTest|SystemProxyTest|WindowActivationTest|UpdaterSwapTest" \
  scripts/authenticode-check.sh
