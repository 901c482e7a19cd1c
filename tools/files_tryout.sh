#!/usr/bin/env bash
# Tries My files in the running console as a new user would, on this machine
# only: the try-out relay on loopback (with its files service), a console in
# a throw-away HOME pointed at it, shown on a virtual screen, signed in as
# "dev", and a second device of the same account in a HOME of its own.
#
#   tools/files_tryout.sh start    # relay, screen, console A; signs in
#   tools/files_tryout.sh walk     # folders, picking three files through the
#                                  # file dialog, rename, move, delete, sort
#                                  # and view, a file dropped from a desktop drag
#   tools/files_tryout.sh restart  # console A again on the same HOME
#   tools/files_tryout.sh second   # device B: renames a/b to c while A shows
#                                  # a/b/x, then deletes a with all in it
#   tools/files_tryout.sh members  # (after start) a second member, the relay's
#                                  # "sam", in a console of its own: friends,
#                                  # a shared files space, three files counted
#                                  # on both
#   tools/files_tryout.sh renames  # (after members) dev stands in Plans' a/b/x
#                                  # while sam renames a/b to c, then sam deletes
#                                  # a with all in it
#   tools/files_tryout.sh shot N   # screenshot to $OUT/N.png
#   tools/files_tryout.sh stop     # stops what start started
#
# Each step leaves screenshots in $OUT and prints what each should show; look
# at them. The places clicked are those of the client window (1100x720 at the
# top left of the 1280x900 screen) as the console lays it out. Needs Xvfb,
# xdotool, xprop, ImageMagick's import and convert.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
OUT=${OUT:-$ROOT/.tmp/files-tryout}
SCREEN=${SCREEN:-:59}
BUILD=${BUILD:-$ROOT/build}
# shellcheck source=tools/tryout_common.sh
. "$ROOT/tools/tryout_common.sh"
export DISPLAY=$SCREEN
A=$OUT/home
B=$OUT/home2
S=$OUT/home-sam
x=xdotool

# The console's client and its My files, from the console's home page.
open_my_files() {
  $x mousemove 106 166 click 1; sleep 4 # "Open Stelvane"
  $x mousemove 30 334 click 1; sleep 5  # the rail's "My files", under its "New" (the plus)
}

start() {
  [ -d "$OUT" ] && tryout_stop_all # what a run before left going
  rm -rf "$OUT" && mkdir -p "$A/Documents" "$OUT/bin"
  # What the user adds: 1,000,000 + 900,000 + 500,000 bytes ("2.4 MB").
  head -c 1000000 /dev/urandom >"$A/Documents/one.bin"
  head -c 900000 /dev/urandom >"$A/Documents/two.pdf"
  convert -size 320x240 plasma:fractal "$A/Documents/three.png"
  truncate -s 500000 "$A/Documents/three.png" # a reader stops at the picture's end
  printf 'dropped by hand\n' >"$A/Documents/dropped.txt"
  tryout_relay
  tryout_home "$A"
  tryout_screen
  tryout_console "$A"
  sleep 8
  tryout_sign_in
  sleep 12
  shot signed-in
}

walk() {
  open_my_files; shot 01-empty
  echo "01-empty: \"No files yet\", the empty state, the quota line"
  $x mousemove 457 77 click 1; sleep 1.5                  # the "Folder" chip
  $x type --delay 40 "a/b/x"; $x mousemove 750 172 click 1; sleep 3
  shot 02-folders; echo "02-folders: the folder bar Files › a › b › x, \"This folder is empty…\""
  $x mousemove 458 136 click 1; sleep 1.5                 # the "Files" chip
  $x mousemove 1037 85 click 1; sleep 3                   # Upload: the file dialog
  shot 03-dialog
  $x type --delay 20 "$A/Documents/"; $x key Return; sleep 1
  $x type --delay 20 '"one.bin" "two.pdf" "three.png"'; $x key Return; sleep 1
  shot 04-transfers; echo "04-transfers: three transfer rows above the list"
  sleep 8; shot 05-added; echo "05-added: \"3 files · 2.4 MB\" under My files, folder a first"
  # Newest first: a, three.png, two.pdf, one.bin.
  $x mousemove 1067 437 click 1; sleep 1.5                # one.bin's menu
  $x mousemove 388 602 click 1; sleep 1.5                 # Rename
  $x type --delay 30 report; $x key Return; sleep 3
  shot 06-renamed; echo "06-renamed: report.bin"
  $x mousemove 1067 380 click 1; sleep 1.5                # two.pdf's menu
  $x mousemove 412 646 click 1; sleep 1.5                 # Move to folder
  shot 07-move-to; $x mousemove 362 524 click 1; sleep 3  # a
  shot 08-moved; echo "08-moved: a holds \"1 file · 2 folders\""
  $x mousemove 1067 380 click 1; sleep 1.5                # report.bin's menu
  $x mousemove 382 690 click 1; sleep 1.5                 # Delete
  $x mousemove 382 686 click 1; sleep 4                   # Delete (the question)
  shot 09-deleted; echo "09-deleted: \"2 files · 1.4 MB\" and the quota line dropped by 1.0 MB"
  $x mousemove 817 85 click 1; sleep 1.5                  # the sort control
  $x mousemove 380 602 click 1; sleep 1.5                 # Name
  $x mousemove 951 83 click 1; sleep 2                    # Grid
  shot 10-name-grid; echo "10-name-grid: tiles by name, \"Name\" on the sort control"
  $x mousemove 666 327 click 1; sleep 3                   # three.png's tile: its preview
  shot 10a-preview; echo "10a-preview: the picture with its name, a back control"
  $x mousemove 427 28 click 1; sleep 1.5                  # back
  $x mousemove 666 327 click 3; sleep 1.5                 # its menu
  $x mousemove 412 470 click 1; sleep 1.5                 # Send to a chat
  shot 10b-nowhere; echo "10b-nowhere: the toast \"There is no space or friend to send it to yet. …\""
  sleep 3
  # A desktop drag of one file onto the page.
  env -i PATH=/usr/bin:/bin HOME="$A" DISPLAY="$SCREEN" \
    "$BUILD/quorvel_screens/quorvel_files_drag_source" 1110 400 "$A/Documents/dropped.txt" >"$OUT/drag.out" 2>&1 &
  echo $! >"$OUT/drag.pid"
  for _ in $(seq 20); do grep -q ready "$OUT/drag.out" && break; sleep 0.5; done
  $x mousemove 1190 430; sleep 0.3; $x mousedown 1; sleep 0.3
  for at in 1170 1120 1050 950 850 750; do $x mousemove "$at" 500; sleep 0.15; done
  sleep 0.5; shot 11-over; echo "11-over: \"Drop to add them here\" over the page"
  $x mouseup 1; sleep 4
  shot 12-dropped; echo "12-dropped: dropped.txt among the tiles; the drag said: $(tail -1 "$OUT/drag.out")"
  kill "$(cat "$OUT/drag.pid")" 2>/dev/null || true
  rm -f "$OUT/drag.pid"
}

restart() {
  tryout_console_stop "$A"
  tryout_console "$A"
  sleep 10
  open_my_files
  shot 13-restarted; echo "13-restarted: still a grid by name, the same files"
}

second() {
  HUB=$(sed -n 's/^hub //p' "$OUT/relay.out")
  tryout_home "$B"
  tryout_console "$B" console2
  sleep 8
  tryout_sign_in
  sleep 12
  open_my_files
  shot 14-b-mine; echo "14-b-mine: device B shows the same files"
  # A goes into a/b/x (grid: the folder's tile comes first).
  tryout_raise "$A"
  $x mousemove 458 136 click 1; sleep 1.5
  for _ in 1 2 3; do $x mousemove 498 327 click 1; sleep 1.5; done
  shot 15-a-in-x; echo "15-a-in-x: A in Files › a › b › x"
  # B renames a/b to c (list: b is a's first row).
  tryout_raise "$B"
  $x mousemove 600 265 click 1; sleep 1.5                 # a
  $x mousemove 1067 265 click 1; sleep 1.5                # b's menu
  $x mousemove 388 602 click 1; sleep 1.5                 # Rename
  $x key ctrl+a; $x type --delay 30 c; $x key Return; sleep 3
  tryout_raise "$A"
  sleep 50 # My files has no room to ping: A reads it again on its own time
  shot 16-a-follows; echo "16-a-follows: A in Files › a › c › x"
  tryout_raise "$B"
  $x mousemove 458 136 click 1; sleep 1.5                 # the top
  $x mousemove 1067 265 click 1; sleep 1.5                # a's menu
  $x mousemove 382 690 click 1; sleep 1.5                 # Delete
  $x mousemove 465 690 click 1; sleep 1.5                 # Delete it and everything in it
  $x mousemove 425 686 click 1; sleep 4                   # Delete everything
  shot 17-b-deleted; echo "17-b-deleted: B without a, the quota line dropped at once"
  tryout_raise "$A"
  sleep 50
  shot 18-a-at-top; echo "18-a-at-top: A back at the top, without a"
}

# A second member: the relay's other account, "sam", signed in on a console
# of its own next to A's on the same screen (each client window raised by
# its console's HOME). Sam asks dev to be friends, dev accepts and makes a
# files space "Plans" shared with sam, picks three files into it, and both
# count them. Run after start (A signed in, its client not opened yet).
members() {
  HUB=$(sed -n 's/^hub //p' "$OUT/relay.out")
  $x mousemove 106 166 click 1; sleep 5   # A: "Open Stelvane"
  tryout_home "$S"
  tryout_console "$S" console-sam
  sleep 8
  tryout_sign_in sam "sam words tryout"
  sleep 12
  $x mousemove 106 166 click 1; sleep 5   # sam: "Open Stelvane"
  $x mousemove 30 84 click 1; sleep 3     # the rail's Contacts
  $x mousemove 1016 77 click 1; sleep 2   # Add a friend
  $x mousemove 550 671 click 1; sleep 0.5; $x type --delay 40 dev; sleep 4
  shot 20-sam-finds-dev; echo "20-sam-finds-dev: \"dev\", \"On Stelvane\", Add"
  $x mousemove 736 668 click 1; sleep 3; $x key Escape; sleep 1
  tryout_raise "$A"
  $x mousemove 30 84 click 1; sleep 3
  shot 21-a-request; echo "21-a-request: A's Contacts: a friend request from sam"
  $x mousemove 1046 167 click 1; sleep 3  # Accept
  $x mousemove 30 183 click 1; sleep 3    # the rail's Spaces
  $x mousemove 1069 28 click 1; sleep 3   # +: New space
  $x mousemove 750 108 click 1; sleep 0.3; $x type --delay 40 Plans
  $x mousemove 1029 335 click 1; sleep 1  # Files
  $x mousemove 1003 532 click 1; sleep 1  # share with sam
  shot 22-new-space; echo "22-new-space: Plans, Files, shared with sam, \"Make the space\""
  $x mousemove 750 612 click 1; sleep 5   # Make the space: its files page opens
  shot 23-a-plans; echo "23-a-plans: A in Plans: \"No files yet\", Upload"
  $x mousemove 750 505 click 1; sleep 3   # Upload: the file dialog
  $x type --delay 20 "$A/Documents/"; $x key Return; sleep 1
  $x type --delay 20 '"one.bin" "two.pdf" "three.png"'; $x key Return; sleep 1.5
  shot 24-a-transfers; echo "24-a-transfers: three transfer rows"
  sleep 10; shot 25-a-added; echo "25-a-added: \"3 files · 2.4 MB\" under Plans"
  tryout_raise "$S"
  $x mousemove 30 183 click 1; sleep 3
  $x mousemove 1062 120 click 1; sleep 6
  shot 26-sam-plans; echo "26-sam-plans: sam's Plans: \"3 files · 2.4 MB\", uploaded by dev"
}

# The second member changes folders the first stands in: dev makes a/b/x in
# Plans and goes into it; sam renames a/b to c (dev follows to a/c/x at the
# space's notice), then deletes a with everything in it (dev lands at the top).
renames() {
  tryout_raise "$A"; sleep 1
  $x mousemove 554 136 click 1; sleep 1.5                 # the "Folder" chip
  $x type --delay 40 "a/b/x"; $x mousemove 750 172 click 1; sleep 3
  shot 27-a-in-x; echo "27-a-in-x: dev in Plans › a › b › x"
  tryout_raise "$S"; sleep 2
  shot 28-sam-sees-a; echo "28-sam-sees-a: sam's Plans lists a (\"2 folders\") first"
  $x mousemove 600 265 click 1; sleep 2                   # a
  $x mousemove 1067 265 click 1; sleep 1.5                # b's menu
  $x mousemove 388 602 click 1; sleep 1.5                 # Rename
  $x key ctrl+a; $x type --delay 30 c; $x key Return; sleep 3
  tryout_raise "$A"; sleep 4
  shot 29-a-follows; echo "29-a-follows: dev in Plans › a › c › x within seconds"
  tryout_raise "$S"; sleep 1
  $x mousemove 458 136 click 1; sleep 1.5                 # the "Files" chip
  $x mousemove 1067 265 click 1; sleep 1.5                # a's menu
  $x mousemove 382 690 click 1; sleep 1.5                 # Delete
  $x mousemove 465 690 click 1; sleep 1.5                 # Delete it and everything in it
  $x mousemove 425 686 click 1; sleep 4                   # Delete everything
  shot 30-sam-deleted; echo "30-sam-deleted: sam's Plans without a"
  tryout_raise "$A"; sleep 5
  shot 31-a-at-top; echo "31-a-at-top: dev back at the top of Plans, without a"
}

stop() { tryout_stop_all; }

"${1:-start}" "${@:2}"
