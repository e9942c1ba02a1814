#!/usr/bin/env bash
# Receive benchmark: uploads one large file with curl to a headless receiver on loopback and,
# in the same run, pipes the same file over plain TCP into a file with socat (256 KiB blocks,
# as the receiver reads) as the baseline.
# Prints both throughputs, their ratio, and the receiver's peak resident memory against an
# idle instance's. Runs itself inside a network namespace of its own.
#   bench/receive_bench.sh [BUILD_DIR]      (SIZE_MIB=2048 by default, ROUNDS=4)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
if [ -z "${TOVARO_BENCH_IN_NETNS:-}" ]; then
    TOVARO_BENCH_IN_NETNS=1 exec "$root/scripts/in-netns" "$0" "$@"
fi
# The variable alone proves nothing: it may have come from anywhere.
"$root/scripts/require-isolated-network" "$0" || exit

build=${1:-$root/build}
driver=$build/bench/receive_bench_driver
size_mib=${SIZE_MIB:-2048}
rounds=${ROUNDS:-4}
[ -x "$driver" ] || { echo "build the receive_bench_driver target first ($driver)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tovaro-bench.XXXXXX")
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

now() { date +%s.%N; }
mib_per_s() { awk -v b="$1" -v t="$2" 'BEGIN { printf "%.1f", b / 1048576 / t }'; }
kib_of() { awk -v f="$2" '$1 == f":" { print $2 }' "/proc/$1/status"; }

# Starts a receiver under $1; sets driver_pid and driver_port.
start_driver() {
    mkdir -p "$1"
    "$driver" "$1" >"$1.port" 2>"$1.log" &
    driver_pid=$!
    pids+=("$driver_pid")
    for _ in $(seq 100); do
        [ -s "$1.port" ] && break
        sleep 0.1
    done
    driver_port=$(head -n1 "$1.port")
    [ -n "$driver_port" ] || { echo "receiver did not start" >&2; exit 1; }
}

source=$work/source.bin
echo "writing a ${size_mib} MiB test file..."
head -c $((size_mib * 1048576)) /dev/urandom >"$source"
bytes=$(stat -c %s "$source")
name=$(printf 'bench.bin' | base64 | tr '+/' '-_')

# Idle reference: a started instance that has received nothing.
start_driver "$work/idle"
sleep 1
idle_kib=$(kib_of "$driver_pid" VmHWM)
kill "$driver_pid"

# Sets tcp: one socat copy of the source over loopback into a file.
run_socat() {
    local port=$((20000 + round))
    rm -f "$work/baseline.bin"
    socat -b 262144 -u "TCP-LISTEN:$port,bind=127.0.0.1,reuseaddr" "OPEN:$work/baseline.bin,creat,trunc" &
    local listener=$!
    sleep 0.3
    sync # the previous run's dirty pages must not slow this one down
    local start=$(now)
    socat -b 262144 -u "OPEN:$source" "TCP:127.0.0.1:$port"
    wait "$listener"
    tcp=$(mib_per_s "$bytes" "$(awk -v a="$start" -v b="$(now)" 'BEGIN { print b - a }')")
    rm -f "$work/baseline.bin"
}

# Sets http and peak: one upload of the source to a fresh receiver.
run_receiver() {
    start_driver "$work/recv$round"
    sync
    local start=$(now)
    local answer
    answer=$(curl -sS -T "$source" -X POST -H "x-tovaro-file-name: $name" \
        "http://127.0.0.1:$driver_port/transfer")
    http=$(mib_per_s "$bytes" "$(awk -v a="$start" -v b="$(now)" 'BEGIN { print b - a }')")
    peak=$(kib_of "$driver_pid" VmHWM)
    kill "$driver_pid"
    [ "$answer" = '{"ok":true}' ] || { echo "unexpected answer: $answer" >&2; exit 1; }
    cmp -s "$source" "$work/recv$round/Downloads/Tovaro/bench.bin" ||
        { echo "received file differs from the source" >&2; exit 1; }
    rm -f "$work/recv$round/Downloads/Tovaro/bench.bin"
}

best_tcp=0 best_http=0 peak_kib=0
for round in $(seq "$rounds"); do
    # Alternate which goes first, so neither always inherits the other's writeback.
    if [ $((round % 2)) -eq 1 ]; then run_socat; run_receiver; else run_receiver; run_socat; fi
    echo "round $round: socat ${tcp} MiB/s, receiver ${http} MiB/s, receiver peak RSS ${peak} KiB"
    best_tcp=$(awk -v a="$best_tcp" -v b="$tcp" 'BEGIN { print (b > a ? b : a) }')
    best_http=$(awk -v a="$best_http" -v b="$http" 'BEGIN { print (b > a ? b : a) }')
    peak_kib=$((peak > peak_kib ? peak : peak_kib))
done

echo "file:               ${size_mib} MiB"
echo "socat TCP baseline: ${best_tcp} MiB/s (best of $rounds)"
echo "HTTP receiver:      ${best_http} MiB/s (best of $rounds)"
awk -v h="$best_http" -v t="$best_tcp" 'BEGIN { printf "ratio:              %.2f (goal >= 0.90)\n", h / t }'
echo "idle peak RSS:      ${idle_kib} KiB"
echo "receiver peak RSS:  ${peak_kib} KiB ($(((peak_kib - idle_kib) / 1024)) MiB above idle, goal <= 32)"
