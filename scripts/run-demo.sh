#!/usr/bin/env bash
# Builds the installer, starts the local demo update host and runs the installer against it in
# a throw-away home folder (./demo-home), made afresh so that the first-run warning shows.
#
#   scripts/run-demo.sh [--newer-installer] [--bad-signature]
#
# --newer-installer: the host publishes a copy of the installer stamped one release higher, so
# the window offers "Update Library Installer" and the self-update runs end to end.
# --bad-signature: the library package's signature is that of other bytes, so the window
# refuses the install and the library stays as it was.
#
# The demo's installer trusts a throw-away update key (build-demo/demo-key), and the host's
# files are published with kestrio-publish and signed with that key.
#
# With a display ($DISPLAY or $WAYLAND_DISPLAY) you drive the window. Without one the demo runs
# under Xvfb, clicks through the warning and the main button as a user would (xdotool), saves
# screenshots of the window and prints their paths.
set -euo pipefail
cd "$(dirname "$0")/.."

newer_installer=false
bad_signature=false
for argument in "$@"; do
  case "$argument" in
    --newer-installer) newer_installer=true ;;
    --bad-signature) bad_signature=true ;;
    *) echo "usage: scripts/run-demo.sh [--newer-installer] [--bad-signature]" >&2; exit 2 ;;
  esac
done

scripts/install-deps.sh

# The demo's update key, made once with the publisher and built into the demo's installer.
demo_key=build-demo/demo-key/publisher.key
cmake --preset demo
cmake --build --preset demo -j "$(nproc)" --target kestrio_publish
if [ ! -f "$demo_key" ]; then
  mkdir -p "$(dirname "$demo_key")"
  build-demo/tools/kestrio-publish keygen "$demo_key" >/dev/null
fi
cmake --preset demo -DKESTRIO_UPDATE_PUBLIC_KEYS="$(sed -n 2p "${demo_key%.key}.pub")" >/dev/null
cmake --build --preset demo -j "$(nproc)" --target kestrio_installer kestrio_demo_host kestrio_stamp

demo_home="$PWD/demo-home"
rm -rf "$demo_home"
mkdir -p -m 700 "$demo_home/run"
export HOME="$demo_home" XDG_CONFIG_HOME="$demo_home/.config" XDG_RUNTIME_DIR="$demo_home/run"
home_copy="$demo_home/Documents/Prepar3D v4 Add-ons/Kestrio Autogen Library/KestrioLibraryInstaller.exe"
built=build-demo/src/KestrioLibraryInstaller.exe

# What the host publishes as the installer: the build itself, or a copy stamped one release up.
published="$built"
published_version=$(objcopy -O binary --only-section=.kestrio.version "$built" /dev/stdout | od -An -tu2 -w8 \
  | awk '{ printf "%d.%d.%d", $1, $2, $3 }')
if $newer_installer; then
  published="$demo_home/run/KestrioLibraryInstaller-newer.exe"
  published_version=$(echo "$published_version" | awk -F. '{ printf "%d.%d.%d", $1, $2, $3 + 1 }')
  build-demo/tools/kestrio-stamp "$built" "$published" "$published_version.0"
fi

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

port=${KESTRIO_DEMO_PORT:-8080}
host_log="$demo_home/run/host.log"
# The host shares a port that another server holds, so a taken port is refused here.
if curl -s -o /dev/null "http://127.0.0.1:$port/"; then
  echo "port $port is taken; choose another with KESTRIO_DEMO_PORT" >&2
  exit 1
fi
source scripts/demo-publish.sh
build-demo/tools/kestrio-demo-host --port "$port" --folder "$host_dir" > "$host_log" 2>&1 &
pids+=($!)
# The host says so once it has published every file; packing the installer takes a few seconds.
until grep -q "demo update host on" "$host_log"; do
  kill -0 "${pids[0]}" 2>/dev/null || { cat "$host_log" >&2; echo "the demo host did not start" >&2; exit 1; }
  sleep 0.2
done
cat "$host_log"

# The host link as a first install would keep it; no "ManuallyWarning" yet, so the warning shows.
settings="$XDG_CONFIG_HOME/registry/HKEY_CURRENT_USER/Software/Kestrio"
mkdir -p "$settings"
printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Kestrio\\Kestrio Autogen Library]\n"HostUpdateLink"="http://127.0.0.1:%s/"\n' \
  "$port" > "$settings/Kestrio Autogen Library.reg"

# The started copy places itself in the home folder and starts that copy, which shows the window.
installer_runs() { pgrep -x -f -- "$home_copy" >/dev/null || pgrep -x -f -- "$(dirname "$home_copy")/update.exe" >/dev/null; }

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "$built"
  echo "the installer window is open; the demo ends when it closes"
  # An installer update closes the window and starts the new installer a moment later.
  idle=0
  while [ $idle -lt 4 ]; do
    if installer_runs; then idle=0; else idle=$((idle + 1)); fi
    sleep 0.5
  done
else
  source scripts/demo-headless.sh
fi

echo
echo "demo home folder ($demo_home):"
find "$demo_home" -path "$demo_home/run" -prune -o -type f -print | sed "s|$demo_home/|  |" | sort
