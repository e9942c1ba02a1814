#!/usr/bin/env bash
# Beacon flood benchmark: one instance on loopback hears 1,000 simulated peers, first at the
# rate real peers would send (each every 2 s, ROUNDS rounds of SECONDS_EACH), then as fast as
# a hostile sender might, and idles again once they expired. Each program in turn: the
# headless tovaro-cli and the desktop program (offscreen, software rendering).
#
# Prints, per program and measurement, the instance's CPU use and how late its event loop
# answered: a probe asks the receiver every 10 ms for a path it does not serve (answered on
# the event loop at once; /health would itself be a load, as it lists every peer), so the
# longest answer is the longest stall the probe met. Runs itself inside a network namespace of
# its own.
#   bench/beacon_flood.sh [BUILD_DIR]
#       (PEERS=1000, SECONDS_EACH=10, ROUNDS=3, FAST_RATE=20000, PROGRAMS="tovaro-cli Tovaro")
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
if [ -z "${TOVARO_BENCH_IN_NETNS:-}" ]; then
    TOVARO_BENCH_IN_NETNS=1 exec "$root/scripts/in-netns" "$0" "$@"
fi
# The variable alone proves nothing: it may have come from anywhere.
"$root/scripts/require-isolated-network" "$0" || exit

build=$(realpath "${1:-$root/build}")
peers=${PEERS:-1000}
seconds=${SECONDS_EACH:-10}
rounds=${ROUNDS:-3}
fast_rate=${FAST_RATE:-20000}
programs=${PROGRAMS:-tovaro-cli Tovaro}
for program in $programs; do
    case $program in
        tovaro-cli) binary=$build/tools/cli/tovaro-cli ;;
        Tovaro) binary=$build/shell/Tovaro ;;
        *) echo "unknown program '$program' (tovaro-cli or Tovaro)" >&2; exit 2 ;;
    esac
    [ -x "$binary" ] || { echo "build $program first ($binary)" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tovaro-flood.XXXXXX")
# The driver is plain C++; built here with the guard every socket-opening tool carries.
driver=$work/beacon_flood_driver
c++ -O2 -std=c++20 -pthread -o "$driver" "$here/beacon_flood_driver.cpp" \
    "$root/tests/support/guard/netns_guard.cpp"
instance=
stop_instance() {
    if [ -n "$instance" ]; then
        kill "$instance" 2>/dev/null || true
        wait "$instance" 2>/dev/null || true
        instance=
    fi
}
cleanup() {
    stop_instance
    rm -rf "$work"
}
trap cleanup EXIT

# start_instance PROGRAM: starts it with a home of its own; sets instance and port.
start_instance() {
    local home=$work/home-$1
    mkdir -p "$home/Downloads" "$home/run"
    chmod 700 "$home/run"
    local command=("$build/tools/cli/tovaro-cli" receive)
    [ "$1" = Tovaro ] && command=(env QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software
        "$build/shell/Tovaro")
    HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
        XDG_DOWNLOAD_DIR="$home/Downloads" XDG_RUNTIME_DIR="$home/run" \
        "${command[@]}" >"$work/log-$1" 2>&1 &
    instance=$!
    port=
    for _ in $(seq 100); do
        port=$(sed -n 's/^Tovaro: receiver listening on \([0-9]*\)$/\1/p' "$work/log-$1")
        [ -n "$port" ] && break
        sleep 0.1
    done
    [ -n "$port" ] || { echo "$1 did not start: $(cat "$work/log-$1")" >&2; exit 1; }
    sleep 2 # the rest of start-up: the window, the tray, the first beacon
}

ticks() { awk '{ print $14 + $15 }' "/proc/$instance/stat"; }
hz=$(getconf CLK_TCK)
results=$work/results

# measure PROGRAM ORDER LABEL PEERS RATE: CPU use and probe answers over $seconds while the
# driver sends PEERS' beacons at RATE datagrams a second (PEERS 0: idle).
measure() {
    local program=$1 order=$2 label=$3
    local before start
    before=$(ticks)
    start=$(date +%s.%N)
    "$driver" 127.0.0.1 "$4" "$5" "$seconds" "$port" >"$work/driver"
    local cpu
    cpu=$(awk -v t="$(($(ticks) - before))" -v hz="$hz" -v a="$start" -v b="$(date +%s.%N)" \
        'BEGIN { printf "%.1f", 100 * t / hz / (b - a) }')
    local heard
    heard=$(curl -s --max-time 5 "http://127.0.0.1:$port/health" | jq '.peers | length')
    # A probe that got no answer within 5 s shows as ">5000": the stall was at least that.
    awk '$1 == "probe" { print $2 }' "$work/driver" | sort -n | awk -v order="$order" \
        -v program="$program" -v label="$label" -v cpu="$cpu" -v heard="$heard" \
        -v sent="$(awk '$1 == "sent" { print $2 }' "$work/driver")" '
        function ms(value) { return value >= 5000 ? ">5000" : sprintf("%.1f", value) }
        { v[NR] = $1 }
        END {
            printf "%s\t%-11s %-26s CPU %5s%%   loop answer ms: median %6s  p99 %6s  max %6s  (%4d probes)   datagrams %6d   peers listed %s\n",
                order, program, label, cpu, ms(v[int((NR + 1) / 2)]), ms(v[int(NR * 0.99 + 0.5)]), ms(v[NR]), NR, sent, heard
        }' | tee -a "$results" | cut -f2- >&2
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
for program in $programs; do
    start_instance "$program"
    measure "$program" 0 "idle" 0 0
    for ((round = 1; round <= rounds; round++)); do
        measure "$program" "$round" "flood at 2 s/peer, round $round" "$peers" "$((peers / 2))"
    done
    measure "$program" $((rounds + 1)) "flood at ${fast_rate}/s" "$peers" "$fast_rate"
    sleep 11 # every simulated peer expires
    measure "$program" $((rounds + 2)) "idle again (after expiry)" 0 0
    stop_instance
done

echo
echo "$peers simulated peers, ${seconds} s per measurement; load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
sort -s -n -k1,1 "$results" | cut -f2-
