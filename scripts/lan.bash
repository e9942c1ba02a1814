# shellcheck shell=bash
# A private test LAN for running several Tovaro instances side by side. Source this file, then:
#
#   lan_up N                  make N hosts on one bridge; also arranges lan_down on exit
#   lan_exec [--instance NAME] K COMMAND...
#                             run COMMAND on host K (1..N) with its own HOME and XDG folders,
#                             once the host's namespace passed scripts/require-isolated-network
#   lan_addr K                print host K's address
#   lan_home K [NAME]         print the HOME lan_exec gives instance NAME (main) on host K
#   lan_host K                print host K's network namespace name
#   lan_run COMMAND...        run COMMAND as a job that an interrupt of this shell ends at once
#   lan_down                  end what still runs on the LAN and remove it
#
# Everything lives in network namespaces made here: one per host and one for the bridge, joined
# by veth pairs created directly between those namespaces, so the network of the namespace that
# calls lan_up is never touched. Host K has eth0 with 198.18.0.K/24 (reserved for benchmark
# networks), lo up, and a default route out of eth0 so that limited broadcast and multicast
# reach the other hosts. Names are unique per run (tov<pid>n<random>h<K>, ...br).
#
# Each host runs its programs in a UTS namespace of its own with the host name hostK, and every
# instance gets its own HOME, XDG folders and Downloads folder: two instances that shared one
# would share one device_id and take each other's beacons for their own. lan_exec --instance
# gives a second instance on the same host folders of its own.
#
# lan_up exports the LAN's description, so child processes can source this file again and use
# lan_exec and lan_addr on the same LAN:
#   TOVARO_LAN_HOSTS  host namespace names, space separated, host 1 first
#   TOVARO_LAN_ADDRS  their addresses, in the same order
#   TOVARO_LAN_DIR    folder holding each instance's HOME (removed by lan_down)
#   TOVARO_LAN_LIB    this file

TOVARO_LAN_LIB=${TOVARO_LAN_LIB:-$(realpath "${BASH_SOURCE[0]}")}
export TOVARO_LAN_LIB

lan_fail() {
    echo "test-lan: $*" >&2
    return 1
}

lan_up() {
    local count=${1:-}
    [[ $count =~ ^[0-9]+$ ]] && ((count >= 1 && count <= 200)) ||
        lan_fail "host count must be from 1 to 200, not '$count'" || return
    [ -z "${TOVARO_LAN_PREFIX:-}" ] || lan_fail "a LAN is already up in this shell" || return
    command -v ip >/dev/null || lan_fail "ip (iproute2) is missing; run scripts/install-deps" || return
    [ "$(id -u)" -eq 0 ] || lan_fail "making network namespaces needs root" || return

    TOVARO_LAN_PREFIX="tov$$n$((RANDOM % 1000))"
    TOVARO_LAN_OWNER=$BASHPID
    trap 'lan_down' EXIT
    trap 'lan_down; exit 130' INT
    trap 'lan_down; exit 143' TERM
    trap 'lan_down; exit 129' HUP

    TOVARO_LAN_DIR=$(mktemp -d "${TMPDIR:-/tmp}/tovaro-lan.XXXXXX")
    local bridge="${TOVARO_LAN_PREFIX}br"
    ip netns add "$bridge" || return
    ip -n "$bridge" link set lo up
    ip -n "$bridge" link add br0 type bridge
    # No querier runs on this LAN; without snooping the bridge simply floods multicast.
    ip -n "$bridge" link set br0 type bridge mcast_snooping 0
    ip -n "$bridge" link set br0 up

    local hosts=() addrs=() k host
    for ((k = 1; k <= count; k++)); do
        host="${TOVARO_LAN_PREFIX}h$k"
        ip netns add "$host" || return
        ip -n "$host" link add eth0 type veth peer name "port$k" netns "$bridge" || return
        ip -n "$bridge" link set "port$k" master br0 up
        ip -n "$host" link set lo up
        ip -n "$host" addr add "198.18.0.$k/24" broadcast 198.18.0.255 dev eth0
        ip -n "$host" link set eth0 up
        ip -n "$host" route add default dev eth0
        ip -n "$host" route add 224.0.0.0/4 dev eth0
        hosts+=("$host")
        addrs+=("198.18.0.$k")
    done
    export TOVARO_LAN_PREFIX TOVARO_LAN_DIR
    export TOVARO_LAN_HOSTS="${hosts[*]}"
    export TOVARO_LAN_ADDRS="${addrs[*]}"
}

lan_host() {
    local k=$1 hosts
    read -r -a hosts <<<"${TOVARO_LAN_HOSTS:-}"
    [[ $k =~ ^[0-9]+$ ]] && ((k >= 1 && k <= ${#hosts[@]})) ||
        lan_fail "no host $k on this LAN (hosts: ${#hosts[@]})" || return
    echo "${hosts[k - 1]}"
}

lan_addr() {
    local k=$1 addrs
    lan_host "$k" >/dev/null || return
    read -r -a addrs <<<"$TOVARO_LAN_ADDRS"
    echo "${addrs[k - 1]}"
}

lan_exec() {
    local instance=main
    if [ "${1:-}" = --instance ]; then
        instance=$2
        shift 2
    fi
    local k=${1:-}
    shift || true
    [ $# -gt 0 ] || lan_fail "usage: lan_exec [--instance NAME] HOST COMMAND..." || return
    local host
    host=$(lan_host "$k") || return
    local home="$TOVARO_LAN_DIR/h$k-$instance"
    mkdir -p "$home/Downloads" "$home/.config" "$home/.local/share" "$home/.local/state" \
        "$home/.cache" "$home/run"
    chmod 700 "$home/run"
    # The host's namespace is checked like any other before COMMAND starts in it.
    local check
    check="$(dirname "$TOVARO_LAN_LIB")/require-isolated-network"
    ip netns exec "$host" env HOME="$home" XDG_CONFIG_HOME="$home/.config" \
        XDG_DATA_HOME="$home/.local/share" XDG_STATE_HOME="$home/.local/state" \
        XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run" \
        XDG_DOWNLOAD_DIR="$home/Downloads" \
        unshare --uts -- sh -c 'hostname "$0" && "$1" "$2 on $0" && shift && exec "$@"' \
        "host$k" "$check" "$@"
}

# The HOME that lan_exec gives an instance; its inbox is "$(lan_home K)/Downloads/Tovaro".
lan_home() {
    echo "$TOVARO_LAN_DIR/h$1-${2:-main}"
}

# COMMAND runs as a background job, so that a signal to this shell is handled at once rather than
# after COMMAND ends: the job is ended, the LAN taken down, and the shell exits. Standard input
# stays this shell's. Returns COMMAND's status.
lan_run() {
    trap 'lan_stop_run 130' INT
    trap 'lan_stop_run 143' TERM
    trap 'lan_stop_run 129' HUP
    if { : <&0; } 2>/dev/null; then
        "$@" <&0 &
    else
        "$@" &
    fi
    TOVARO_LAN_JOB=$!
    local status=0
    wait "$TOVARO_LAN_JOB" || status=$?
    TOVARO_LAN_JOB=
    return $status
}

lan_stop_run() {
    if [ -n "${TOVARO_LAN_JOB:-}" ]; then
        kill -TERM "$TOVARO_LAN_JOB" 2>/dev/null && wait "$TOVARO_LAN_JOB" 2>/dev/null
    fi
    lan_down
    exit "$1"
}

lan_down() {
    # Only the shell that made the LAN takes it down, not a subshell that inherited the trap.
    [ -n "${TOVARO_LAN_PREFIX:-}" ] && [ "${TOVARO_LAN_OWNER:-}" = "$BASHPID" ] || return 0
    local names name pid
    names=$(ip netns list | awk -v prefix="$TOVARO_LAN_PREFIX" 'index($1, prefix) == 1 { print $1 }')
    for signal in TERM KILL; do
        local left=0
        for name in $names; do
            for pid in $(ip netns pids "$name" 2>/dev/null); do
                kill -s "$signal" "$pid" 2>/dev/null && left=1
            done
        done
        [ $left -eq 1 ] && [ $signal = TERM ] && sleep 0.5
    done
    for name in $names; do
        ip netns del "$name" 2>/dev/null || true
    done
    [ -n "${TOVARO_LAN_DIR:-}" ] && rm -rf "$TOVARO_LAN_DIR"
    unset TOVARO_LAN_PREFIX TOVARO_LAN_DIR TOVARO_LAN_HOSTS TOVARO_LAN_ADDRS TOVARO_LAN_OWNER
    trap - EXIT INT TERM HUP
}
