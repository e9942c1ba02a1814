# The tray menu on a real X display: a secondary click on the icon opens the menu, and its
# last entry, "Quit", ends the program, whether the window is shown or hidden.
source "$(dirname "$0")/x11.bash"
program=$1

start_display
start_tray

quit_through_menu() { # shown|hidden
    start_program "$program"
    wait_for 30 has_main_window || fail "no main window"
    local window
    window=$(main_window)
    wait_for 30 is_viewable "$window" || fail "the main window is not shown"
    if [ "$1" = hidden ]; then
        request_close "$window"
        wait_for 10 is_hidden "$window" || fail "the close control did not hide the window"
    fi

    wait_for 10 has_tray_icon || fail "no tray icon"
    local before
    before=$(xdotool search --onlyvisible --class Tovaro | sort)
    # The menu is the program's one new visible window.
    new_menu() {
        first_line "$(comm -13 <(echo "$before") <(xdotool search --onlyvisible --class Tovaro | sort))"
    }
    has_new_menu() { [ -n "$(new_menu)" ]; }
    # A click that reaches the icon before it takes input is lost; the user would click again.
    local attempt
    for attempt in 1 2 3; do
        click_window "$(tray_icon)" 8 8 3
        ! wait_for 3 has_new_menu || break
    done
    has_new_menu || fail "a secondary click did not open the menu ($1)"
    local menu
    menu=$(new_menu)
    eval "$(xdotool getwindowgeometry --shell "$menu")"
    [ "$HEIGHT" -gt 60 ] || fail "menu of height $HEIGHT"
    # "Quit" is the last entry: just above the menu's bottom edge.
    click_window "$menu" $((WIDTH / 2)) $((HEIGHT - 12)) 1
    wait_for 10 has_ended "$program_pid" || fail "Quit did not end the program ($1)"
    wait "$program_pid" || fail "the program ended with status $? ($1)"
}

quit_through_menu hidden
quit_through_menu shown
echo PASS
