#!/usr/bin/env bash
# The check our scripts run before they start Tovaro or tovaro-cli: it passes only where every
# address is loopback, on the private test LAN (198.18.0.0/15) or IPv6 link-local, and where
# any other is visible the scripts stop before they start anything, also a benchmark told by
# its variable that it already runs in a namespace of its own.
#
# Each case runs in a throwaway network namespace of this test's own, with the address on one
# end of a veth pair whose other end is in the same namespace: no traffic can leave it. The
# scripts are handed stand-ins for the programs that only leave a mark when started.
set -euo pipefail
root=$(realpath "$(dirname "$0")/../..")
check=$root/scripts/require-isolated-network
work=$(mktemp -d "${TMPDIR:-/tmp}/tovaro-isolation.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# with_address ADDRESS COMMAND...: COMMAND's status in a fresh namespace where ADDRESS is
# visible ("-": only loopback); what COMMAND writes to stderr goes to $work/err.
with_address() {
    local status=0
    unshare --net -- bash -c 'ip link set lo up || exit 90
        if [ "$0" != - ]; then
            ip link add d0 type veth peer name d1 && ip link set d0 up &&
                ip addr add "$0" dev d0 || exit 90
        fi
        exec "$@"' "$@" 2>"$work/err" || status=$?
    [ "$status" != 90 ] || fail "could not set up a namespace with $1: $(cat "$work/err")"
    echo "$status"
}

# address|status of the check
while IFS='|' read -r address expected; do
    status=$(with_address "$address" "$check" test)
    [ "$status" = "$expected" ] || fail "with $address the check exited with $status, not $expected"
    if [ "$expected" != 0 ]; then
        grep -qF "refusing to run test: this network namespace reaches a real network (d0 $address)" \
            "$work/err" || fail "with $address the check did not say why: $(cat "$work/err")"
    fi
done <<'EOF_CASES'
-|0
198.18.0.7/24|0
198.19.255.254/16|0
fe80::7/64|0
10.99.0.1/24|77
198.20.0.1/24|77
198.17.255.1/24|77
2001:db8::7/64|77
EOF_CASES

# Stand-ins for tovaro-cli and Tovaro, where each script looks for them.
mkdir -p "$work/build/tools/cli" "$work/build/shell"
for program in "$work/build/tools/cli/tovaro-cli" "$work/build/shell/Tovaro"; do
    printf '#!/bin/sh\ntouch "%s/started"\n' "$work" >"$program"
    chmod +x "$program"
done
cli=$work/build/tools/cli/tovaro-cli

# status|command: every one is refused before it starts a program.
while IFS='|' read -r expected command; do
    rm -f "$work/started"
    # shellcheck disable=SC2086
    status=$(with_address 10.99.0.1/24 env TOVARO_BENCH_IN_NETNS=1 TOVARO_BENCH_ON_LAN=1 $command)
    [ "$status" = "$expected" ] || fail "'$command' exited with $status, not $expected"
    [ ! -e "$work/started" ] || fail "'$command' started a program where a real network is visible"
    grep -qF "refusing to run" "$work/err" || fail "'$command' did not say why: $(cat "$work/err")"
done <<EOF_CASES
77|bash $root/tests/cli/usage_errors.sh $cli
77|bash $root/tests/lan/discovery_two_hosts.sh $cli
77|bash $root/tests/x11/window.sh $work/build/shell/Tovaro
77|bash $root/bench/beacon_flood.sh $work/build
77|bash $root/bench/e2e_bench.sh $work/build
77|bash $root/bench/receive_bench.sh $work/build
EOF_CASES

# scripts/in-netns makes a namespace of its own, and the check passes inside it.
rm -f "$work/started"
status=$(with_address 10.99.0.1/24 "$root/scripts/in-netns" "$cli")
if [ "$status" != 0 ] || [ ! -e "$work/started" ]; then
    fail "in-netns did not run its command ($status): $(cat "$work/err")"
fi
echo "PASS: the network isolation check"
