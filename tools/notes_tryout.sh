#!/usr/bin/env bash
# Tries the console's note to self as a new user would, on this machine only:
# the tests-only relay on loopback and the console in a throw-away HOME on a
# virtual screen (tools/tryout/console_on_relay.sh), signed in as "dev".
#
#   tools/notes_tryout.sh start   # starts it all, prints where things are
#   tools/notes_tryout.sh checks  # opens the note to self, types, edits by
#                                 # keys, pointer and clipboard, reads what
#                                 # the console kept under "notes_doc",
#                                 # restarts the console and looks again
#   tools/notes_tryout.sh shot N  # screenshot to $OUT/N.png
#   tools/notes_tryout.sh stop    # stops what start started
#
# Each check prints "ok" or "FAILED" with what was kept; the screenshots in
# $OUT show each step. Needs xdotool, xclip, ImageMagick's import, python3.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
OUT=${OUT:-$ROOT/.tmp/notes-tryout}
SCREEN=${SCREEN:-:78}
source "$ROOT/tools/tryout/console_on_relay.sh"

start() { tryout_start; }
shot() { tryout_shot "$1"; }
stop() { tryout_stop; }

x() { DISPLAY=$SCREEN xdotool "$@"; }

# The note as the console keeps it in its settings file.
kept() {
  python3 - "$(tryout_prefs)" <<'PY'
import json, sys
try:
    print(json.load(open(sys.argv[1])).get("prefs", {}).get("notes_doc", ""), end="")
except (OSError, ValueError) as e:
    print(f"<unreadable: {e}>", end="")
PY
}

FAILED=0
# expect NAME WANTED: what is kept 1.5 s after the last edit (2 s to be sure).
expect() {
  sleep 2
  local got
  got=$(kept)
  if [ "$got" = "$2" ]; then
    printf 'ok      %s\n' "$1"
  else
    printf 'FAILED  %s: kept %q, wanted %q\n' "$1" "$got" "$2"
    FAILED=1
  fi
}

# Where things are on the 1280x900 screen, as the console lays them out: the
# console's "Open Stelvane", the client's list with the note to self's row,
# the note page's editor beside it.
NOTES_ROW=${NOTES_ROW:-200 150}
EDITOR=${EDITOR_AT:-800 300}

open_notes() {
  x mousemove 106 166 click 1; sleep 4        # "Open Stelvane"
  shot client >/dev/null
  # shellcheck disable=SC2086
  x mousemove $NOTES_ROW click 1; sleep 3     # the note to self's row
  # shellcheck disable=SC2086
  x mousemove $EDITOR click 1; sleep 0.5
}

clear_note() { x key ctrl+a; sleep 0.2; x key BackSpace; sleep 0.2; }

checks() {
  sleep 6
  tryout_sign_in
  shot signed-in >/dev/null
  open_notes
  shot notes-open >/dev/null

  clear_note
  x type --delay 60 abc
  expect 'typing "abc" is kept' 'abc'
  shot typed >/dev/null

  # A link pasted over the selection wraps it.
  printf 'https://x.org' | DISPLAY=$SCREEN xclip -selection clipboard
  x key ctrl+a; sleep 0.2; x key ctrl+v
  expect 'pasting a link over "abc"' '[abc](https://x.org)'
  x key ctrl+z
  expect 'Ctrl+Z undoes the paste' 'abc'
  x key ctrl+y
  expect 'Ctrl+Y redoes it' '[abc](https://x.org)'

  # A triple click selects the line; Ctrl+C copies it with its line break.
  clear_note
  x type --delay 40 'first line'; x key Return; x type --delay 40 'second'
  sleep 0.5
  shot two-lines >/dev/null
  # shellcheck disable=SC2086
  x mousemove $EDITOR click --repeat 3 --delay 80 1; sleep 0.3
  x key ctrl+c; sleep 0.5
  local copied
  copied=$(DISPLAY=$SCREEN timeout 5 xclip -o -selection clipboard | od -An -c | tr -s ' ')
  printf 'copied  %s\n' "$copied"

  # Enter after "a" in a numbered list numbers the rest on.
  clear_note
  x type --delay 40 '1. a'; x key Return; x type --delay 40 '2. b'
  x key Up End Return
  expect 'Enter after "a" renumbers' $'1. a\n2. \n3. b'

  # Restart: the note is read back and shown.
  clear_note
  x type --delay 60 'kept over a restart'
  expect 'typed before the restart' 'kept over a restart'
  shot before-restart >/dev/null
  tryout_stop_one console
  sleep 2
  tryout_console
  sleep 8
  open_notes
  shot after-restart >/dev/null
  expect 'read back after the restart' 'kept over a restart'
  printf 'look at %s/after-restart.png: the page shows "kept over a restart"\n' "$OUT"
  return $FAILED
}

"${1:-start}" "${@:2}"
