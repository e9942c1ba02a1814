# One program per user: starting Tovaro again while it runs hidden shows the running one's
# window and ends at once with status 0; after the running one is killed outright, what it
# left does not stop the next start.
source "$(dirname "$0")/x11.bash"
program=$1

start_display
start_tray
start_program "$program"
wait_for 30 has_main_window || fail "no main window"
window=$(main_window)
wait_for 30 is_viewable "$window" || fail "the main window is not shown"
request_close "$window"
wait_for 10 is_hidden "$window" || fail "the close control did not hide the window"

status=0
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
    XDG_RUNTIME_DIR="$work/runtime" timeout 20 "$program" >"$work/second.log" 2>&1 || status=$?
[ "$status" = 0 ] || fail "the second start ended with status $status: $(cat "$work/second.log")"
wait_for 30 is_viewable "$window" || fail "the second start did not show the running window"
is_running "$program_pid" || fail "the running program ended"
[ "$(shown_windows | wc -l)" = 1 ] || fail "a second window appeared"

kill -9 "$program_pid"
wait_for 10 has_ended "$program_pid" || fail "the program outlived kill -9"
start_program "$program"
wait_for 30 has_main_window || fail "no window after a start that followed a crash"
echo "PASS: one program per user"
