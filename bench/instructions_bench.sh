#!/usr/bin/env bash
# Instructions, not seconds: one send of a file from `tovaro-cli send` on host 1 to
# `tovaro-cli receive` on host 2 of a private test LAN, each under valgrind's cachegrind, for
# this build and for a baseline build side by side, and the user-space instructions each side
# ran. Counts do not depend on how fast the machine is or what else it runs, only on how often
# the event loops wake (a few million instructions either way), so they bound a cost that the
# noise of timed rounds on a shared machine hides. They leave out what the kernel does
# (sendfile and splice move the bytes there), so they show how small the user-space share of
# a transfer is, and any difference between the builds is at most that share.
#   BASELINE_BUILD=DIR bench/instructions_bench.sh [BUILD_DIR]     (SIZE_MIB=2048)
# Needs root (network namespaces) and valgrind.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
# shellcheck source=on_lan.bash
source "$here/on_lan.bash"
# shellcheck source=lan_receiver.bash
source "$here/lan_receiver.bash"

build=${1:-$root/build}
size_mib=${SIZE_MIB:-2048}
[ -n "${BASELINE_BUILD:-}" ] || { echo "set BASELINE_BUILD to the build to compare with" >&2; exit 2; }
command -v valgrind >/dev/null || { echo "valgrind is missing" >&2; exit 2; }
for dir in "$build" "$BASELINE_BUILD"; do
    [ -x "$dir/tools/cli/tovaro-cli" ] || { echo "no tovaro-cli in $dir" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tovaro-instructions-bench.XXXXXX")
cleanup() {
    stop_receiver
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

inbox="$(lan_home 2)/Downloads/Tovaro"
grind=(valgrind --tool=cachegrind --cache-sim=no --cachegrind-out-file=/dev/null)
# The "I refs" total cachegrind prints at a process's end.
instructions() { sed -n 's/^==[0-9]*== I *refs: *//p' "$1" | tr -d , | tail -n 1; }

# Prints "sender receiver" instructions for one send with the tovaro-cli of build $1.
measure() {
    cli=$1/tools/cli/tovaro-cli
    start_receiver "${grind[@]}"
    lan_exec 1 "${grind[@]}" "$cli" send --to host2 --wait 30 "$work/bench.bin" \
        >/dev/null 2>"$work/sender.log" || { cat "$work/sender.log" >&2; exit 1; }
    wait_for 30 grep -qF "received bench.bin" "$work/receiver.log" ||
        { echo "the receiver did not report the file" >&2; exit 1; }
    stop_receiver
    cmp -s "$work/bench.bin" "$inbox/bench.bin" || { echo "the file arrived changed" >&2; exit 1; }
    rm -f "$inbox/bench.bin"
    echo "$(instructions "$work/sender.log") $(instructions "$work/receiver.log")"
}

echo "writing a ${size_mib} MiB test file..."
head -c $((size_mib * 1048576)) /dev/urandom >"$work/bench.bin"
read -r this_send this_recv < <(measure "$build")
read -r base_send base_recv < <(measure "$BASELINE_BUILD")
awk -v ts="$this_send" -v tr="$this_recv" -v bs="$base_send" -v br="$base_recv" -v m="$size_mib" 'BEGIN {
    printf "%d MiB, user-space instructions (this build / baseline):\n", m
    printf "  sender   %14d / %14d  ratio %.4f\n", ts, bs, ts / bs
    printf "  receiver %14d / %14d  ratio %.4f\n", tr, br, tr / br
    printf "  both     %14d / %14d  ratio %.4f\n", ts + tr, bs + br, (ts + tr) / (bs + br) }'
