#!/usr/bin/env bash
# Many small files on a private test LAN of two hosts: one `tovaro-cli send` of 1,000 files of
# 16 KiB from host 1 to `tovaro-cli receive` on host 2 (one connection and one POST per file),
# against `tar c | socat` on host 1 into `socat | tar x` on host 2 with the same files over the
# same link (one stream). Rounds alternate which goes first, with a sync before each.
#
# A run's time is from the creation of its first file on host 2 to the last write of its last
# one (tar extracts with -m, so it leaves the times its writes give), so neither figure
# includes program start-up; Tovaro's also leaves out the sender's look at the receiver
# (GET /health, --to-address). The sender's whole command is timed too. Every file received is
# checked against its source.
#   bench/many_files_bench.sh [BUILD_DIR]     (FILES=1000, FILE_KIB=16, ROUNDS=3)
# With PROFILE=DIR, one more Tovaro run goes under `perf record -g` (sender and receiver
# each) and DIR gets both recordings and their reports. Needs root (network namespaces).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
# shellcheck source=on_lan.bash
source "$here/on_lan.bash"
# shellcheck source=lan_receiver.bash
source "$here/lan_receiver.bash"

build=${1:-$root/build}
cli=$build/tools/cli/tovaro-cli
files=${FILES:-1000}
file_kib=${FILE_KIB:-16}
rounds=${ROUNDS:-3}
profile=${PROFILE:-}
[ -x "$cli" ] || { echo "build the tovaro-cli target first ($cli)" >&2; exit 2; }
[ -z "$profile" ] || command -v perf >/dev/null ||
    { echo "perf is missing (scripts/install-deps --perf)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tovaro-many-files-bench.XXXXXX")
tar_dest="$(lan_home 2)/untarred"
cleanup() {
    stop_receiver
    rm -rf "$work" "$tar_dest"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

inbox="$(lan_home 2)/Downloads/Tovaro"
receiver_addr=$(lan_addr 2)
source=$work/files

now() { date +%s.%N; }
per_second() { awk -v n="$files" -v t="$1" 'BEGIN { printf "%.0f", n / t }'; }
# Seconds from the first creation to the last write among the files of a folder.
span_of() {
    find "$1" -type f -exec stat -c '%.9W %.9Y' {} + |
        awk 'NR == 1 || $1 < first { first = $1 } $2 > last { last = $2 }
             END { if (first <= 0) { print "no creation time on this file system" > "/dev/stderr"
                                     exit 1 }
                   print last - first }'
}
# The same files, byte for byte, as the source.
check_copy() {
    [ "$(find "$1" -type f | wc -l)" = "$files" ] || { echo "$2: files are missing" >&2; exit 1; }
    (cd "$1" && sha256sum -c --quiet "$work/sums") >/dev/null ||
        { echo "$2: a received file differs from its source" >&2; exit 1; }
}

received_all() { [ "$(grep -c '^received ' "$work/receiver.log")" -ge "$files" ]; }

# Sets tovaro (files a second over the span) and tovaro_command (over the sender's command).
run_tovaro() {
    start_receiver "$@"
    local port start
    port=$(receiver_port)
    sync
    start=$(now)
    local sender=()
    [ $# -eq 0 ] || sender=(perf record -g -q -o "$profile/sender.perf" --)
    lan_exec 1 "${sender[@]}" "$cli" send --to-address "$receiver_addr:$port" "$source"/* \
        >"$work/sender.log" 2>&1 || { echo "send failed: $(tail -n 3 "$work/sender.log")" >&2; exit 1; }
    tovaro_command=$(per_second "$(awk -v a="$start" -v b="$(now)" 'BEGIN { print b - a }')")
    wait_for 20 received_all || { echo "the receiver did not report every file" >&2; exit 1; }
    stop_receiver
    check_copy "$inbox" Tovaro
    tovaro=$(per_second "$(span_of "$inbox")")
    rm -rf "$inbox"
}

# Sets piped and piped_command: the same files through tar and socat.
run_tar() {
    local port=$((21000 + round)) start
    rm -rf "$tar_dest"
    mkdir -p "$tar_dest"
    lan_exec 2 sh -c "socat -b 262144 -u TCP-LISTEN:$port,bind=$receiver_addr,reuseaddr - |
        tar x -m -C '$tar_dest'" &
    local listener=$!
    sync
    start=$(now)
    lan_exec 1 sh -c "tar c -C '$source' . |
        socat -b 262144 -u - TCP:$receiver_addr:$port,retry=50,interval=0.1"
    wait "$listener"
    piped_command=$(per_second "$(awk -v a="$start" -v b="$(now)" 'BEGIN { print b - a }')")
    check_copy "$tar_dest" tar
    piped=$(per_second "$(span_of "$tar_dest")")
    rm -rf "$tar_dest"
}

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at start"
echo "writing $files files of $file_kib KiB..."
mkdir -p "$source"
head -c $((files * file_kib * 1024)) /dev/urandom |
    split -b $((file_kib * 1024)) -a 5 -d - "$source/file-"
(cd "$source" && sha256sum -- *) >"$work/sums"

best_tovaro=0 best_piped=0 worst_tovaro='' worst_piped=''
for round in $(seq "$rounds"); do
    if [ $((round % 2)) -eq 1 ]; then run_tar; run_tovaro; else run_tovaro; run_tar; fi
    echo "round $round: tar|socat $piped files/s ($piped_command with start-up)," \
        "Tovaro $tovaro files/s ($tovaro_command with start-up)"
    best_tovaro=$(best "$best_tovaro" "$tovaro")
    best_piped=$(best "$best_piped" "$piped")
    worst_tovaro=$(least "$worst_tovaro" "$tovaro")
    worst_piped=$(least "$worst_piped" "$piped")
done
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
awk -v n="$files" -v k="$file_kib" -v t="$best_piped" -v wt="$worst_piped" -v h="$best_tovaro" \
    -v wh="$worst_tovaro" -v r="$rounds" 'BEGIN {
        printf "%d files of %d KiB: tar|socat %d files/s (worst %d), Tovaro %d files/s (worst %d),",
            n, k, t, wt, h, wh
        printf " ratio %.2f (best of %d)\n", h / t, r }'

if [ -n "$profile" ]; then
    mkdir -p "$profile"
    profile=$(cd "$profile" && pwd)
    round=profiled
    run_tovaro perf record -g -q -o "$profile/receiver.perf" --
    echo "profiled run: Tovaro $tovaro files/s ($tovaro_command with start-up)"
    for side in sender receiver; do
        perf report -i "$profile/$side.perf" --stdio --no-children --percent-limit 1 \
            --sort dso,symbol 2>/dev/null >"$profile/$side.txt" || true
        perf report -i "$profile/$side.perf" --stdio --no-children --sort dso \
            2>/dev/null >"$profile/$side-dso.txt" || true
    done
    echo "profiles: $profile/{sender,receiver}{.txt,-dso.txt}"
fi
