#!/usr/bin/env bash
# Tries the console's wallet as a new user would, on this machine only:
# a relay on loopback with "/chain" in front of a local chain node (the dev
# words' accounts, 10,000 MON each), the console pointed at it through its
# own settings file in a throw-away HOME, shown on a virtual screen.
#
#   tools/wallet_tryout.sh start   # starts it all, prints where things are
#   tools/wallet_tryout.sh checks  # signs in as "dev", opens the wallet, copies,
#                                  # opens the explorer, reads the QR
#   tools/wallet_tryout.sh shot N  # screenshot to $OUT/N.png
#   tools/wallet_tryout.sh stop    # stops what start started
#
# Drive the window with xdotool (DISPLAY=:79); the stub xdg-open writes each
# link it is asked to open to $OUT/opened.txt. Needs Xvfb, xdotool, ImageMagick's
# import, xclip (the copied address) and zbarimg from zbar-tools (the QR).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
OUT=${OUT:-$ROOT/.tmp/wallet-tryout}
SCREEN=${SCREEN:-:79}
BUILD=${BUILD:-$ROOT/build}
# shellcheck source=tools/tryout_common.sh
. "$ROOT/tools/tryout_common.sh"

start() {
  [ -d "$OUT" ] && tryout_stop_all # what a run before left going
  rm -rf "$OUT" && mkdir -p "$OUT/home" "$OUT/bin"
  local home=$OUT/home
  # The stub browser.
  cat >"$OUT/bin/xdg-open" <<STUB
#!/bin/sh
printf '%s\n' "\$*" >>"$OUT/opened.txt"
STUB
  chmod +x "$OUT/bin/xdg-open"
  tryout_relay
  tryout_home "$home"
  tryout_screen
  tryout_console "$home"
  echo "home $home"
}

# Where things are on the 1280x900 screen, as the console lays them out
# (welcome, sign-in, the console's side row, the client's rail and pages).
checks() {
  export DISPLAY=$SCREEN
  local x=xdotool
  sleep 6
  tryout_sign_in; sleep 10; shot signed-in
  $x mousemove 106 166 click 1; sleep 4                   # "Open Stelvane"
  $x mousemove 30 233 click 1; sleep 8; shot wallet       # the rail's wallet
  printf 'held (look at wallet.png): 10,000 MON expected\n'
  $x mousemove 995 539 click 1; sleep 1.5                 # the network row's copy
  printf 'clipboard: %s\n' "$(timeout 5 xclip -o -selection clipboard)"
  $x mousemove 1047 539 click 1; sleep 3                  # the network row's explorer
  printf 'opened: %s\n' "$(tail -1 "$OUT/opened.txt" 2>/dev/null)"
  $x mousemove 478 388 click 1; sleep 4; shot deposit     # Deposit
  printf 'qr: %s\n' "$(zbarimg -q --raw "$OUT/deposit.png" 2>/dev/null)"
}

stop() { tryout_stop_all; }

"${1:-start}" "${@:2}"
