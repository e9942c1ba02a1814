#!/usr/bin/env bash
# What tovaro-cli shows of transfers under way: progress bars on a terminal, today's plain
# lines without one, and JSON lines that parse with --json.
set -euo pipefail
source "$(dirname "$0")/../support/script_test.bash"
lan_up 2
trap on_test_exit EXIT
lan_exec 2 "$CLI" receive --json >"$(log_of 2)" 2>"$logs/host2.err" &
wait_until 10 grep -q "receiving as" "$logs/host2.err" || fail "host 2 did not start"

files="$TOVARO_LAN_DIR/outbox"
mkdir -p "$files"
head -c $((200 * 1024 * 1024)) /dev/urandom >"$files/big.bin"
size=$(stat -c %s "$files/big.bin")

# JSON: every line parses; started then done, ending at the size; the receiver too.
output=$(lan_exec 1 "$CLI" send --to host2 --json "$files/big.bin" 2>"$(log_of 1)") ||
    fail "send --json exited with $?: $output"
jq -e . <<<"$output" >/dev/null || fail "a line does not parse: $output"
check '[ "$(jq -r .event <<<"$output" | head -n1)" = started ]' "first event: $output"
jq -e --argjson size "$size" 'select(.event == "done") | .bytes == $size and .total == $size' \
    <<<"$output" >/dev/null || fail "no done event at the size: $output"
check '! grep -q "^sent " <<<"$output"' "text lines mixed into --json: $output"
wait_until 10 jq -e --argjson size "$size" 'select(.event == "done") | .bytes == $size' \
    "$(log_of 2)" >/dev/null || fail "the receiver reported no done event: $(cat "$(log_of 2)")"
jq -e . "$(log_of 2)" >/dev/null || fail "a receiver line does not parse"

# A terminal (a pseudo-terminal from script(1)): bars on standard error, redrawn in place.
# Bars are drawn 100 ms after the first progress, and the file crosses an unshaped link in
# about that time, so host 1 sends at 100 MB/s here: two seconds of bars.
ip netns exec "$(lan_host 1)" tc qdisc add dev eth0 root tbf rate 800mbit burst 256kb latency 100ms
script -qec "$(printf '%q ' ip netns exec "$(lan_host 1)" env HOME="$(lan_home 1)" \
    XDG_CONFIG_HOME="$(lan_home 1)/.config" XDG_DATA_HOME="$(lan_home 1)/.local/share" \
    XDG_RUNTIME_DIR="$(lan_home 1)/run" XDG_DOWNLOAD_DIR="$(lan_home 1)/Downloads" \
    "$CLI" send --to host2 "$files/big.bin")" /dev/null >"$logs/tty.txt" 2>&1 ||
    fail "send on a terminal failed: $(tail -c 2000 "$logs/tty.txt")"
grep -q 'big.bin.*\[#*-*\]' "$logs/tty.txt" || fail "no progress bar: $(tail -c 2000 "$logs/tty.txt" | od -c | head)"
grep -q $'\e\\[[0-9]*A' "$logs/tty.txt" || fail "the bar is not redrawn in place"
grep -q "sent big.bin ($size bytes) to host2" "$logs/tty.txt" || fail "no sent line on the terminal"
ip netns exec "$(lan_host 1)" tc qdisc del dev eth0 root

# Without a terminal: only today's plain lines.
output=$(lan_exec 1 "$CLI" send --to host2 "$files/big.bin" 2>"$logs/plain.err") || fail "plain send failed"
check '[ "$output" = "sent big.bin ($size bytes) to host2" ]' "plain output: $output"
check '! grep -q "\[#" "$logs/plain.err"' "a bar was drawn without a terminal"
echo "PASS: progress on terminals, plain lines and JSON"
