#!/usr/bin/env bash
# Two instances on two hosts of a private LAN hear each other, with the right address and port;
# one that falls silent is forgotten after 10 to 13 seconds, and found again when it speaks.
set -euo pipefail
source "$(dirname "$0")/../support/script_test.bash"
lan_up 2
trap on_test_exit EXIT

start_receiver 1
start_receiver 2
port1=$(receiver_port 1)
port2=$(receiver_port 2)

# peer_seen K J: host K lists host J at J's address and receiver port.
peer_seen() {
    health_has "$1" '[.peers[] | select(.address == $address and .transferPort == $port
                      and .name == $name and .platform == "Desktop")] | length == 1' \
        --arg address "$(lan_addr "$2")" --argjson port "$(receiver_port "$2")" --arg name "host$2"
}

wait_until 6 peer_seen 1 2 || fail "host 1 does not list host 2 at 198.18.0.2:$port2"
wait_until 6 peer_seen 2 1 || fail "host 2 does not list host 1 at 198.18.0.1:$port1"
check 'health_has 1 ".peers | length == 1" && health_has 2 ".peers | length == 1"' \
    "an instance lists itself or a peer twice: $(health 1) $(health 2)"

for k in 1 2; do
    log=$(log_of $k)
    grep -qxF "Tovaro: discovery UDP bound on 47872; targets=239.72.78.70, 255.255.255.255, 198.18.0.255" "$log" ||
        fail "host $k did not log the discovery socket and its targets"
    grep -qxF "Tovaro: joined multicast on eth0" "$log" || fail "host $k did not join multicast on eth0"
done
grep -qxF "Tovaro: discovered host2 (Desktop) at 198.18.0.2:$port2" "$(log_of 1)" ||
    fail "host 1 did not log the discovery of host 2"
grep -qxF "Tovaro: discovered host1 (Desktop) at 198.18.0.1:$port1" "$(log_of 2)" ||
    fail "host 2 did not log the discovery of host 1"

# A second instance on host 1, with folders of its own, lists what it hears.
id2=$(health 1 | jq -r '.peers[0].id')
listed=$(lan_exec --instance probe 1 "$CLI" peers --wait 3 2>/dev/null) || fail "peers failed"
grep -qxF "$(printf 'host2\tDesktop\t198.18.0.2:%s\t%s' "$port2" "$id2")" <<<"$listed" ||
    fail "peers does not list host 2 as expected: $listed"

# A paused instance sends no beacons. Its last one went out at most 2 s before the pause, so
# host 1 keeps it for at least 8 s more and drops it within the next expiry pass after 10 s.
kill -STOP "$(host_pid 2)"
paused=$SECONDS
sleep 7
check 'peer_seen 1 2' "host 1 forgot host 2 within 7 s of its last beacons"
wait_until 8 health_has 1 '.peers == []' ||
    fail "host 1 still lists host 2 $((SECONDS - paused)) s after it fell silent"

kill -CONT "$(host_pid 2)"
wait_until 5 peer_seen 1 2 || fail "host 1 did not find host 2 again"
check '[ "$(grep -c "^Tovaro: discovered host2 " "$(log_of 1)")" = 2 ]' \
    "host 1 did not log host 2's return as a new discovery"

# A stopped instance goes quietly, and is forgotten the same way.
pid2=$(host_pid 2)
kill -TERM "$pid2"
wait_until 5 bash -c "! kill -0 $pid2 2>/dev/null" || fail "host 2's instance ignored SIGTERM"
wait_until 15 health_has 1 '.peers == []' || fail "host 1 still lists host 2 after it stopped"
echo "PASS: discovery between two hosts"
