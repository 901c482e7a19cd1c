# The shared start of the console's try-outs, sourced by tools/*_tryout.sh:
# the tests-only relay on loopback, the console pointed at it through its own
# settings file in a throw-away HOME, shown on a virtual screen.
#
# Before sourcing: ROOT (the checkout). Optional: OUT (where everything goes),
# SCREEN (the X display), BUILD (the build folder).
# Gives: tryout_start, tryout_console, tryout_sign_in, tryout_shot,
# tryout_stop, tryout_prefs (the settings file the console keeps).

OUT=${OUT:-$ROOT/.tmp/tryout}
SCREEN=${SCREEN:-:79}
BUILD=${BUILD:-$ROOT/build}

tryout_prefs() { printf '%s\n' "$OUT/home/.local/share/Stelvane Admin/account/standalone.json"; }

# Starts the relay, the virtual screen and the console, each once.
tryout_start() {
  rm -rf "$OUT" && mkdir -p "$OUT/home" "$OUT/bin"
  local home=$OUT/home
  # The stub browser.
  cat >"$OUT/bin/xdg-open" <<STUB
#!/bin/sh
printf '%s\n' "\$*" >>"$OUT/opened.txt"
STUB
  chmod +x "$OUT/bin/xdg-open"

  "$BUILD/quorvel_messaging/quorvel_wallet_tryout_relay" >"$OUT/relay.out" 2>"$OUT/relay.err" &
  echo $! >"$OUT/relay.pid"
  for _ in $(seq 120); do grep -q '^hub ' "$OUT/relay.out" 2>/dev/null && break; sleep 0.5; done
  local hub
  hub=$(sed -n 's/^hub //p' "$OUT/relay.out")
  [ -n "$hub" ] || { echo "the relay did not start:" >&2; cat "$OUT/relay.err" >&2; exit 1; }

  # The console's settings before its first start: the relay to use.
  local data="$home/.local/share/Stelvane Admin"
  mkdir -p -m 700 "$home/.local" "$home/.local/share" "$data" "$data/account"
  printf '{"prefs":{"net_hub":"%s"}}\n' "$hub" >"$(tryout_prefs)"

  Xvfb "$SCREEN" -screen 0 1280x900x24 -nolisten tcp >"$OUT/xvfb.log" 2>&1 &
  echo $! >"$OUT/xvfb.pid"
  sleep 1
  tryout_console
  echo "hub $hub"
  sed -n 's/^node /node /p' "$OUT/relay.out"
  echo "home $home"
}

# Starts the console (again) on the same home and screen.
tryout_console() {
  env -i PATH="$OUT/bin:/usr/bin:/bin" HOME="$OUT/home" DISPLAY="$SCREEN" LANG=C.UTF-8 \
    "$BUILD/runner/Tessaline" >>"$OUT/console.log" 2>&1 &
  echo $! >"$OUT/console.pid"
}

tryout_shot() { DISPLAY=$SCREEN import -window root "$OUT/$1.png"; echo "$OUT/$1.png"; }

# Where things are on the 1280x900 screen, as the console lays them out:
# the welcome's "Sign in to your account", then the sign-in form as "dev".
tryout_sign_in() {
  local x=xdotool
  DISPLAY=$SCREEN $x mousemove 650 392 click 1; sleep 2
  DISPLAY=$SCREEN $x mousemove 650 192 click 1; sleep 0.3; DISPLAY=$SCREEN $x type --delay 40 dev
  DISPLAY=$SCREEN $x mousemove 650 240 click 1; sleep 0.3; DISPLAY=$SCREEN $x type --delay 40 "dev words tryout"
  DISPLAY=$SCREEN $x key Return; sleep 10
}

# The console's processes: it starts itself again after a sign-in, so the
# first id is not enough; they are the ones running in the throw-away HOME.
tryout_console_pids() {
  local pid
  for pid in $(pgrep -u "$(id -u)" -x Tessaline); do
    { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qxF "HOME=$OUT/home" && echo "$pid"
  done
  return 0
}

# Stops one of what was started (console, relay, xvfb), by its own ids.
tryout_stop_one() {
  if [ "$1" = console ]; then
    local pids
    pids=$(tryout_console_pids)
    # shellcheck disable=SC2086
    [ -n "$pids" ] && kill $pids 2>/dev/null
    for _ in $(seq 40); do [ -z "$(tryout_console_pids)" ] && break; sleep 0.25; done
  else
    [ -f "$OUT/$1.pid" ] && kill "$(cat "$OUT/$1.pid")" 2>/dev/null
  fi
  rm -f "$OUT/$1.pid"
  return 0
}

tryout_stop() {
  for p in console relay xvfb; do tryout_stop_one "$p"; done
}
