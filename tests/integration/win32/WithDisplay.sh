#!/bin/sh
# WithDisplay.sh XVFB_RUN WINESERVER COMMAND [ARGUMENT...]: runs COMMAND on a private X server
# from xvfb-run. Wine's desktop process keeps the display it was started on, so the Wine session of
# the tests without a display ends first, and this one's ends before its server goes.
set -u
xvfb_run=$1
wineserver=$2
shift 2
"$wineserver" -w
# shellcheck disable=SC2016
exec "$xvfb_run" -a -s "-screen 0 1280x1024x24" \
  sh -c 'wineserver=$1; shift; "$@"; status=$?; "$wineserver" -w; exit $status' sh "$wineserver" "$@"
