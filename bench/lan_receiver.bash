# Shared by the benchmarks on a private test LAN of two hosts (sourced, after lan.bash): a
# tovaro-cli receiver on host 2, started fresh for each run, and small helpers for figures.
# Needs $cli (tovaro-cli) and $work (a scratch folder of the run).

mib_per_s() { awk -v b="$1" -v t="$2" 'BEGIN { printf "%.1f", b / 1048576 / t }'; }
kib_of() { awk -v f="$2" '$1 == f":" { print $2 }' "/proc/$1/status"; }
best() { awk -v a="$1" -v b="$2" 'BEGIN { print (b > a ? b : a) }'; }
# The lesser of two figures; an empty first one is none yet.
least() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b < a ? b : a) }'; }

wait_for() {
    local tries=$(($1 * 10))
    shift
    for ((; tries > 0; tries--)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# The port the running receiver listens on, once it has said so.
receiver_port() {
    sed -n 's/^Tovaro: receiver listening on \([0-9]*\)$/\1/p' "$work/receiver.log" 2>/dev/null |
        grep .
}

receiver_job=
# Starts a fresh receiver on host 2, under WRAPPER... when given (a profiler); sets
# receiver_pid to the receiver's own process.
start_receiver() {
    rm -f "$work/receiver.log" # the last receiver's port line must not pass for this one's
    lan_exec 2 "$@" "$cli" receive >"$work/receiver.log" 2>&1 &
    receiver_job=$!
    wait_for 10 receiver_port >/dev/null || { echo "the receiver did not start" >&2; exit 1; }
    local pid
    receiver_pid=
    for pid in $(ip netns pids "$(lan_host 2)"); do
        if [ "$(cat "/proc/$pid/comm")" = tovaro-cli ]; then
            [ -z "$receiver_pid" ] || { echo "host 2 runs two receivers" >&2; exit 1; }
            receiver_pid=$pid
        elif [ $# -eq 0 ]; then
            echo "host 2 runs something besides the receiver" >&2
            exit 1
        fi
    done
}

stop_receiver() {
    [ -n "$receiver_job" ] || return 0
    # Everything on host 2 is this run's; a receiver that was still starting ends too.
    local pid
    for pid in $(ip netns pids "$(lan_host 2)"); do kill -INT "$pid" 2>/dev/null || true; done
    wait "$receiver_job" 2>/dev/null || true
    receiver_job=
}
