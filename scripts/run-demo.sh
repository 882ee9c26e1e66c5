#!/usr/bin/env bash
# Builds the installer, starts the local demo update host and runs the installer against it in
# a throw-away home folder (./demo-home), made afresh so that the first-run warning shows.
#
#   scripts/run-demo.sh [--update] [--slow] [--host-down] [--newer-installer] [--screenshots]
#   scripts/run-demo.sh --windows
#
# --update           once the first window has closed, the host publishes a newer library (1.3)
#                    and the installer opens again offering "Update Autogen Library"
# --slow             the host sends the library slowly: watch the progress bar, or close the
#                    window during the download
# --host-down        once the first window has closed, the host stops answering and the
#                    installer opens again: the start-up check ends on its error path
# --newer-installer  the host publishes a copy of the installer stamped one release higher, so
#                    the window offers "Update Library Installer" and the self-update runs
# --screenshots      (no display needed) every flow in English and in Russian, pictures to docs/
#
# With a display ($DISPLAY or $WAYLAND_DISPLAY) you drive the window. Without one the demo runs
# under Xvfb, clicks through the flows as a user would (xdotool) and keeps screenshots of each in
# build-demo/screenshots/<time of the run>/.
#
# --windows: the Windows installer under Wine instead (scripts/demo-windows.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

[ "${1:-}" = "--windows" ] && exec scripts/demo-windows.sh

usage="usage: scripts/run-demo.sh [--update] [--slow] [--host-down] [--newer-installer] [--screenshots] | --windows"
update=false slow=false host_down=false newer_installer=false screenshots=false in_namespace=false
for argument in "$@"; do
  case "$argument" in
    --update) update=true ;;
    --slow) slow=true ;;
    --host-down) host_down=true ;;
    --newer-installer) newer_installer=true ;;
    --screenshots) screenshots=true ;;
    --in-namespace) in_namespace=true ;; # the re-run inside the private home, below
    *) echo "$usage" >&2; exit 2 ;;
  esac
done
headless=true
[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && ! $screenshots && headless=false

demo_root="$PWD/demo-home"
if ! $in_namespace; then
  mkdir -p build-demo
  build_log="$PWD/build-demo/demo-build.log"
  echo "building the demo (output in $build_log)"
  if ! { scripts/install-deps.sh && cmake --preset demo \
      && cmake --build --preset demo -j "$(nproc)" --target kestrio_installer kestrio_demo_host kestrio_stamp; } \
      > "$build_log" 2>&1; then
    tail -n 20 "$build_log" >&2
    echo "the build failed; its whole output is in $build_log" >&2
    exit 1
  fi
  rm -rf "$demo_root"
  mkdir -p "$demo_root/pilot"
  # Headless, the pictures show the path a user would have: the throw-away home is mounted as
  # /home in a mount namespace of the demo's own, where the user is "pilot".
  if $headless && unshare -rm true 2>/dev/null; then
    exec unshare -rm -- bash "$0" "$@" --in-namespace
  fi
  user_home="$demo_root/pilot"
else
  mount --bind "$demo_root" /home
  user_home=/home/pilot
fi

mkdir -p -m 700 "$user_home/run"
export HOME="$user_home" XDG_CONFIG_HOME="$user_home/.config" XDG_RUNTIME_DIR="$user_home/run"
home_copy="$HOME/Documents/Prepar3D v4 Add-ons/Kestrio Autogen Library/KestrioLibraryInstaller.exe"
built=build-demo/src/KestrioLibraryInstaller.exe

# What the host publishes as the installer: the build itself, or a copy stamped one release up.
published="$built"
published_version=$(objcopy -O binary --only-section=.kestrio.version "$built" /dev/stdout | od -An -tu2 -w8 \
  | awk '{ printf "%d.%d.%d", $1, $2, $3 }')
if $newer_installer; then
  published="$HOME/run/KestrioLibraryInstaller-newer.exe"
  published_version=$(echo "$published_version" | awk -F. '{ printf "%d.%d.%d", $1, $2, $3 + 1 }')
  build-demo/tools/kestrio-stamp "$built" "$published" "$published_version.0"
fi

pids=()
host_pid=
cleanup() {
  # An installer left open by a flow that went wrong would answer the next demo's start instead.
  for pid in "${pids[@]}" $host_pid $(pgrep -x -f -- "$home_copy"); do kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

port=${KESTRIO_DEMO_PORT:-8080}
host_log="$HOME/run/host.log"
# start_host [host options]: (re)starts the demo host with these options.
start_host() {
  if [ -n "$host_pid" ]; then
    kill "$host_pid" 2>/dev/null || true
    wait "$host_pid" 2>/dev/null || true
  fi
  # The host shares a port that another server holds, so a taken port is refused here.
  if curl -s -m 2 -o /dev/null "http://127.0.0.1:$port/"; then
    echo "port $port is taken; choose another with KESTRIO_DEMO_PORT" >&2
    exit 1
  fi
  build-demo/tools/kestrio-demo-host --port "$port" --installer "$published" \
    --installer-version "$published_version" "$@" > "$host_log" 2>&1 &
  host_pid=$!
  # The host says so once it has published every file; packing the installer takes a few seconds.
  until grep -q "demo update host on" "$host_log"; do
    kill -0 "$host_pid" 2>/dev/null || { cat "$host_log" >&2; echo "the demo host did not start" >&2; exit 1; }
    sleep 0.2
  done
  echo "update host on http://127.0.0.1:$port/${*:+ ($*)}"
}

# The host link as a first install would keep it; no "ManuallyWarning" yet, so the warning shows.
write_settings() {
  local settings="$XDG_CONFIG_HOME/registry/HKEY_CURRENT_USER/Software/Kestrio"
  rm -rf "$XDG_CONFIG_HOME"
  mkdir -p "$settings"
  printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Kestrio\\Kestrio Autogen Library]\n"HostUpdateLink"="http://127.0.0.1:%s/"\n' \
    "$port" > "$settings/Kestrio Autogen Library.reg"
}
write_settings

# The started copy places itself in the home folder and starts that copy, which shows the window.
installer_runs() { pgrep -x -f -- "$home_copy" >/dev/null || pgrep -x -f -- "$(dirname "$home_copy")/update.exe" >/dev/null; }

if ! $headless; then
  # Until the window closes; an installer update closes it and starts the new one a moment later.
  run_window() {
    "$1"
    idle=0
    while [ $idle -lt 4 ]; do
      if installer_runs; then idle=0; else idle=$((idle + 1)); fi
      sleep 0.5
    done
  }
  first_host=()
  $slow && first_host+=(--slow)
  start_host "${first_host[@]}"
  echo "the installer window is open; the demo goes on when it closes"
  run_window "$built"
  if $update; then
    start_host --library-version 1.3
    echo "the host now publishes library 1.3: the installer opens again"
    run_window "$home_copy"
  fi
  if $host_down; then
    start_host --silent
    echo "the host has stopped answering: the installer opens again (its check gives up after 30 s)"
    run_window "$home_copy"
  fi
else
  source scripts/demo-headless.sh
fi

if $in_namespace; then
  echo "demo home folder: $demo_root/pilot (the installer saw it as /home/pilot)"
else
  echo "demo home folder: $user_home"
fi
