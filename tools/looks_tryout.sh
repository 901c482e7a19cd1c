#!/usr/bin/env bash
# Tries the client's own looks as a new user would, on this machine only:
# the tests-only relay on loopback and the console in a throw-away HOME on a
# virtual screen (tools/tryout_common.sh), signed in as "dev".
#
#   tools/looks_tryout.sh start   # starts it all, prints where things are
#   tools/looks_tryout.sh checks  # opens Appearance, pastes the "Sea" code,
#                                 # copies it back (xclip -o), saves it to a
#                                 # file, keeps it and reads "custom_theme" from
#                                 # the settings file; then opens the saved file
#                                 # through the file dialog and keeps it again
#   tools/looks_tryout.sh shot N  # screenshot to $OUT/N.png
#   tools/looks_tryout.sh stop    # stops what start started
#
# Each check prints "ok" or "FAILED"; the screenshots in $OUT show each step.
# Needs xdotool, xclip, ImageMagick's import, python3.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
OUT=${OUT:-$ROOT/.tmp/looks-tryout}
SCREEN=${SCREEN:-:77}
BUILD=${BUILD:-$ROOT/build}
# shellcheck source=tools/tryout_common.sh
. "$ROOT/tools/tryout_common.sh"

SEA=QT1AP____Tx6hYYHQx_elNlYQ

start() { tryout_start_one; }
stop() { tryout_stop_all; }

x() { DISPLAY=$SCREEN xdotool "$@"; }

kept() {
  python3 - "$(tryout_prefs)" "$1" <<'PY'
import json, sys
try:
    print(json.load(open(sys.argv[1])).get("prefs", {}).get(sys.argv[2], ""), end="")
except (OSError, ValueError) as e:
    print(f"<unreadable: {e}>", end="")
PY
}

FAILED=0
check() {
  if [ "$2" = "$3" ]; then
    printf 'ok      %s\n' "$1"
  else
    printf 'FAILED  %s: got %q, wanted %q\n' "$1" "$2" "$3"
    FAILED=1
  fi
}

# Where things are in the client's 1100x720 window at the screen's top left:
# the gear, Appearance's rows once scrolled to its end, the shared look's
# rows once scrolled to its end, and the Look tiles.
checks() {
  sleep 6
  tryout_sign_in; sleep 10
  x mousemove 106 166 click 1; sleep 5                          # "Open Stelvane"
  x mousemove 30 686 click 1; sleep 3                           # Settings: Appearance
  x mousemove 745 500 click --repeat 15 --delay 50 5; sleep 1.5 # to "Your own looks"
  shot appearance >/dev/null
  printf '%s' "$SEA" | DISPLAY=$SCREEN xclip -selection clipboard
  x mousemove 745 614 click 1; sleep 2.5                        # "Paste a look's code"
  shot shared >/dev/null
  x mousemove 745 500 click --repeat 20 --delay 50 5; sleep 1.5
  printf 'cleared' | DISPLAY=$SCREEN xclip -selection clipboard
  x mousemove 745 597 click 1; sleep 1.5                        # "Copy its code to share"
  check '"Copy its code to share" puts the code on the clipboard' \
    "$(DISPLAY=$SCREEN timeout 5 xclip -o -selection clipboard)" "$SEA"
  sleep 3                                                       # the toast goes
  x mousemove 600 650 click 1; sleep 1.5                        # "Save it to a file"
  local file=$OUT/home/Downloads/Sea.stelvanelook
  check '"Save it to a file" writes Downloads/Sea.stelvanelook' "$(cat "$file" 2>/dev/null)" '{
  "quorvellook": 1,
  "name": "Sea",
  "dark": false,
  "colours": {
    "background": "#FFFFFF",
    "surface": "#F4F1EA",
    "text": "#16181D",
    "accent": "#0C7F7A"
  }
}'
  shot saved >/dev/null
  sleep 3
  x mousemove 745 542 click 1; sleep 2.5                        # "Keep it and use it"
  check 'kept: custom_theme holds the code' "$(kept custom_theme)" "$SEA"
  shot sea >/dev/null
  x mousemove 590 150 click 1; sleep 2.5                        # the Sharp tile
  check 'Sharp is the look' "$(kept look)" sharp
  shot sharp >/dev/null
  check 'Sharp stands alone: no own theme' "$(kept custom_theme)" ''
  # The file saved above, opened through the file dialog.
  x mousemove 745 500 click --repeat 15 --delay 50 5; sleep 1.5 # to "Your own looks"
  x mousemove 745 554 click 1; sleep 3                          # "Open a look file"
  shot dialog >/dev/null
  x type --delay 20 "$file"; x key Return; sleep 3
  shot opened >/dev/null
  x mousemove 745 500 click --repeat 20 --delay 50 5; sleep 1.5
  x mousemove 745 542 click 1; sleep 2.5                        # "Keep it and use it"
  check "the opened file's look is kept" "$(kept custom_theme)" "$SEA"
  printf 'look at %s/sea.png, sharp.png and opened.png: the window repainted each time\n' "$OUT"
  return $FAILED
}

"${1:-start}" "${@:2}"
