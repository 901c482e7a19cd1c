#!/usr/bin/env bash
# Makes a first circle as a new user would, on this machine only: the
# tests-only relay on loopback and the console in a throw-away HOME on a
# virtual screen (tools/tryout_common.sh), signed in as "dev", who holds no
# circle yet.
#
#   tools/first_circle_tryout.sh start   # starts it all, prints where things are
#   tools/first_circle_tryout.sh checks  # the rail's "New", "New circle", the
#                                        # name typed, "Make the circle"; then
#                                        # the window's title and the list's row
#   tools/first_circle_tryout.sh shot N  # screenshot to $OUT/N.png
#   tools/first_circle_tryout.sh stop    # stops what start started
#
# Each check prints "ok" or "FAILED"; the screenshots in $OUT show each step.
# Needs xdotool, xprop, ImageMagick's import.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
OUT=${OUT:-$ROOT/.tmp/first-circle-tryout}
SCREEN=${SCREEN:-:78}
BUILD=${BUILD:-$ROOT/build}
# shellcheck source=tools/tryout_common.sh
. "$ROOT/tools/tryout_common.sh"

start() { tryout_start_one; }
stop() { tryout_stop_all; }

x() { DISPLAY=$SCREEN xdotool "$@"; }

FAILED=0
check() {
  if [ "$2" = "$3" ]; then
    printf 'ok      %s\n' "$1"
  else
    printf 'FAILED  %s: got %q, wanted %q\n' "$1" "$2" "$3"
    FAILED=1
  fi
}

# The titles of the console's windows (the console's and the client's), by its id.
titles() {
  local pid w
  pid=$(tryout_console_pid "$OUT/home") || return 0
  for w in $(DISPLAY=$SCREEN xdotool search --onlyvisible --name '.' 2>/dev/null); do
    if DISPLAY=$SCREEN xprop -id "$w" _NET_WM_PID 2>/dev/null | grep -q "= $pid\$"; then
      DISPLAY=$SCREEN xdotool getwindowname "$w"
    fi
  done
}

# Where things are in the client's 1100x720 window at the screen's top left:
# "Open Stelvane", the rail's "New" (the plus under the places), the sheet's
# "New circle", the form's name field and, at the form's foot, "Make the
# circle"; then the rail's "Messages".
checks() {
  sleep 6
  tryout_sign_in; sleep 10
  x mousemove 106 166 click 1; sleep 5                          # "Open Stelvane"
  shot 1-no-circle >/dev/null
  x mousemove 30 284 click 1; sleep 2                           # the rail's "New"
  shot 2-new-menu >/dev/null
  x mousemove 450 ${NEW_CIRCLE_Y:-680} click 1; sleep 3         # "New circle"
  shot 3-form >/dev/null
  x type --delay 40 "Book club"; sleep 1                        # the name field has the keys
  shot 4-named >/dev/null
  x mousemove 700 400 click --repeat 30 --delay 40 5; sleep 1.5 # to the form's foot
  shot 5-foot >/dev/null
  x mousemove 700 ${MAKE_Y:-661} click 1; sleep 5               # "Make the circle"
  shot 6-made >/dev/null
  check 'the client window is the new circle' "$(titles | grep -cx 'Book club')" "1"
  x mousemove 30 33 click 1; sleep 3                            # the rail's "Messages"
  shot 7-listed >/dev/null
  echo "shots in $OUT"
  return $FAILED
}

case ${1:-} in
start) start ;;
checks) checks ;;
shot) shot "${2:-now}" ;;
stop) stop ;;
*) sed -n '2,15p' "$0"; exit 2 ;;
esac
