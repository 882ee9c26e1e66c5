#!/usr/bin/env bash
# Builds the installer, starts the local demo update host and runs the installer against it in
# a throw-away home folder (./demo-home).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

cmake -S . -B build-demo -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRIO_WARNINGS_AS_ERRORS=ON
cmake --build build-demo -j "$(nproc)" --target kestrio_installer kestrio_demo_host

demo_home="$PWD/demo-home"
mkdir -p "$demo_home/run"
export HOME="$demo_home" XDG_CONFIG_HOME="$demo_home/.config" XDG_RUNTIME_DIR="$demo_home/run"

port=${KESTRIO_DEMO_PORT:-8080}
build-demo/tools/kestrio-demo-host --port "$port" --installer build-demo/src/KestrioLibraryInstaller.exe &
host_pid=$!
trap 'kill "$host_pid" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  curl -sf -o /dev/null "http://127.0.0.1:$port/version_library" && break
  kill -0 "$host_pid" 2>/dev/null || { echo "the demo host did not start (is port $port taken?)" >&2; exit 1; }
  sleep 0.1
done

# The host link the installer keeps after an install; the demo starts with it in place.
settings="$XDG_CONFIG_HOME/registry/HKEY_CURRENT_USER/Software/Kestrio"
mkdir -p "$settings"
[ -f "$settings/Kestrio Autogen Library.reg" ] || printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Kestrio\\Kestrio Autogen Library]\n"HostUpdateLink"="http://127.0.0.1:%s/"\n' "$port" \
  > "$settings/Kestrio Autogen Library.reg"

build-demo/src/KestrioLibraryInstaller.exe
sleep 1 # the home copy it started finishes its run
echo
echo "demo home folder ($demo_home):"
find "$demo_home" -path "$demo_home/run" -prune -o -type f -print | sed "s|$demo_home/|  |" | sort
