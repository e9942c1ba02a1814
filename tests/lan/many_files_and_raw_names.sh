#!/usr/bin/env bash
# A batch longer than the activity list reports every one of its files, and names chosen by a
# peer reach the terminal and the log escaped: an escape sequence cannot rewrite the screen
# and a line break cannot forge a line.
set -euo pipefail
source "$(dirname "$0")/../support/script_test.bash"
lan_up 2
trap on_test_exit EXIT
start_receiver 2
inbox="$(lan_home 2)/Downloads/Tovaro"

files="$TOVARO_LAN_DIR/outbox"
mkdir -p "$files"
count=45
for ((i = 1; i <= count; i++)); do
    printf '%s' "$i" >"$files/f$i.txt"
done
output=$(lan_exec 1 "$CLI" send --to host2 "$files"/f*.txt 2>"$(log_of 1)") ||
    fail "send of $count files exited with $?: $(tail -n 3 <<<"$output")"
check '[ "$(grep -c "^sent f[0-9]*.txt (" <<<"$output")" = "$count" ]' \
    "send printed $(grep -c "^sent " <<<"$output") 'sent' lines for $count files"
check '[ "$(ls "$inbox" | wc -l)" = "$count" ]' "the inbox holds $(ls "$inbox" | wc -l) files"
wait_until 10 eval '[ "$(grep -c "^received f" "$(log_of 2)")" = "$count" ]' ||
    fail "receive reported $(grep -c "^received f" "$(log_of 2)") of $count files"

# A raw upload whose name holds an escape sequence and a forged log line (its ":" is stored
# as "_", like any character that is special in a path somewhere).
name=$'evil\e[2J\nTovaro: discovered fake.txt'
encoded=$(printf '%s' "$name" | base64 -w0 | tr '+/' '-_')
lan_exec 1 curl -fsS --max-time 10 -H "x-tovaro-file-name: $encoded" --data-binary x \
    "http://$(lan_addr 2):$(receiver_port 2)/transfer" >/dev/null || fail "the raw upload failed"
wait_until 5 grep -qF 'received evil\x1b[2J\nTovaro_ discovered fake.txt (1 bytes)' "$(log_of 2)" ||
    fail "the name was not printed escaped: $(grep -a evil "$(log_of 2)" | od -c | head)"
check '! grep -q $'"'"'\e'"'"' "$(log_of 2)"' "an escape character reached the terminal"
check '! grep -q "^Tovaro: discovered fake" "$(log_of 2)"' "a line was forged"
echo "PASS: many files and raw names"
