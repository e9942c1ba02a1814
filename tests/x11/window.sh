# The main window on a real X display: its size, place, title and minimum size after
# start-up; the close control hides it and the program keeps running; a primary click on the
# tray icon brings it back where it was.
source "$(dirname "$0")/x11.bash"
program=$1

start_display
start_tray
start_program "$program"

wait_for 30 has_main_window || fail "no main window"
window=$(main_window)
wait_for 30 is_viewable "$window" || fail "the main window is not shown"
eval "$(xdotool getwindowgeometry --shell "$window")"
# Centred in the 1600x1000 display, which has no panels that take a work area.
[ "$WIDTH" = 1040 ] && [ "$HEIGHT" = 680 ] || fail "size ${WIDTH}x$HEIGHT"
[ "$X" = 280 ] && [ "$Y" = 160 ] || fail "position $X,$Y"
[ "$(xdotool getwindowname "$window")" = Tovaro ] || fail "title"
xprop -id "$window" WM_NORMAL_HINTS | grep -q 'program specified minimum size: 820 by 560' ||
    fail "minimum size hint: $(xprop -id "$window" WM_NORMAL_HINTS)"

request_close "$window"
wait_for 10 is_hidden "$window" || fail "the close control did not hide the window"
sleep 1
is_running "$program_pid" || fail "the close control ended the program"

wait_for 10 has_tray_icon || fail "no tray icon"
click_window "$(tray_icon)" 8 8 1
wait_for 30 is_viewable "$window" || fail "a click on the tray icon did not show the window"
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$X,$Y,${WIDTH}x$HEIGHT" = "280,160,1040x680" ] || fail "came back at $X,$Y,${WIDTH}x$HEIGHT"
is_running "$program_pid" || fail "the program ended"
echo PASS
