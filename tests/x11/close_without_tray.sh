# On a desktop without a system tray, closing the window ends the program: hidden, it could
# never be shown again nor quit.
source "$(dirname "$0")/x11.bash"
program=$1

start_display
start_program "$program"
wait_for 30 has_main_window || fail "no main window"
window=$(main_window)
wait_for 30 is_viewable "$window" || fail "the main window is not shown"
request_close "$window"
wait_for 10 has_ended "$program_pid" || fail "the close control left the program running without a tray"
wait "$program_pid" && status=0 || status=$?
[ "$status" = 0 ] || fail "the program ended with status $status"
echo "PASS: closing without a tray ends the program"
