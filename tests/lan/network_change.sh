#!/usr/bin/env bash
# An interface that appears while an instance runs (a cable, a new Wi-Fi network) is taken up
# at the next beacon round: its broadcast target is used and the group is joined on it, with
# no pause and resume by the user. Discovery goes on meanwhile.
set -euo pipefail
source "$(dirname "$0")/../support/script_test.bash"
lan_up 2
trap on_test_exit EXIT
start_receiver 2

# A veth pair inside the host: one end is the new interface, the other keeps it up.
ip -n "$(lan_host 2)" link add extra0 type veth peer name extra1
ip -n "$(lan_host 2)" link set extra1 up
ip -n "$(lan_host 2)" link set extra0 up
ip -n "$(lan_host 2)" addr add 198.19.7.2/24 dev extra0
wait_until 10 grep -q "^Tovaro: network changed: .*198.19.7.2.*targets=.*198.19.7.255" "$(log_of 2)" ||
    fail "the new interface was not taken up"
wait_until 5 grep -qx "Tovaro: joined multicast on extra0" "$(log_of 2)" ||
    fail "the group was not joined on the new interface"

ip -n "$(lan_host 2)" link del extra0
wait_until 10 eval '[ "$(grep -c "^Tovaro: network changed: " "$(log_of 2)")" = 2 ]' ||
    fail "the interface going away was not noticed"
output=$(lan_exec 1 "$CLI" peers --wait 3 2>/dev/null) || fail "host 1 heard no peer"
grep -q "^host2	" <<<"$output" || fail "host 1 did not hear host 2: $output"
echo "PASS: network changes are followed"
