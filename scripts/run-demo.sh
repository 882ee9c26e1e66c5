#!/usr/bin/env bash
# Builds the installer, starts the local demo update host and runs the installer against it in
# a throw-away home folder (./demo-home), made afresh so that the first-run warning shows.
#
#   scripts/run-demo.sh [--update] [--slow] [--host-down] [--newer-installer] [--bad-signature]
#                       [--screenshots]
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
# --bad-signature    the library package's signature is that of other bytes, so the window
#                    refuses the install and the library stays as it was
# --screenshots      (no display needed) every flow in English and in Russian, pictures to docs/
#
# The demo's installer trusts a throw-away update key (build-demo/demo-key), and the host's
# files are published with kestrio-publish and signed with that key.
#
# With a display ($DISPLAY or $WAYLAND_DISPLAY) you drive the window. Without one the demo runs
# under Xvfb, clicks through the flows as a user would (xdotool) and keeps screenshots of each in
# build-demo/screenshots/<time of the run>/.
#
# --windows: the Windows installer under Wine instead (scripts/demo-windows.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

[ "${1:-}" = "--windows" ] && exec scripts/demo-windows.sh

usage="usage: scripts/run-demo.sh [--update] [--slow] [--host-down] [--newer-installer] [--bad-signature] [--screenshots] | --windows"
update=false slow=false host_down=false newer_installer=false bad_signature=false screenshots=false
in_namespace=false
for argument in "$@"; do
  case "$argument" in
    --update) update=true ;;
    --slow) slow=true ;;
    --host-down) host_down=true ;;
    --newer-installer) newer_installer=true ;;
    --bad-signature) bad_signature=true ;;
    --screenshots) screenshots=true ;;
    --in-namespace) in_namespace=true ;; # the re-run inside the private home, below
    *) echo "$usage" >&2; exit 2 ;;
  esac
done
headless=true
[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && ! $screenshots && headless=false

demo_root="$PWD/demo-home"
demo_key="$PWD/build-demo/demo-key/publisher.key"
if ! $in_namespace; then
  mkdir -p build-demo
  build_log="$PWD/build-demo/demo-build.log"
  echo "building the demo (output in $build_log)"
  # The demo's update key, made once with the publisher and built into the demo's installer.
  build_demo() {
    scripts/install-deps.sh
    cmake --preset demo
    cmake --build --preset demo -j "$(nproc)" --target kestrio_publish
    if [ ! -f "$demo_key" ]; then
      mkdir -p "$(dirname "$demo_key")"
      build-demo/tools/kestrio-publish keygen "$demo_key"
    fi
    cmake --preset demo -DKESTRIO_UPDATE_PUBLIC_KEYS="$(sed -n 2p "${demo_key%.key}.pub")"
    cmake --build --preset demo -j "$(nproc)" --target kestrio_installer kestrio_demo_host kestrio_stamp
  }
  if ! (set -e; build_demo) > "$build_log" 2>&1; then
    tail -n 20 "$build_log" >&2
    echo "the build failed; its whole output is in $build_log" >&2
    exit 1
  fi
  rm -rf "$demo_root"
  mkdir -p "$demo_root/pilot"
  # Headless, the pictures show the path a user would have: the throw-away home is mounted as
  # /home in a mount namespace of the demo's own, where the user is "pilot". Its own process
  # namespace too: every demo's installer has the same command line there, and the demo finds
  # and ends installers by it, so it must see only those it started (and none outlive it).
  if $headless && unshare -rm --pid --fork --mount-proc true 2>/dev/null; then
    exec unshare -rm --pid --fork --mount-proc -- bash ${KESTRIO_DEMO_TRACE:+-x} "$0" "$@" --in-namespace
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
source scripts/demo-publish.sh
# start_host [--library-version V] [host options]: publishes the release (library 1.2b unless
# given) and (re)starts the demo host with these options.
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
  local version=1.2b
  if [ "${1:-}" = --library-version ]; then version=$2; shift 2; fi
  publish_host "$version"
  build-demo/tools/kestrio-demo-host --port "$port" --folder "$host_dir" "$@" > "$host_log" 2>&1 &
  host_pid=$!
  # The host says so once it has published every file; packing the installer takes a few seconds.
  until grep -qs "demo update host on" "$host_log"; do
    kill -0 "$host_pid" 2>/dev/null || { cat "$host_log" >&2; echo "the demo host did not start" >&2; exit 1; }
    sleep 0.2
  done
  echo "update host on http://127.0.0.1:$port/ (library $version${*:+, $*})"
  if $bad_signature; then
    echo "the library package's signature does not match it: Install must be refused"
  fi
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
