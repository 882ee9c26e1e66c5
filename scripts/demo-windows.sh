#!/usr/bin/env bash
# Builds the Windows installer and runs it under Wine against the local demo update host, in a
# Wine prefix and home made afresh inside build-windows/demo/, so that the first-run warning shows.
# run-demo.sh --windows comes here.
#
# With a display ($DISPLAY) you drive the window; the demo ends when the installer ends. Without
# one it runs under Xvfb, clicks through the warning and Install as a user would (xdotool), saves
# screenshots in build-windows/demo/screenshots/ and prints their paths.
set -euo pipefail
cd "$(dirname "$0")/.."

mkdir -p build-windows
build_log="$PWD/build-windows/demo-build.log"
: >"$build_log"
# step TEXT COMMAND...: one line on the terminal, the command's output in the build log.
step() {
  echo "$1"
  shift
  if ! "$@" >>"$build_log" 2>&1; then
    tail -n 20 "$build_log" >&2
    echo "that failed; the whole output is in $build_log" >&2
    exit 1
  fi
}

step "installing the packages the build needs (output in $build_log)" scripts/install-deps.sh
step "building the demo update host" bash -c 'cmake --preset demo && cmake --build --preset demo -j "$(nproc)" --target kestrio_demo_host'
echo "the Windows libraries: built from Debian's sources once per machine, about 20 minutes the first time"
# Its own progress lines ("building curl ...") reach the terminal; the compilers' output the log.
KESTRIO_MINGW_PREFIXES=$(scripts/windows-deps.sh 2> >(tee -a "$build_log" | grep --line-buffered '^windows-deps:' >&2)) || {
  echo "building the Windows libraries failed; the whole output is in $build_log" >&2
  exit 1
}
export KESTRIO_MINGW_PREFIXES
# The merger of the sample library must be a Windows program: the tests' argument writer, which
# does nothing without its variable.
step "building the Windows installer" bash -c 'cmake --preset windows &&
  cmake --build --preset windows -j "$(nproc)" --target kestrio_installer kestrio_argument_writer'
built=build-windows/src/KestrioLibraryInstaller.exe

demo="$PWD/build-windows/demo"
rm -rf "$demo"
mkdir -p "$demo/home" "$demo/screenshots"
# A user's own profile name, so that the paths read as a pilot's would.
export WINEPREFIX="$demo/prefix" HOME="$demo/home" USER=Pilot LOGNAME=Pilot WINEDEBUG=-all \
  WINEDLLOVERRIDES="mscoree,mshtml=" no_proxy=127.0.0.1 NO_PROXY=127.0.0.1

pids=()
cleanup() {
  wineserver -k 2>/dev/null || true
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

port=${KESTRIO_DEMO_PORT:-8080}
host_log="$demo/host.log"
if curl -s -o /dev/null "http://127.0.0.1:$port/"; then
  echo "port $port is taken; choose another with KESTRIO_DEMO_PORT" >&2
  exit 1
fi
# The installer's own release (a.b.c of the project's version), so that no installer update is offered.
version=$(sed -n 's/^project(.* VERSION \([0-9]*\.[0-9]*\.[0-9]*\).*/\1/p' CMakeLists.txt)
build-demo/tools/kestrio-demo-host --port "$port" --installer "$built" --installer-version "$version" \
  --merger build-windows/tests/argument-writer.exe > "$host_log" 2>&1 &
pids+=($!)
until grep -qs "demo update host on" "$host_log"; do
  kill -0 "${pids[0]}" 2>/dev/null || { cat "$host_log" >&2; echo "the demo host did not start" >&2; exit 1; }
  sleep 0.2
done
cat "$host_log"

# Without a display, a private X server for Wine and the clicks.
if [ -z "${DISPLAY:-}" ]; then
  headless=true
  display_file=$(mktemp)
  Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp 5>"$display_file" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
  [ -s "$display_file" ] || { echo "Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$(head -n 1 "$display_file")"
  rm -f "$display_file"
else
  headless=false
fi

echo "making the Wine prefix in $WINEPREFIX"
wineboot -i >/dev/null 2>&1
# The first boot ends before its services do; the task scheduler is usable once they have.
wineserver -w
# The host link as a first install would keep it; no "ManuallyWarning" yet, so the warning shows.
wine reg add 'HKCU\Software\Kestrio\Kestrio Autogen Library' /v HostUpdateLink /t REG_SZ \
  /d "http://127.0.0.1:$port/" /f >/dev/null 2>&1

# The started copy places itself in Documents and starts that copy, which shows the window.
wine "$built" &
if ! $headless; then
  echo "the installer window is open; the demo ends when it closes"
  wine_pid=$!
  wait "$wine_pid"
  wineserver -w
  exit 0
fi

shots="$demo/screenshots"
# The visible window of the given client size (main 528x326, warning 635x237), up to 60 s.
window_of_size() {
  for _ in $(seq 600); do
    for id in $(xdotool search --onlyvisible --name '^Kestrio Autogen' 2>/dev/null); do
      eval "$(xdotool getwindowgeometry --shell "$id")"
      if [ "$WIDTH" = "$1" ] && [ "$HEIGHT" = "$2" ]; then echo "$id"; return 0; fi
    done
    sleep 0.1
  done
  echo "no installer window of $1x$2 appeared" >&2
  return 1
}
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; }
# Waits until the window has looked the same for two seconds (up to 60 s): the work it shows has ended.
settle() {
  local last="$shots/.last.png" now="$shots/.now.png" same=0
  import -window "$1" "$last"
  for _ in $(seq 120); do
    sleep 0.5
    import -window "$1" "$now"
    if cmp -s "$last" "$now"; then same=$((same + 1)); else same=0; fi
    mv "$now" "$last"
    [ $same -ge 4 ] && break
  done
  rm -f "$last"
}
screenshot() {
  import -window "$1" "$shots/$2.png"
  echo "screenshot: $shots/$2.png"
}

warning=$(window_of_size 635 237)
settle "$warning"
screenshot "$warning" warning
click "$warning" 317 210 # "I don't have the previously manually installed Library ..."
main=$(window_of_size 528 326)
settle "$main" # the start-up check against the host
screenshot "$main" after-check

click "$main" 394 304 # "Install Autogen Library"
documents=$(find "$WINEPREFIX/drive_c/users/$USER" -maxdepth 1 -name Documents | head -n 1)
addon_xml="$documents/Prepar3D v4 Add-ons/Kestrio Autogen Library/add-on.xml"
# The install ends with the auto-update task, which Wine's task scheduler writes as a file.
task="$WINEPREFIX/drive_c/windows/system32/Tasks/KTAutoupdater"
for _ in $(seq 600); do [ -f "$addon_xml" ] && [ -f "$task" ] && break; sleep 0.1; done
settle "$main"
screenshot "$main" after-install
[ -f "$addon_xml" ] || { echo "the install did not finish; see $shots/after-install.png" >&2; exit 1; }

echo
echo "installed below $(dirname "$addon_xml"):"
find "$(dirname "$addon_xml")" -type f | sed "s|$WINEPREFIX/||" | sort
