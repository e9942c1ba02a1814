# The tray on a desktop whose panel speaks StatusNotifierItem over D-Bus instead of embedding
# icons: on a private session bus a stand-in watcher (status_notifier_probe) sees the item
# register with a colour icon and a menu of the five entries, and clicking "Quit" in that
# exported menu ends the program.
source "$(dirname "$0")/x11.bash"
program=$1
probe=${TOVARO_STATUS_NOTIFIER_PROBE:?the path of status_notifier_probe}

start_display
start_session_bus

"$probe" >"$work/probe.log" 2>&1 &
probe_pid=$!
pids+=("$probe_pid")
wait_for 10 grep -q ready "$work/probe.log" || fail "the watcher did not start: $(cat "$work/probe.log")"

start_program "$program"
wait "$probe_pid" || fail "$(cat "$work/probe.log")"
wait_for 10 has_ended "$program_pid" || fail "Quit in the exported menu did not end the program"
wait "$program_pid" || fail "the program ended with status $?"
echo PASS
