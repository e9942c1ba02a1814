#!/usr/bin/env bash
# A host whose firewall drops the beacons: peers cannot find it, `doctor` there names the
# firewall as the cause, and `send --to-address` still delivers past discovery. Bad addresses
# and hosts with no receiver get one clear line and exit status 3.
set -euo pipefail
source "$(dirname "$0")/../support/script_test.bash"
lan_up 2
trap on_test_exit EXIT
start_receiver 2

# Healthy first: doctor on host 1 hears host 2.
output=$(lan_exec 1 "$CLI" doctor --wait 3 2>&1) || fail "doctor found no peer on a healthy LAN: $output"
grep -q "^  eth0: 198.18.0.1/24; multicast group joined$" <<<"$output" || fail "interfaces: $output"
grep -q "^Own beacon: came back" <<<"$output" || fail "own beacon: $output"
grep -q "^Verdict: discovery works" <<<"$output" || fail "verdict: $output"

# Host 2's firewall (in its own namespace) drops UDP 47872.
ip netns exec "$(lan_host 2)" nft -f - <<'EOF_RULES'
table inet filter {
    chain input {
        type filter hook input priority 0; policy accept;
        udp dport 47872 drop
    }
}
EOF_RULES
status=0
output=$(lan_exec 2 "$CLI" doctor --wait 3 2>&1) || status=$?
check '[ $status = 3 ]' "doctor behind the firewall exited $status: $output"
grep -q "^  chain input: udp dport 47872 drop" <<<"$output" || fail "the rule is not named: $output"
grep -q "^Verdict: the firewall drops beacons" <<<"$output" || fail "verdict: $output"

files="$TOVARO_LAN_DIR/outbox"
mkdir -p "$files"
echo "past the firewall" >"$files/direct.txt"
address="$(lan_addr 2):$(receiver_port 2)"
output=$(lan_exec 1 "$CLI" peers --address "$address" 2>&1) || fail "peers --address: $output"
grep -q "^host2	Desktop	$address	" <<<"$output" || fail "peers --address printed: $output"
output=$(lan_exec 1 "$CLI" send --to-address "$address" "$files/direct.txt" 2>"$(log_of 1)") ||
    fail "send --to-address exited with $?: $output"
grep -qxF "sent direct.txt (18 bytes) to host2" <<<"$output" || fail "send --to-address: $output"
inbox="$(lan_home 2)/Downloads/Tovaro"
cmp -s "$inbox/direct.txt" "$files/direct.txt" || fail "direct.txt did not arrive whole"

# Addresses that lead nowhere: one line each, status 3.
while IFS='|' read -r given expected; do
    status=0
    output=$(lan_exec 1 "$CLI" send --to-address "$given" "$files/direct.txt" 2>&1) || status=$?
    check '[ $status = 3 ]' "--to-address $given exited $status: $output"
    check '[ "$(wc -l <<<"$output")" = 1 ]' "--to-address $given said more than one line: $output"
    grep -q "$expected" <<<"$output" || fail "--to-address $given: $output"
done <<EOF_CASES
nonsense|'nonsense' is not an address
$(lan_addr 2):0|is not an address
$(lan_addr 2):1|no Tovaro receiver at $(lan_addr 2):1
EOF_CASES
echo "PASS: a way through when discovery fails"
