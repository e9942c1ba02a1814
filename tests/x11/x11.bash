# Shared by the X11 tests: a virtual display of the test's own with trayer as its system
# tray, the program started on it with a throw-away home, and small probes of its windows.
# Sourced; the test runs inside its own network namespace (ctest wraps it in scripts/in-netns)
# and refuses to start anything anywhere else.
set -euo pipefail

x11_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$x11_dir/../../scripts/require-isolated-network" "$0" || exit
work=$(mktemp -d)
pids=()

cleanup() {
    local pid
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    sleep 0.5
    for pid in "${pids[@]}"; do
        kill -KILL "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    if [ -f "$work/program.log" ]; then
        echo "--- program log" >&2
        cat "$work/program.log" >&2
    fi
    # What the display held, to tell a window never shown from one looked for in vain.
    if [ -n "${DISPLAY:-}" ]; then
        echo "--- the program's windows" >&2
        timeout 10 xwininfo -root -tree 2>/dev/null | grep -i tovaro >&2 || true
        for id in $(timeout 10 xdotool search --name '^Tovaro$' 2>/dev/null); do
            timeout 10 xwininfo -id "$id" 2>/dev/null | grep -E 'Window id|Map State|Width' >&2 || true
        done
    fi
    exit 1
}

# A 1600x1000 display; Xvfb picks a free display number and reports it.
start_display() {
    exec {displayfd}<> <(:)
    Xvfb -displayfd "$displayfd" -screen 0 1600x1000x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    pids+=($!)
    local number
    read -r -t 10 number <&"$displayfd" || fail "Xvfb did not start"
    export DISPLAY=":$number"
}

start_tray() {
    trayer --edge top --align right --widthtype request --height 24 --SetDockType true \
        >"$work/trayer.log" 2>&1 &
    pids+=($!)
    timeout 10 xdotool search --sync --class trayer >/dev/null || fail "trayer did not start"
}

# A session bus of the test's own; the program and every probe started later use it.
start_session_bus() {
    exec {busfd}<> <(:)
    dbus-daemon --session --nofork --nopidfile --print-address="$busfd" >"$work/dbus.log" 2>&1 &
    pids+=($!)
    local address
    read -r -t 10 address <&"$busfd" || fail "dbus-daemon did not start"
    export DBUS_SESSION_BUS_ADDRESS=$address
}

# Starts the program; its pid goes to program_pid. In a sanitizer build the leak check at exit
# is off: what it finds there lies in libdbus and in plugins Qt has already unloaded, and the
# unit tests check the program's own code for leaks.
start_program() {
    export ASAN_OPTIONS="detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
    HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
        XDG_RUNTIME_DIR="$work/runtime" "$1" >"$work/program.log" 2>&1 &
    program_pid=$!
    pids+=("$program_pid")
}

# The ids of the program's windows with the given name that are at least min_width wide.
windows_named() { # name min_width
    local id
    for id in $(xdotool search --name "^$1\$" 2>/dev/null); do
        eval "$(xdotool getwindowgeometry --shell "$id")"
        if [ "$WIDTH" -ge "$2" ]; then
            echo "$id"
        fi
    done
    return 0
}

wait_for() { # seconds command...
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.2
    done
}

is_viewable() { timeout 10 xwininfo -id "$1" | grep -q 'Map State: IsViewable'; }
is_hidden() { ! is_viewable "$1"; }
is_running() { kill -0 "$1" 2>/dev/null; }
has_ended() { ! is_running "$1"; }

first_line() { echo "${1%%$'\n'*}"; }
# The main window once it is shown. Qt may make the native window again before it first shows
# it (when the scene graph settles on its surface), so a window found before that can stay
# unmapped for good: only a viewable one counts.
shown_windows() {
    local id
    for id in $(windows_named Tovaro 200); do
        if is_viewable "$id"; then echo "$id"; fi
    done
    return 0
}
main_window() { first_line "$(shown_windows)"; }
has_main_window() { [ -n "$(main_window)" ]; }
# The icon trayer embedded: the program's small window inside the panel (xdotool's search
# does not list it, so the window tree is read instead).
tray_icon() {
    local id
    for id in $(xwininfo -root -tree |
        awk '/"Tovaro": \("Tovaro"/ { split($5, g, "+"); split(g[1], s, "x"); if (s[1] <= 64) print $1 }'); do
        if is_viewable "$id"; then
            echo "$id"
            return 0
        fi
    done
    return 0
}
has_tray_icon() { [ -n "$(tray_icon)" ]; }

# Asks the window to close as a window manager's close control does (WM_DELETE_WINDOW).
# Every X client call is bounded in time: on a loaded machine one once hung until ctest's limit.
request_close() { timeout 10 python3 "$x11_dir/request_close.py" "$1"; }

click_window() { # id x y button
    timeout 10 xdotool mousemove --window "$1" "$2" "$3" click "$4"
}
