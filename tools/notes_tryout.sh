#!/usr/bin/env bash
# Tries the console's note to self as a new user would, on this machine only:
# the tests-only relay on loopback and the console in a throw-away HOME on a
# virtual screen (tools/tryout_common.sh), signed in as "dev".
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
BUILD=${BUILD:-$ROOT/build}
# shellcheck source=tools/tryout_common.sh
. "$ROOT/tools/tryout_common.sh"

start() { tryout_start_one; }
stop() { tryout_stop_all; }

x() { DISPLAY=$SCREEN xdotool "$@"; }

# The note as the console keeps it in its settings file: the text of the
# head version of the history kept under "notes_doc".
kept() {
  python3 - "$(tryout_prefs)" <<'PY'
import json, sys
try:
    doc = json.load(open(sys.argv[1])).get("prefs", {}).get("notes_doc", "")
    history = json.loads(doc).get("history", {}) if doc else {}
    head = history.get("head")
    print(next((v.get("t", "") for v in history.get("versions", []) if v.get("i") == head), ""), end="")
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
# the note page's editor beside it, its first line and that line's task box.
open_notes() {
  x mousemove 106 166 click 1; sleep 5        # "Open Stelvane"
  x mousemove 230 150 click 1; sleep 3        # the note to self's row
}
in_editor() { x mousemove 750 300 click 1; sleep 0.5; }
first_line() { x mousemove 460 88 "$@"; }
first_box() { x mousemove 442 88 click 1; }

clear_note() { x key ctrl+a; sleep 0.2; x key BackSpace; sleep 0.2; }

checks() {
  sleep 6
  tryout_sign_in; sleep 10
  shot signed-in >/dev/null
  open_notes
  shot notes-open >/dev/null
  in_editor

  clear_note
  x type --delay 60 abc
  expect 'typing "abc" is kept' 'abc'
  shot typed >/dev/null

  # A link pasted over the selection wraps it; undo and redo by keys.
  printf 'https://x.org' | DISPLAY=$SCREEN xclip -selection clipboard
  x key ctrl+a; sleep 0.2; x key ctrl+v
  expect 'pasting a link over "abc"' '[abc](https://x.org)'
  x key ctrl+z
  expect 'Ctrl+Z undoes the paste' 'abc'
  x key ctrl+y
  expect 'Ctrl+Y redoes it' '[abc](https://x.org)'

  # A click on the box of a task ticks it.
  clear_note
  x type --delay 50 -- '- [ ] a'
  sleep 0.5
  first_box
  expect 'clicking the box of "- [ ] a"' '- [x] a'
  shot ticked >/dev/null

  # A triple click selects the line; Ctrl+C copies it with its line break.
  clear_note
  x type --delay 40 'first line'; x key Return; x type --delay 40 'second'
  sleep 0.5
  first_line click --repeat 3 --delay 80 1; sleep 0.3
  x key ctrl+c; sleep 0.5
  local copied
  copied=$(DISPLAY=$SCREEN timeout 5 xclip -o -selection clipboard; printf '.')
  if [ "$copied" = $'first line\n.' ]; then
    printf 'ok      a triple click and Ctrl+C copy the line with its break\n'
  else
    printf 'FAILED  the triple click copied %q\n' "${copied%.}"
    FAILED=1
  fi

  # Enter continues a numbered list; Enter after "a" numbers the rest on.
  clear_note
  x type --delay 40 '1. a'; x key Return; x type --delay 40 'b'
  x key Up End Return
  expect 'Enter after "a" in "1. a\n2. b"' $'1. a\n2. \n3. b'

  # Restart: the note is read back and shown.
  clear_note
  x type --delay 60 'kept over a restart'
  expect 'typed before the restart' 'kept over a restart'
  tryout_console_stop "$OUT/home"
  tryout_console "$OUT/home"
  sleep 9
  open_notes
  shot after-restart >/dev/null
  expect 'read back after the restart' 'kept over a restart'
  printf 'look at %s/after-restart.png: the page shows "kept over a restart"\n' "$OUT"
  return $FAILED
}

"${1:-start}" "${@:2}"
