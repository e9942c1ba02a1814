# shellcheck shell=bash
# Shared pieces of the script tests: `source` it, after `set -euo pipefail`.
#
#   CLI                       path of tovaro-cli (the test's first argument)
#   fail MESSAGE              ends the test with MESSAGE and the logs of the instances
#   check CONDITION MESSAGE   fails with MESSAGE unless `eval CONDITION` succeeds
#   wait_until SECONDS CMD... retries CMD every 0.2 s; false when it never succeeded
#   start_receiver K          starts `tovaro-cli receive` on LAN host K, logging to log_of K
#   receiver_port K           the receiver port host K's instance logged
#   health K [FROM]           GET /health of host K's instance, asked from host FROM (K)
#   health_has K FILTER [JQ ARGS...]
#                             whether FILTER (jq) is true of host K's /health answer

root=$(realpath "$(dirname "${BASH_SOURCE[0]}")/../..")
"$root/scripts/require-isolated-network" "$0" || exit
CLI=${1:?usage: $0 PATH-OF-tovaro-cli}
CLI=$(realpath "$CLI")
# shellcheck source=../../scripts/lan.bash
source "$root/scripts/lan.bash"
logs=$(mktemp -d "${TMPDIR:-/tmp}/tovaro-test-logs.XXXXXX")

log_of() {
    echo "$logs/host$1.log"
}

fail() {
    echo "FAIL: $*" >&2
    for log in "$logs"/*.log; do
        [ -f "$log" ] || continue
        echo "----- $(basename "$log")" >&2
        tail -n 40 "$log" >&2
    done
    exit 1
}

check() {
    eval "$1" || fail "$2"
}

wait_until() {
    local tries=$(($1 * 5))
    shift
    for ((; tries > 0; tries--)); do
        "$@" && return 0
        sleep 0.2
    done
    return 1
}

start_receiver() {
    lan_exec "$1" "$CLI" receive >"$(log_of "$1")" 2>&1 &
    wait_until 10 receiver_port "$1" >/dev/null || fail "host $1's instance did not start"
}

receiver_port() {
    sed -n 's/^Tovaro: receiver listening on \([0-9]*\)$/\1/p' "$(log_of "$1")" 2>/dev/null | tail -n 1 | grep .
}

health() {
    local port
    port=$(receiver_port "$1") || return
    lan_exec "${2:-$1}" curl -fs --max-time 5 "http://$(lan_addr "$1"):$port/health"
}

health_has() {
    local answer
    answer=$(health "$1") && [ -n "$answer" ] || return
    jq -e "${@:3}" "$2" <<<"$answer" >/dev/null
}

# The pid of the one process running on host K.
host_pid() {
    ip netns pids "$(lan_host "$1")"
}

on_test_exit() {
    local status=$?
    lan_down
    rm -rf "$logs"
    exit $status
}
