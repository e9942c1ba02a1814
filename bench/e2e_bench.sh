#!/usr/bin/env bash
# End-to-end benchmark on a private test LAN of two hosts: `tovaro-cli send` on host 1 sends
# one large file to `tovaro-cli receive` on host 2 and, in the same run, socat pipes the same
# file over the same veth link into a file on host 2 (256 KiB blocks, as the receiver reads)
# as the baseline. Rounds alternate which goes first, with a sync before each transfer.
#
# A transfer's time is its output file's last modification minus its creation (birth) time:
# both the receiver and the socat listener create the file once the connection is made, so
# neither figure includes the sender's start-up and discovery, which only Tovaro has.
#
# Prints both throughputs, their ratio, and each instance's peak resident memory for every
# file size (256 MiB and 2 GiB by default), so that the memory shows whether it grows with
# the file. Every received file is checked against the source's SHA-256.
#   bench/e2e_bench.sh [BUILD_DIR]          (SIZES_MIB="256 2048" by default, ROUNDS=3)
# With BASELINE_BUILD=DIR, every round also sends with that build's tovaro-cli (to and from
# its own receiver), so that a change is measured against the code before it, side by side.
# Peak resident memory is the receiver's VmHWM, read before it is stopped, and the sender's
# maximum resident set size from GNU time (/usr/bin/time). Needs root (network namespaces).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
if [ -z "${TOVARO_BENCH_ON_LAN:-}" ]; then
    TOVARO_BENCH_ON_LAN=1 exec "$root/scripts/test-lan" 2 -- "$here/$(basename "$0")" "$@"
fi
# The variable alone proves nothing: it may have come from anywhere.
"$root/scripts/require-isolated-network" "$0" || exit
# shellcheck source=../scripts/lan.bash
source "$TOVARO_LAN_LIB"

build=${1:-$root/build}
cli=$build/tools/cli/tovaro-cli
base_cli=${BASELINE_BUILD:+$BASELINE_BUILD/tools/cli/tovaro-cli}
[ -z "$base_cli" ] || [ -x "$base_cli" ] || { echo "no tovaro-cli in $BASELINE_BUILD" >&2; exit 2; }
sizes_mib=${SIZES_MIB:-256 2048}
rounds=${ROUNDS:-3}
[ -x "$cli" ] || { echo "build the tovaro-cli target first ($cli)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is missing" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tovaro-e2e-bench.XXXXXX")
receiver_job=
cleanup() {
    stop_receiver
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

inbox="$(lan_home 2)/Downloads/Tovaro"
baseline="$(lan_home 2)/baseline.bin"
receiver_addr=$(lan_addr 2)

mib_per_s() { awk -v b="$1" -v t="$2" 'BEGIN { printf "%.1f", b / 1048576 / t }'; }
kib_of() { awk -v f="$2" '$1 == f":" { print $2 }' "/proc/$1/status"; }
best() { awk -v a="$1" -v b="$2" 'BEGIN { print (b > a ? b : a) }'; }
# Seconds between a file's creation and its last write.
write_span() {
    stat -c '%.9W %.9Y' "$1" | awk '$1 > 0 && $2 > $1 { print $2 - $1; ok = 1 }
        END { if (!ok) { print "no creation time on this file system" > "/dev/stderr"; exit 1 } }'
}

wait_for() {
    local tries=$(($1 * 10))
    shift
    for ((; tries > 0; tries--)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

receiver_port() {
    sed -n 's/^Tovaro: receiver listening on \([0-9]*\)$/\1/p' "$work/receiver.log" 2>/dev/null |
        grep -q .
}

# Starts a fresh receiver on host 2; sets receiver_pid.
start_receiver() {
    rm -f "$work/receiver.log" # the last receiver's port line must not pass for this one's
    lan_exec 2 "$cli" receive >"$work/receiver.log" 2>&1 &
    receiver_job=$!
    wait_for 10 receiver_port || { echo "the receiver did not start" >&2; exit 1; }
    receiver_pid=$(ip netns pids "$(lan_host 2)")
    [ "$(cat "/proc/$receiver_pid/comm")" = tovaro-cli ] ||
        { echo "host 2 runs something besides the receiver" >&2; exit 1; }
}

stop_receiver() {
    [ -n "$receiver_job" ] || return 0
    # Everything on host 2 is this run's; a receiver that was still starting ends too.
    local pid
    for pid in $(ip netns pids "$(lan_host 2)"); do kill -INT "$pid" 2>/dev/null || true; done
    wait "$receiver_job" 2>/dev/null || true
    receiver_job=
}

# Sets tcp: one socat copy of the source from host 1 into a file on host 2.
run_socat() {
    local port=$((20000 + round))
    rm -f "$baseline"
    lan_exec 2 socat -b 262144 -u "TCP-LISTEN:$port,bind=$receiver_addr,reuseaddr" \
        "OPEN:$baseline,creat,trunc" &
    local listener=$!
    sync # the previous run's dirty pages must not slow this one down
    lan_exec 1 socat -b 262144 -u "OPEN:$source" "TCP:$receiver_addr:$port,retry=50,interval=0.1"
    wait "$listener"
    [ "$(stat -c %s "$baseline")" = "$bytes" ] || { echo "socat copied a short file" >&2; exit 1; }
    tcp=$(mib_per_s "$bytes" "$(write_span "$baseline")")
    rm -f "$baseline"
}

# Sets http, send_peak and recv_peak: one send of the source to a fresh receiver.
run_tovaro() {
    start_receiver
    sync
    local output
    output=$(lan_exec 1 /usr/bin/time -f %M -o "$work/sender.rss" \
        "$cli" send --to host2 --wait 10 "$source" 2>"$work/sender.log") ||
        { echo "send failed: $output $(cat "$work/sender.log")" >&2; exit 1; }
    [ "$output" = "sent bench.bin ($bytes bytes) to host2" ] ||
        { echo "unexpected send output: $output" >&2; exit 1; }
    wait_for 10 grep -qF "received bench.bin ($bytes bytes)" "$work/receiver.log" ||
        { echo "the receiver did not report the file" >&2; exit 1; }
    recv_peak=$(kib_of "$receiver_pid" VmHWM)
    send_peak=$(tail -n 1 "$work/sender.rss")
    stop_receiver
    http=$(mib_per_s "$bytes" "$(write_span "$inbox/bench.bin")")
    [ "$(sha256sum <"$inbox/bench.bin")" = "$source_sum" ] ||
        { echo "the received file differs from the source" >&2; exit 1; }
    rm -f "$inbox/bench.bin"
}

# Sets base: one send with the baseline build, when there is one.
run_baseline() {
    base=
    [ -n "$base_cli" ] || return 0
    local kept=("$http" "$send_peak" "$recv_peak")
    cli=$base_cli run_tovaro
    base=$http
    http=${kept[0]} send_peak=${kept[1]} recv_peak=${kept[2]}
}

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at start"
summary=()
for size_mib in $sizes_mib; do
    source=$work/bench.bin
    echo "writing a ${size_mib} MiB test file..."
    head -c $((size_mib * 1048576)) /dev/urandom >"$source"
    bytes=$(stat -c %s "$source")
    source_sum=$(sha256sum <"$source")

    best_tcp=0 best_http=0 send_kib=0 recv_kib=0 best_base=0 http=0 send_peak=0 recv_peak=0
    for round in $(seq "$rounds"); do
        # Alternate which goes first, so neither always inherits the other's writeback.
        if [ $((round % 2)) -eq 1 ]; then run_socat; run_baseline; run_tovaro
        else run_tovaro; run_baseline; run_socat; fi
        echo "${size_mib} MiB round $round: socat ${tcp} MiB/s, Tovaro ${http} MiB/s," \
            "peak RSS sender ${send_peak} KiB, receiver ${recv_peak} KiB${base:+, baseline $base MiB/s}"
        [ -z "$base" ] || best_base=$(best "$best_base" "$base")
        best_tcp=$(best "$best_tcp" "$tcp")
        best_http=$(best "$best_http" "$http")
        send_kib=$((send_peak > send_kib ? send_peak : send_kib))
        recv_kib=$((recv_peak > recv_kib ? recv_peak : recv_kib))
    done
    rm -f "$source"
    summary+=("$(awk -v s="$size_mib" -v t="$best_tcp" -v h="$best_http" -v a="$send_kib" \
        -v b="$recv_kib" -v r="$rounds" 'BEGIN {
            printf "file %5d MiB: socat %7.1f MiB/s, Tovaro %7.1f MiB/s, ratio %.2f (best of %d);",
                s, t, h, h / t, r
            printf " peak RSS sender %.1f MiB, receiver %.1f MiB", a / 1024, b / 1024 }')")
    if [ -n "$base_cli" ]; then
        summary+=("$(awk -v s="$size_mib" -v h="$best_http" -v b="$best_base" 'BEGIN {
            printf "file %5d MiB: baseline %7.1f MiB/s, this build / baseline %.3f", s, b, h / b }')")
    fi
done

echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%s\n' "${summary[@]}"
echo "goals: ratio >= 0.90; peak RSS the same for every file size"
