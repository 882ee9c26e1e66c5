# Sourced by run-demo.sh when there is no display: runs the installer under Xvfb and clicks
# through it as a user would, saving screenshots of the window on the way.
# Uses from run-demo.sh: built, home_copy, newer_installer, bad_signature, pids.

shots="$PWD/build-demo/screenshots"
rm -rf "$shots"
mkdir -p "$shots"

display_file=$(mktemp)
Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp 5>"$display_file" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
[ -s "$display_file" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$display_file")"
rm -f "$display_file"

# The visible installer window of the given logical size (the main window 528x326, the
# warning 635x237), waiting for it up to 20 s.
window_of_size() {
  for _ in $(seq 200); do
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

# First start: answer the manual-installation warning with "continue", then let the start-up
# check against the loopback host finish and settle.
pass_warning_and_check() {
  warning=$(window_of_size 635 237)
  sleep 0.5 # painted
  [ -f "$shots/warning.png" ] || screenshot "$warning" warning
  click "$warning" 317 210
  main=$(window_of_size 528 326)
  sleep 2
}

screenshot() {
  import -window "$1" "$shots/$2.png"
  echo "screenshot: $shots/$2.png"
}

"$built"
pass_warning_and_check
screenshot "$main" after-check

if $newer_installer; then
  old_pid=$(pgrep -x -f -- "$home_copy")
  click "$main" 394 304 # "Update Library Installer"
  while kill -0 "$old_pid" 2>/dev/null; do sleep 0.1; done
  pass_warning_and_check # the new installer starts afresh
  screenshot "$main" after-self-update
fi

click "$main" 394 304 # "Install Autogen Library"
addon_xml="$(dirname "$home_copy")/add-on.xml"
if $bad_signature; then
  # The refusal shows in a message box over the window; nothing is installed.
  box=""
  for _ in $(seq 300); do
    box=$(xdotool search --onlyvisible --name '^Kestrio Library Installer$' 2>/dev/null | head -n 1) && [ -n "$box" ] && break
    sleep 0.1
  done
  sleep 0.5
  [ -n "$box" ] && screenshot "$box" refusal && xdotool key Return # the box has the focus
  [ -f "$addon_xml" ] && { echo "the refused package was installed" >&2; exit 1; }
  echo "the install was refused; the library stays as it was"
else
  for _ in $(seq 300); do [ -f "$addon_xml" ] && break; sleep 0.1; done
fi
sleep 1
screenshot "$main" after-install

# Closed through the window's own menu, as a user without a window manager would.
xdotool mousemove --window "$main" 300 40 click 3
sleep 0.5
xdotool key Down Down Return
for _ in $(seq 50); do installer_runs || break; sleep 0.1; done
