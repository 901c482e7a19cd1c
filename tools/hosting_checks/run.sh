#!/usr/bin/env bash
# The hosting checks, run as a user would: the console started as ./run starts
# it, under Xvfb, on fresh admin folders in a temporary folder (never the real
# home), driven with xdotool, looked at through screenshots. Not run by CI.
#
#   tools/hosting_checks/run.sh            (from the checkout, after a build)
#
# Needs: xvfb, xdotool, x11-apps (xwd), netcat-openbsd, curl, flock, python3,
# and build/tools/hosting_checks/hosting_probe. Screenshots and the consoles'
# logs stay in the printed folder; KEEP=0 removes it at the end.
#
# Sign-in is not typed: the account directory is an outside host, so each
# folder is seeded with what a finished sign-in leaves in the settings
# (account address, device, username) and the app's relay points at loopback.
# Hosting is switched on through the pane's wizard on console A; console B
# is seeded with "relay_host_on" = "on", port 7788 and limits, as a user who
# switched it on before; console C, which hosts nothing, manages B's relay.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
HERE="$ROOT/tools/hosting_checks"
PROBE="$ROOT/build/tools/hosting_checks/hosting_probe"
SCREEN="python3 $HERE/screen.py"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}" # kept when HOME moves
WORK=$(mktemp -d /tmp/hosting-checks.XXXXXX)
SHOTS="$WORK/shots"
mkdir -p "$SHOTS"
PASS_PHRASE="tidal lantern orchard 42"
DISP=${HOSTING_CHECKS_DISPLAY:-:73}
export DISPLAY=$DISP
results=()
pids=()

for tool in Xvfb xdotool xwd nc curl flock python3; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool is missing (apt-get install xvfb xdotool x11-apps netcat-openbsd)" >&2; exit 2; }
done
[ -x "$PROBE" ] || { echo "run.sh: build hosting_probe first (cmake --build build --target hosting_probe)" >&2; exit 2; }
# ./run builds what is out of date on every core: on a shared machine the
# build goes first here, on four, so that ./run finds nothing left to do.
# HOSTING_CHECKS_QUICK=1 skips both and starts the console as ./run does
# after its build step, for trying the checks on a partly built tree.
RUN=./run
if [ "${HOSTING_CHECKS_QUICK:-0}" = 1 ]; then
  RUN=build/runner/Tessaline
else
  (cd "$ROOT" && CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=1 \
     CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime \
     cmake --build build -j4) >"$WORK/build.log" 2>&1 ||
    { echo "run.sh: the build failed (see $WORK/build.log)" >&2; exit 2; }
fi

note() { printf '%s\n' "$*"; }
check() { # check NAME CONDITION-RESULT(0/1) DETAIL
  local verdict=PASS
  [ "$2" -eq 0 ] || verdict=FAIL
  results+=("$verdict: $1${3:+ ($3)}")
  note "$verdict: $1${3:+ ($3)}"
}
shot() { sleep "${2:-1}"; $SCREEN shot "$SHOTS/$1.png"; }
click() { xdotool mousemove "$1" "$2" click 1; }
now_ms() { date +%s%3N; }
wait_for() { # wait_for SECONDS COMMAND...: true once COMMAND succeeds
  local until=$(( $(date +%s) + $1 )); shift
  while ! "$@"; do [ "$(date +%s)" -ge "$until" ] && return 1; sleep 0.1; done
}
answers() { curl -s --max-time 2 "http://127.0.0.1:$1/" >/dev/null; }
closed() { ! answers "$1"; }
lock_held() { ! flock -n "$1/run.lock" true; }

cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  if [ "${KEEP:-1}" = 0 ]; then rm -rf "$WORK"; else note "screens and logs: $WORK"; fi
}
trap cleanup EXIT

# A fresh admin folder with what a finished sign-in leaves, plus extra prefs.
seed() { # seed NAME EXTRA-JSON-MEMBERS
  local top="$WORK/$1"
  mkdir -p "$top/home" "$top/admin/account"
  chmod -R go-rwx "$top/admin"
  cat >"$top/admin/account/standalone.json" <<EOF
{"prefs":{"acct_address":"0x52908400098527886E0F7030069857D2E4169EE7","acct_mode":"seed",
"acct_device":"$(head -c16 /dev/urandom | od -An -tx1 | tr -d ' \n')","acct_joined":"$(now_ms)",
"me_username":"$1"$2},"buddies":"[]"}
EOF
}

# Starts ./run for a folder; the console's pid is ./run's (it execs).
start_console() { # start_console NAME X
  local top="$WORK/$1"
  (cd "$ROOT" && exec env -i PATH=/usr/local/bin:/usr/bin:/bin CCACHE_DIR="$CCACHE_DIR" \
    HOME="$top/home" XDG_DATA_HOME="$top/home/.local/share" STELVANE_ADMIN_DIR="$top/admin" \
    DISPLAY="$DISPLAY" $RUN >"$top/console.log" 2>&1) &
  local pid=$!
  pids+=("$pid")
  echo "$pid" >"$top/pid"
  local win=""
  wait_for 120 bash -c "xdotool search --all --pid $pid --name 'Stelvane Admin' >/dev/null 2>&1" || return 1
  win=$(xdotool search --all --pid "$pid" --name 'Stelvane Admin' | head -1)
  xdotool windowmove "$win" "$2" 0 windowsize "$win" 1380 1680
  sleep 2
}

Xvfb "$DISP" -screen 0 2800x1700x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
pids+=($!)
wait_for 10 xdpyinfo -display "$DISP" >/dev/null 2>&1 || { echo "run.sh: Xvfb did not start" >&2; exit 2; }

# ---- console A: hosting through the pane's wizard
A="$WORK/a"; RA="$A/admin/relay"
seed a ',"net_hub":"ws://127.0.0.1:9/hub"'
start_console a 0 || { check "console A starts" 1; exit 1; }
check "console A starts and stays up" 0 "pid $(cat "$A/pid")"
shot a-01-signed-in 2
click 95 160            # "Host Relay" in the sidebar
shot a-02-wizard-1 2
for step in 2 3 4 5; do
  at=$($SCREEN button "$SHOTS/a-0$step-wizard-$((step - 1)).png" 1200 1380 100 2>/dev/null) || at=""
  [ -n "$at" ] || break
  click $at
  shot "a-0$((step + 1))-wizard-$step" 2
done
at=$($SCREEN button "$SHOTS/a-06-wizard-5.png" 1200 1380 100) || at=""
if [ -n "$at" ]; then
  read -r sx sy <<<"$at"
  click 800 $((sy - 110))   # the pass phrase field above "Start relay"
  xdotool type --delay 20 "$PASS_PHRASE"
  click "$sx" "$sy"         # "Start relay"
fi
wait_for 20 answers 7787
check "the wizard's Start relay switches hosting on" $? "limits.json: $(cat "$RA/limits.json" 2>/dev/null | head -c 60)…"
for i in $(seq 1 30); do "$PROBE" signin ws://127.0.0.1:7787/hub --pass "$PASS_PHRASE" >/dev/null; done # a little load
shot a-07-dashboard 2

reply=$(curl -si --max-time 3 http://127.0.0.1:7787/ | tr -d '\r')
want=$'HTTP/1.1 200 OK\nContent-Type: text/plain; charset=utf-8\nContent-Length: 44\nConnection: close\n\nQuorvel Messaging relay, hosted from an app'
[ "$reply" = "$want" ]
check "curl -i http://127.0.0.1:7787/ gives 200, plain text, the relay's line" $? "$(echo "$reply" | head -1)"
code=$(curl -s -o /dev/null -w '%{http_code}' --max-time 3 -H 'Connection: Upgrade' -H 'Upgrade: websocket' \
  -H 'Sec-WebSocket-Version: 13' -H 'Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==' http://127.0.0.1:7787/other)
[ "$code" = 404 ]
check "an upgrade to a path not ending in /hub gets 404" $? "$code"

said=$("$PROBE" signin ws://127.0.0.1:7787/hub --pass "$PASS_PHRASE")
check "a WebSocket client signs in at /hub with the pass phrase" $? "$said"
said=$("$PROBE" signin ws://127.0.0.1:7787/hub)
[[ "$said" == *'"pass":"needed"'* ]]
check "a client without the pass phrase is refused" $? "$said"

pid=$(cat "$A/pid")
python3 - "$RA/runner.json" "$pid" <<'EOF'
import json, sys, time
r = json.load(open(sys.argv[1]))
ok = list(r) == ["v", "by", "pid", "at"] and r["v"] == 1 and r["by"] == "app" and r["pid"] == int(sys.argv[2]) \
     and isinstance(r["at"], int) and abs(time.time() * 1000 - r["at"]) < 600000
sys.exit(0 if ok else 1)
EOF
check "relay/runner.json is {v:1, by:app, pid, at}" $? "$(cat "$RA/runner.json" 2>/dev/null)"
lock_held "$RA"
check "run.lock is held while it runs" $?

click 1300 112             # "Pause"
wait_for 5 bash -c "[ ! -e '$RA/runner.json' ]"
check "after Pause, runner.json is gone" $?
closed 7787 && ! lock_held "$RA"
check "after Pause, 7787 is closed and run.lock free" $?
shot a-08-paused

nc -l 7787 >/dev/null 2>&1 &
ncpid=$!; pids+=($ncpid)
sleep 0.5
click 1300 112             # "Resume"
taken="Devices on this network can't reach it: port 7787 is taken on this device. Choose another port."
wait_for 15 grep -qF "$taken" "$A/console.log"
check "with nc -l 7787 holding the port, the problem reads as it should" $? "$(grep -F 'port 7787' "$A/console.log" | tail -1)"
sleep 1
kill -0 "$pid" 2>/dev/null && [ -e "$RA/runner.json" ]
check "the console stays up and the relay runs without its door" $?
xdotool mousemove 440 205  # over the "Reachable" chip: its tip tells why
shot a-09-port-taken 2
kill $ncpid 2>/dev/null

click 1300 112; sleep 2     # Pause, then Resume with the port free
click 1300 112
wait_for 15 answers 7787
check "Resume with the port free opens the door again" $?

python3 "$HERE/door_check.py" 127.0.0.1 7787 >"$WORK/door.txt"
while read -r line; do
  check "door: ${line#*: }" "$([[ $line == PASS* ]] && echo 0 || echo 1)"
done <"$WORK/door.txt"

# Handover to the separate relay app, played by hosting_probe.
python3 -c "import json,os,sys,time; p=sys.argv[1]; open(p+'.w','w').write(json.dumps({'v':1,'home':'window','at':int(time.time()*1000)})); os.replace(p+'.w',p)" "$RA/home.json"
t0=$(now_ms)
wait_for 5 test -e "$RA/handover.json"
ok=$?; t1=$(now_ms)
check "home.json with home=window makes handover.json appear within about 2 s" $([ $ok -eq 0 ] && [ $((t1 - t0)) -le 2500 ] && echo 0 || echo 1) "$((t1 - t0)) ms"
wait_for 5 closed 7787
check "7787 closes on the handover" $?
perm=$(stat -c %a "$RA/handover.json" 2>/dev/null)
grep -qF "$PASS_PHRASE" "$RA/handover.json"
clear=$?
[ "$perm" = 600 ] && [ $clear -ne 0 ] && grep -q '"pass":"AFNWTA' "$RA/handover.json"
check "handover.json is owner-only and its pass phrase sealed" $? "mode $perm"
shot a-10-away
"$PROBE" window "$RA" --hold 5000 >"$WORK/window.txt" &
probe=$!
wait_for 10 grep -q "run.lock: taken" "$WORK/window.txt"
check "a second instance (the relay app's side) takes the run lock" $? "$(tr '\n' ';' <"$WORK/window.txt")"
grep -qxF "handover: pass $PASS_PHRASE" "$WORK/window.txt" && grep -qx "handover.json: removed" "$WORK/window.txt"
check "the sealed pass phrase is read there and handover.json removed" $?
shot a-11-window-runs 3
wait "$probe"
xdotool mousemove 530 178 click 1   # "Run it here"
wait_for 20 answers 7787
check "Run it here takes the relay back into the console" $? "$(cat "$RA/runner.json" 2>/dev/null)"
shot a-12-back-here 2

# ---- console B, hosting on 7788, managed from console C
B="$WORK/b"; RB="$B/admin/relay"
seed b ',"relay_host_on":"on","relay_host_port":"7788","net_hub":"ws://127.0.0.1:9/hub"'
mkdir -p "$RB" && chmod 700 "$RB"   # and limits, set before (a small disk, so that a full drive adds no row)
echo '{"v":1,"disk":2000000000,"up":0,"down":0,"month":0,"resetDay":1,"wifiOnly":false,"drive":"","directWhenDown":false,"public":false,"shares":{}}' >"$RB/limits.json"
start_console b 1400 || { check "console B starts" 1; exit 1; }
wait_for 20 answers 7788
check "console B hosts on 7788" $?
[ -f "$HERE/two_consoles.sh" ] && . "$HERE/two_consoles.sh"

printf '\n'; printf '%s\n' "${results[@]}"
failed=$(printf '%s\n' "${results[@]}" | grep -c '^FAIL')
note "$failed failed of ${#results[@]}"
[ "$failed" -eq 0 ]
