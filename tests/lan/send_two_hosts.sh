#!/usr/bin/env bash
# tovaro-cli send delivers files whole from one host of a private LAN to another: empty, one
# byte, large, an unusual name, the same name twice; and reports the failures it meets.
set -euo pipefail
source "$(dirname "$0")/../support/script_test.bash"
lan_up 2
trap on_test_exit EXIT
start_receiver 2

files="$TOVARO_LAN_DIR/outbox"
mkdir -p "$files/a" "$files/b"
: >"$files/empty.bin"
printf x >"$files/one.bin"
head -c $((300 * 1024 * 1024)) /dev/urandom >"$files/large.bin"
name='Grüße an Zoë — № 1.txt'
echo "unusual name" >"$files/$name"
echo first >"$files/a/report.pdf"
echo second >"$files/b/report.pdf"
inbox="$(lan_home 2)/Downloads/Tovaro"

output=$(lan_exec 1 "$CLI" send --to host2 "$files/empty.bin" "$files/one.bin" "$files/large.bin" \
    "$files/$name" "$files/a/report.pdf" "$files/b/report.pdf" 2>"$(log_of 1)") ||
    fail "send exited with $?: $output"

# sent-name stored-name source: every file arrives under the expected name with the same bytes.
while IFS='|' read -r sent stored source; do
    grep -qxF "sent $sent ($(stat -c %s "$files/$source") bytes) to host2" <<<"$output" ||
        fail "no 'sent' line for $sent in: $output"
    [ -f "$inbox/$stored" ] || fail "$stored is not in the inbox: $(ls "$inbox")"
    [ "$(sha256sum <"$inbox/$stored")" = "$(sha256sum <"$files/$source")" ] ||
        fail "$stored differs from what was sent"
    wait_until 5 grep -qF "received $stored (" "$(log_of 2)" || fail "receive did not report $stored"
done <<EOF_CASES
empty.bin|empty.bin|empty.bin
one.bin|one.bin|one.bin
large.bin|large.bin|large.bin
$name|$name|$name
report.pdf|report.pdf|a/report.pdf
report.pdf|report (1).pdf|b/report.pdf
EOF_CASES

# A file the receiver cannot store fails alone: the others still go, and the exit status says so.
mkdir "$inbox/blocked.txt"
echo blocked >"$files/blocked.txt"
status=0
output=$(lan_exec 1 "$CLI" send --to host2 "$files/blocked.txt" "$files/one.bin" 2>>"$(log_of 1)") ||
    status=$?
check '[ $status = 1 ]' "a failed file gave exit status $status"
grep -q "^failed blocked.txt: ." <<<"$output" || fail "no 'failed' line with a reason: $output"
grep -qxF "sent one.bin (1 bytes) to host2" <<<"$output" || fail "the file after the failure: $output"
[ -f "$inbox/one (1).bin" ] || fail "the file after the failure did not arrive"

# Without --to, the one peer there is takes the file.
output=$(lan_exec 1 "$CLI" send "$files/one.bin" 2>>"$(log_of 1)") || fail "send to the first peer: $output"
grep -qxF "sent one.bin (1 bytes) to host2" <<<"$output" || fail "send to the first peer: $output"
[ -f "$inbox/one (2).bin" ] || fail "the file sent to the first peer did not arrive"

# Nobody by that name: nothing is sent.
status=0
lan_exec 1 "$CLI" send --to nobody --wait 3 "$files/one.bin" >/dev/null 2>"$logs/unknown.txt" || status=$?
check '[ $status = 3 ]' "an unknown peer gave exit status $status"
grep -q "no peer named or with the id 'nobody'" "$logs/unknown.txt" ||
    fail "unclear message for an unknown peer: $(cat "$logs/unknown.txt")"
echo "PASS: sending between two hosts"
