# Sourced by run.sh once console B hosts on 7788: console C, whose relay is
# B's and which hosts nothing, pairs with B's relay through the pairing link
# B shows and copies, then manages it (pauses it from afar).
# Positions are those of fresh folders in 1380×1680 windows: C at x 0, B at x 1400.
C="$WORK/c"
seed c ',"net_hub":"ws://127.0.0.1:7788/hub"'
if [ -n "$A" ] && [ -e "$A/pid" ]; then kill "$(cat "$A/pid")" 2>/dev/null; sleep 1; fi # A is done
start_console c 0 || { check "console C starts" 1; return; }
click 95 160              # C: "Host Relay" (the wizard: it hosts nothing)
click 1495 160            # B: "Host Relay" (its dashboard)
shot bc-01-dashboards 2
# B's rows below its activity move down 55 px for each entry past the first
# (a drive nearly full adds one); the entries are in its settings.
sleep 2
n=$(python3 -c "import json,sys; p=json.load(open(sys.argv[1]))['prefs']; print(min(4, max(1, len(json.loads(p.get('relay_host_activity') or '[]')))))" "$B/admin/account/standalone.json" 2>/dev/null || echo 1)
dy=$(( (n - 1) * 55 ))
# Pauses are generous: on a loaded machine a page takes a moment to be made.
click 1774 $((1136 + dy)) # B: "How it's reached"
shot bc-02-reach 3
click 1788 $((1387 + dy)) # B: "Show a pairing code"
shot bc-03-code 3
click 2678 $((1392 + dy)) # B: "Copy link"
sleep 1
click 440 1182            # C: "Manage a relay on another device"
sleep 3
click 700 162             # C: the pairing code field
sleep 0.5
xdotool key ctrl+v
shot bc-04-pasted 1
click 1330 252            # C: "Pair"
wait_for 25 test -e "$RB/managers.json"
check "console C pairs with B's relay (B keeps C as its manager)" $? "$(grep -h 'relay-manage' "$B/console.log" "$C/console.log" | tail -1)"
shot bc-05-remote-page 3
grep -q "relay_remote" "$C/admin/account/standalone.json"
check "C lists B's relay among its remote relays" $?
click 1298 110            # C: "Pause" on the page of B's relay
wait_for 10 bash -c "[ ! -e '$RB/runner.json' ]"
check "C pauses B's relay from afar: B's runner.json is gone" $?
wait_for 5 closed 7788
check "B's 7788 closes" $?
shot bc-06-paused-from-afar 2
