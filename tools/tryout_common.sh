# What the console's try-outs share (sourced, never run): the try-out network
# on loopback, a console in a throw-away HOME pointed at it through its own
# settings file, the virtual screen, screenshots and the sign-in as "dev".
# Needs ROOT, OUT, SCREEN and BUILD set by the script that sources it;
# TRYOUT_NETWORK_ARGS, when set, are given to the network (its --state
# folder, say). The scripted walk-throughs need Xvfb, xdotool, xprop and
# ImageMagick's import; some read the clipboard with xclip or a code with
# zbarimg (zbar-tools).

# Starts the network; sets HUB and prints "hub …" and "node …".
tryout_relay() {
  "$BUILD/quorvel_messaging/quorvel_tryout_network" ${TRYOUT_NETWORK_ARGS[@]+"${TRYOUT_NETWORK_ARGS[@]}"} \
    >"$OUT/relay.out" 2>"$OUT/relay.err" &
  echo $! >"$OUT/relay.pid"
  for _ in $(seq 240); do grep -q '^hub ' "$OUT/relay.out" 2>/dev/null && break; sleep 0.5; done
  HUB=$(sed -n 's/^hub //p' "$OUT/relay.out")
  [ -n "$HUB" ] || { echo "the network did not start:" >&2; cat "$OUT/relay.err" >&2; exit 1; }
  echo "hub $HUB"
  sed -n 's/^node /node /p' "$OUT/relay.out"
}

# A home of the console's own, set to use the relay before its first start.
tryout_home() {
  local home=$1
  local data="$home/.local/share/Stelvane Admin"
  mkdir -p -m 700 "$home" "$home/.local" "$home/.local/share" "$data" "$data/account"
  printf '{"prefs":{"net_hub":"%s"}}\n' "$HUB" >"$data/account/standalone.json"
}

tryout_screen() {
  # Never a screen someone else's try-out already uses.
  if [ -e "/tmp/.X11-unix/X${SCREEN#:}" ]; then
    echo "the screen $SCREEN is taken: give SCREEN=:N of a free one" >&2
    exit 1
  fi
  Xvfb "$SCREEN" -screen 0 1280x900x24 -nolisten tcp >"$OUT/xvfb.log" 2>&1 &
  echo $! >"$OUT/xvfb.pid"
  sleep 1
}

# Starts a console on HOME $1, its pid in $OUT/$2.pid (default "console").
tryout_console() {
  local home=$1 name=${2:-console}
  local extra=()
  # A desktop's X authority and sound server, found from the real home.
  [ -n "${XAUTHORITY:-}" ] && extra+=(XAUTHORITY="$XAUTHORITY")
  [ -z "${XAUTHORITY:-}" ] && [ -f "${HOME:-/nonexistent}/.Xauthority" ] && extra+=(XAUTHORITY="$HOME/.Xauthority")
  [ -S "${XDG_RUNTIME_DIR:-/nonexistent}/pulse/native" ] && extra+=(PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native")
  # A runtime folder of its own, inside the throw-away home, owner-only as
  # Qt wants it; without one Qt makes one in the system's temporary folder.
  mkdir -p -m 700 "$home/.run"
  chmod 700 "$home/.run"
  env -i PATH="$OUT/bin:/usr/bin:/bin" HOME="$home" XDG_RUNTIME_DIR="$home/.run" DISPLAY="$SCREEN" LANG=C.UTF-8 \
    ${extra[@]+"${extra[@]}"} \
    "$BUILD/runner/Tessaline" >>"$OUT/$name.log" 2>&1 &
  echo $! >"$OUT/$name.pid"
}

# The console running on HOME $1, by its id: signing in starts the console
# again as a new process, so the id kept at its start goes stale.
tryout_console_pid() {
  local home=$1 exe p
  exe=$(readlink -f "$BUILD/runner/Tessaline")
  for p in /proc/[0-9]*; do
    # A console of a build since replaced runs on a deleted file.
    case "$(readlink "$p/exe" 2>/dev/null)" in "$exe" | "$exe (deleted)") ;; *) continue ;; esac
    tr '\0' '\n' <"$p/environ" 2>/dev/null | grep -qx "HOME=$home" && { echo "${p#/proc/}"; return 0; }
  done
  return 1
}

# Stops the console on HOME $1 (kept as $OUT/$2.pid, default "console").
tryout_console_stop() {
  local home=$1 name=${2:-console} pid
  pid=$(tryout_console_pid "$home") || { rm -f "$OUT/$name.pid"; return 0; }
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 40); do kill -0 "$pid" 2>/dev/null || break; sleep 0.25; done
  rm -f "$OUT/$name.pid"
}

shot() { DISPLAY=$SCREEN import -window root "$OUT/$1.png"; echo "$OUT/$1.png"; }

# Where things are on the 1280x900 screen, as the console lays them out:
# the welcome's "Sign in to your account", the sign-in fields. As "dev",
# or as the relay's other account: tryout_sign_in sam "sam words tryout".
tryout_sign_in() {
  local x="xdotool" user=${1:-dev} password=${2:-dev words tryout}
  DISPLAY=$SCREEN $x mousemove 650 392 click 1; sleep 2
  DISPLAY=$SCREEN $x mousemove 650 192 click 1; sleep 0.3; DISPLAY=$SCREEN $x type --delay 40 "$user"
  DISPLAY=$SCREEN $x mousemove 650 240 click 1; sleep 0.3; DISPLAY=$SCREEN $x type --delay 40 "$password"
  DISPLAY=$SCREEN $x key Return
}

# Stops what was started, by the ids kept in $OUT (a console by the id it
# runs under now).
tryout_stop_all() {
  local f home
  for home in "$OUT"/home*; do
    [ -d "$home" ] && tryout_console_stop "$home" unused
  done
  rm -f "$OUT"/console*.pid # ids from before a restart: never killed
  for f in "$OUT"/*.pid; do
    [ -f "$f" ] && kill "$(cat "$f")" 2>/dev/null || true
  done
  rm -f "$OUT"/*.pid
}

# Raises the client window ("Stelvane") of the console on HOME $1.
tryout_raise() {
  local pid w
  pid=$(tryout_console_pid "$1") || return 1
  for w in $(DISPLAY=$SCREEN xdotool search --onlyvisible --name '^Stelvane$'); do
    if DISPLAY=$SCREEN xprop -id "$w" _NET_WM_PID | grep -q "= $pid\$"; then
      DISPLAY=$SCREEN xdotool windowraise "$w"
      sleep 1
      return 0
    fi
  done
  return 1
}

# One console on $OUT/home: the relay, its settings, the screen, the console.
tryout_start_one() {
  [ -d "$OUT" ] && tryout_stop_all # what a run before left going
  rm -rf "$OUT" && mkdir -p "$OUT/home"
  tryout_relay
  tryout_home "$OUT/home"
  tryout_screen
  tryout_console "$OUT/home"
  echo "home $OUT/home"
}

# The settings file the console on HOME $1 (default $OUT/home) keeps.
tryout_prefs() { printf '%s\n' "${1:-$OUT/home}/.local/share/Stelvane Admin/account/standalone.json"; }
