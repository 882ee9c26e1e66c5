#!/usr/bin/env bash
# Builds the installer, starts the local demo update host and runs the installer against it
# in a throw-away home folder (./demo-home).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target kestrio_installer

demo_home="$PWD/demo-home"
mkdir -p "$demo_home"
export HOME="$demo_home" XDG_CONFIG_HOME="$demo_home/.config" XDG_RUNTIME_DIR="$demo_home/run"
mkdir -p "$XDG_RUNTIME_DIR"
build/src/KestrioLibraryInstaller.exe "$@"
