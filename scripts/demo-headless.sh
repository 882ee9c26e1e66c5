# Sourced by run-demo.sh when there is no display (or for --screenshots): runs the installer
# under Xvfb and clicks through the flows as a user would, keeping a screenshot after each.
# Uses from run-demo.sh: built, home_copy, write_settings, start_host, installer_runs, pids and
# the flow switches update, slow, host_down, newer_installer, bad_signature, screenshots.

shots="$PWD/build-demo/screenshots/$(date +%Y%m%d-%H%M%S)"
mkdir -p "$shots"

display_file=$(mktemp)
Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp 5>"$display_file" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
[ -s "$display_file" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$display_file")"
rm -f "$display_file"

library_folder=$(dirname "$home_copy")
installer_log="$HOME/run/installer.log"

# The visible window of the given title and logical size (the main window 528x326, the warning
# 635x237), waiting for it up to the given seconds (60 unless told: a busy machine starts slowly).
window_of() {
  for _ in $(seq $((${4:-60} * 10))); do
    for id in $(xdotool search --onlyvisible --name "$1" 2>/dev/null); do
      eval "$(xdotool getwindowgeometry --shell "$id")"
      if [ -z "$2" ] || { [ "$WIDTH" = "$2" ] && [ "$HEIGHT" = "$3" ]; }; then echo "$id"; return 0; fi
    done
    sleep 0.1
  done
  echo "no window \"$1\" ${2:+of $2x$3 }appeared; the installer said:" >&2
  cat "$installer_log" >&2
  return 1
}
main_window() { window_of '^Kestrio Autogen' 528 326 "$@"; }

click() { xdotool mousemove --window "$1" "$2" "$3" click 1; }
wait_for() { for _ in $(seq $((${2:-30} * 10))); do eval "$1" && return 0; sleep 0.1; done; echo "gave up waiting: $1" >&2; return 1; }

screenshot() {
  import -window "$1" "$shots/$2.png"
  echo "  screenshot $shots/$2.png"
}

# A window start (none given: one that started on its own): the warning comes until an install
# has happened; the check then settles.
open_window() {
  # The home copy is the window itself: it runs beside the demo.
  [ -z "${1:-}" ] || "${as_user[@]}" "$1" 2>>"$installer_log" &
  if [ ! -f "$library_folder/add-on.xml" ]; then
    warning=$(window_of '^Kestrio Autogen' 635 237)
    sleep 0.5 # painted
    click "$warning" 317 210 # "I don't have the previously manually installed Library..."
  fi
  main=$(main_window 60)
  sleep 2
}

# Closed through the window's own menu, as a user without a window manager would.
close_window() {
  xdotool mousemove --window "$main" 300 40 click 3
  sleep 0.5
  xdotool key Down Down Return
  wait_for '! installer_runs' 60
}

press_main_button() { click "$main" 394 304; }

run_flows() {
  local language=$1
  # Each language starts on a computer where the program never ran.
  rm -rf "$HOME/Documents" "$HOME/Desktop"
  write_settings
  local options=()
  $slow && options+=(--slow)
  start_host "${options[@]}"
  echo "flows in $language:"

  open_window "$built"
  screenshot "$main" "checked-$language"

  if $newer_installer; then
    old_pid=$(pgrep -x -f -- "$home_copy")
    press_main_button # "Update Library Installer"
    while kill -0 "$old_pid" 2>/dev/null; do sleep 0.1; done
    open_window # the updater starts the new installer
    screenshot "$main" "self-update-$language"
  fi

  if $slow; then
    press_main_button # "Install Autogen Library"
    sleep 3
    screenshot "$main" "downloading-$language"
    close_window # during the download: it is cancelled and nothing is installed
    [ ! -e "$library_folder/readme.txt" ] && echo "  closed during the download: nothing installed"
    open_window "$home_copy"
  fi

  press_main_button # "Install Autogen Library"
  if $bad_signature; then
    # The refusal shows in a message box over the window; nothing is installed.
    box=$(window_of '^Kestrio Library Installer$' "" "" 60)
    sleep 0.5
    screenshot "$box" "refusal-$language"
    xdotool windowfocus --sync "$box" key Return
    [ -f "$library_folder/add-on.xml" ] && { echo "the refused package was installed" >&2; exit 1; }
    echo "  the install was refused; the library stays as it was"
    close_window
    return
  fi
  wait_for '[ -f "$library_folder/add-on.xml" ]' 60
  sleep 1
  screenshot "$main" "install-$language"
  removal_armed=false

  if $update || $screenshots; then
    close_window
    start_host --library-version 1.3
    open_window "$home_copy"
    press_main_button # "Update Autogen Library"
    wait_for 'grep -q "version 1.3" "$library_folder/readme.txt" 2>/dev/null' 60
    sleep 1
    screenshot "$main" "update-$language"
    removal_armed=true # an update ends offering the removal
  fi

  if $host_down || $screenshots; then
    close_window
    start_host --silent
    "${as_user[@]}" "$home_copy" 2>>"$installer_log" &
    # The check gives up once the host has been silent for 30 s.
    box=$(window_of '^Kestrio Library Installer$' "" "" 90)
    sleep 0.5
    screenshot "$box" "host-down-box-$language"
    xdotool windowfocus --sync "$box" key Return
    main=$(main_window)
    sleep 1
    screenshot "$main" "host-down-$language"
    removal_armed=true # the removal stays possible without the host
  fi

  $removal_armed || click "$main" 165 137 # "Remove Kestrio Autogen Library"
  sleep 0.5
  press_main_button # "Remove Autogen Library"
  wait_for '[ ! -e "$library_folder/readme.txt" ]' 60
  sleep 1
  screenshot "$main" "remove-$language"
  close_window
}

# The installer's language, set for it alone: the demo's own shell may lack the locale.
as_user=(env)
if $screenshots; then
  for language in en ru; do
    if [ $language = ru ]; then as_user=(env -u LC_ALL -u LC_MESSAGES LANG=ru_RU.UTF-8);
    else as_user=(env -u LC_ALL -u LC_MESSAGES LANG=en_US.UTF-8); fi
    run_flows $language
    for flow in install update host-down remove; do cp "$shots/$flow-$language.png" "docs/$flow-$language.png"; done
  done
  echo "docs/ has the pictures of every flow in both languages"
else
  case "${LC_ALL:-${LC_MESSAGES:-${LANG:-}}}" in ru* | uk* | be*) run_flows ru ;; *) run_flows en ;; esac
fi
