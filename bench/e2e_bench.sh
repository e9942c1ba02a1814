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
# Prints for every file size (256 MiB and 2 GiB by default) both throughputs (best and worst
# round) and the ratio of the best, the CPU seconds per GiB each pair spends (sender and
# receiver, least of the rounds) and their ratio, and each instance's peak resident memory,
# so that the memory shows whether it grows with the file. Every received file is checked
# against the source's SHA-256.
#   bench/e2e_bench.sh [BUILD_DIR]          (SIZES_MIB="256 2048" by default, ROUNDS=3)
# With BASELINE_BUILD=DIR, every round also sends with that build's tovaro-cli (to and from
# its own receiver), so that a change is measured against the code before it, side by side.
# Each process counts for itself: the receiver's VmHWM and its user+system time from
# /proc/PID/stat, read before it is stopped; the sender's, and both socat processes', maximum
# resident set size and user+system time from GNU time (/usr/bin/time). The receiver's time
# includes its start and its idle wait for the sender, a few milliseconds. Needs root
# (network namespaces).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
# shellcheck source=on_lan.bash
source "$here/on_lan.bash"
# shellcheck source=lan_receiver.bash
source "$here/lan_receiver.bash"

build=${1:-$root/build}
cli=$build/tools/cli/tovaro-cli
sizes_mib=${SIZES_MIB:-256 2048}
rounds=${ROUNDS:-3}
[ -x "$cli" ] || { echo "build the tovaro-cli target first ($cli)" >&2; exit 2; }
base_cli=${BASELINE_BUILD:+$BASELINE_BUILD/tools/cli/tovaro-cli}
[ -z "$base_cli" ] || [ -x "$base_cli" ] || { echo "no tovaro-cli in $BASELINE_BUILD" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is missing" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tovaro-e2e-bench.XXXXXX")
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

# CPU seconds of a process from /proc/PID/stat (utime + stime, in clock ticks).
proc_cpu() {
    awk -v hz="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); printf "%.3f", ($12 + $13) / hz }' \
        "/proc/$1/stat"
}
# CPU seconds from a GNU time file written with -f "%U %S".
time_cpu() { tail -n 1 "$1" | awk '{ printf "%.3f", $1 + $2 }'; }
per_gib() { awk -v s="$1" -v b="$2" 'BEGIN { printf "%.2f", s * 1073741824 / b }'; }
# Seconds between a file's creation and its last write.
write_span() {
    stat -c '%.9W %.9Y' "$1" | awk '$1 > 0 && $2 > $1 { print $2 - $1; ok = 1 }
        END { if (!ok) { print "no creation time on this file system" > "/dev/stderr"; exit 1 } }'
}

# Sets tcp and tcp_cpu (both ends' CPU seconds per GiB): one socat copy of the source from
# host 1 into a file on host 2.
run_socat() {
    local port=$((20000 + round))
    rm -f "$baseline"
    lan_exec 2 /usr/bin/time -f "%U %S" -o "$work/socat-listener.time" \
        socat -b 262144 -u "TCP-LISTEN:$port,bind=$receiver_addr,reuseaddr" \
        "OPEN:$baseline,creat,trunc" &
    local listener=$!
    sync # the previous run's dirty pages must not slow this one down
    lan_exec 1 /usr/bin/time -f "%U %S" -o "$work/socat-sender.time" \
        socat -b 262144 -u "OPEN:$source" "TCP:$receiver_addr:$port,retry=50,interval=0.1"
    wait "$listener"
    [ "$(stat -c %s "$baseline")" = "$bytes" ] || { echo "socat copied a short file" >&2; exit 1; }
    tcp=$(mib_per_s "$bytes" "$(write_span "$baseline")")
    tcp_cpu=$(per_gib "$(awk -v a="$(time_cpu "$work/socat-sender.time")" \
        -v b="$(time_cpu "$work/socat-listener.time")" 'BEGIN { print a + b }')" "$bytes")
    rm -f "$baseline"
}

# Sets http, http_cpu (sender and receiver CPU seconds per GiB), send_peak and recv_peak: one
# send of the source to a fresh receiver.
run_tovaro() {
    start_receiver
    sync
    local output
    output=$(lan_exec 1 /usr/bin/time -f "%M %U %S" -o "$work/sender.time" \
        "$cli" send --to host2 --wait 10 "$source" 2>"$work/sender.log") ||
        { echo "send failed: $output $(cat "$work/sender.log")" >&2; exit 1; }
    [ "$output" = "sent bench.bin ($bytes bytes) to host2" ] ||
        { echo "unexpected send output: $output" >&2; exit 1; }
    wait_for 10 grep -qF "received bench.bin ($bytes bytes)" "$work/receiver.log" ||
        { echo "the receiver did not report the file" >&2; exit 1; }
    recv_peak=$(kib_of "$receiver_pid" VmHWM)
    local recv_cpu send_cpu
    recv_cpu=$(proc_cpu "$receiver_pid")
    send_peak=$(tail -n 1 "$work/sender.time" | cut -d' ' -f1)
    send_cpu=$(tail -n 1 "$work/sender.time" | awk '{ printf "%.3f", $2 + $3 }')
    http_cpu=$(per_gib "$(awk -v a="$send_cpu" -v b="$recv_cpu" 'BEGIN { print a + b }')" "$bytes")
    http_send_cpu=$(per_gib "$send_cpu" "$bytes")
    http_recv_cpu=$(per_gib "$recv_cpu" "$bytes")
    stop_receiver
    http=$(mib_per_s "$bytes" "$(write_span "$inbox/bench.bin")")
    [ "$(sha256sum <"$inbox/bench.bin")" = "$source_sum" ] ||
        { echo "the received file differs from the source" >&2; exit 1; }
    rm -f "$inbox/bench.bin"
}

# Sets base and base_cpu: one send with the baseline build, when there is one.
run_baseline() {
    base=
    [ -n "$base_cli" ] || return 0
    local kept=("$http" "$http_cpu" "$http_send_cpu" "$http_recv_cpu" "$send_peak" "$recv_peak")
    cli=$base_cli run_tovaro
    base=$http base_cpu=$http_cpu
    http=${kept[0]} http_cpu=${kept[1]} http_send_cpu=${kept[2]} http_recv_cpu=${kept[3]}
    send_peak=${kept[4]} recv_peak=${kept[5]}
}

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at start"
summary=()
for size_mib in $sizes_mib; do
    source=$work/bench.bin
    echo "writing a ${size_mib} MiB test file..."
    head -c $((size_mib * 1048576)) /dev/urandom >"$source"
    bytes=$(stat -c %s "$source")
    source_sum=$(sha256sum <"$source")

    best_tcp=0 best_http=0 worst_tcp='' worst_http='' send_kib=0 recv_kib=0
    least_tcp_cpu='' least_http_cpu='' least_send_cpu='' least_recv_cpu=''
    best_base=0 worst_base='' least_base_cpu='' http=0 http_cpu=0 http_send_cpu=0 http_recv_cpu=0
    send_peak=0 recv_peak=0
    for round in $(seq "$rounds"); do
        # Alternate which goes first, so neither always inherits the other's writeback.
        if [ $((round % 2)) -eq 1 ]; then run_socat; run_baseline; run_tovaro
        else run_tovaro; run_baseline; run_socat; fi
        echo "${size_mib} MiB round $round: socat ${tcp} MiB/s ${tcp_cpu} CPU s/GiB," \
            "Tovaro ${http} MiB/s ${http_cpu} CPU s/GiB (sender ${http_send_cpu}," \
            "receiver ${http_recv_cpu}), peak RSS sender ${send_peak} KiB, receiver ${recv_peak} KiB" \
            "${base:+, baseline $base MiB/s $base_cpu CPU s/GiB}"
        if [ -n "$base" ]; then
            best_base=$(best "$best_base" "$base")
            worst_base=$(least "$worst_base" "$base")
            least_base_cpu=$(least "$least_base_cpu" "$base_cpu")
        fi
        best_tcp=$(best "$best_tcp" "$tcp")
        best_http=$(best "$best_http" "$http")
        worst_tcp=$(least "$worst_tcp" "$tcp")
        worst_http=$(least "$worst_http" "$http")
        least_tcp_cpu=$(least "$least_tcp_cpu" "$tcp_cpu")
        least_http_cpu=$(least "$least_http_cpu" "$http_cpu")
        least_send_cpu=$(least "$least_send_cpu" "$http_send_cpu")
        least_recv_cpu=$(least "$least_recv_cpu" "$http_recv_cpu")
        send_kib=$((send_peak > send_kib ? send_peak : send_kib))
        recv_kib=$((recv_peak > recv_kib ? recv_peak : recv_kib))
    done
    rm -f "$source"
    summary+=("$(awk -v s="$size_mib" -v t="$best_tcp" -v h="$best_http" -v wt="$worst_tcp" \
        -v wh="$worst_http" -v a="$send_kib" -v b="$recv_kib" -v r="$rounds" 'BEGIN {
            printf "file %5d MiB: socat %7.1f MiB/s (worst %.1f), Tovaro %7.1f MiB/s (worst %.1f),",
                s, t, wt, h, wh
            printf " ratio %.2f (best of %d); peak RSS sender %.1f MiB, receiver %.1f MiB",
                h / t, r, a / 1024, b / 1024 }')")
    summary+=("$(awk -v s="$size_mib" -v t="$least_tcp_cpu" -v h="$least_http_cpu" \
        -v hs="$least_send_cpu" -v hr="$least_recv_cpu" 'BEGIN {
            printf "     %5d MiB: CPU s/GiB socat pair %.2f, Tovaro pair %.2f (sender %.2f,",
                s, t, h, hs
            printf " receiver %.2f), ratio %.2f (least of the rounds)", hr, (t > 0 ? h / t : 0) }')")
    if [ -n "$base_cli" ]; then
        summary+=("$(awk -v s="$size_mib" -v h="$best_http" -v b="$best_base" -v wb="$worst_base" \
            -v hc="$least_http_cpu" -v bc="$least_base_cpu" 'BEGIN {
                printf "     %5d MiB: baseline %7.1f MiB/s (worst %.1f), %.2f CPU s/GiB;", s, b, wb, bc
                printf " this build / baseline: throughput %.3f, CPU %.3f", h / b, hc / bc }')")
    fi
done

echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%s\n' "${summary[@]}"
echo "goals: ratio >= 0.95; CPU per GiB at most 1.1 times the socat pair's;" \
    "peak RSS the same for every file size"
