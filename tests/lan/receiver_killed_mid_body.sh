#!/usr/bin/env bash
# A receiving instance killed outright in the middle of a body leaves nothing in its inbox:
# the body goes into an unnamed file until it is whole.
set -euo pipefail
source "$(dirname "$0")/../support/script_test.bash"
lan_up 2
trap on_test_exit EXIT
start_receiver 2
inbox="$(lan_home 2)/Downloads/Tovaro"

head -c $((32 * 1024 * 1024)) /dev/urandom >"$TOVARO_LAN_DIR/big.bin"
name=$(printf big.bin | base64 | tr '+/' '-_')
lan_exec 1 curl -sS --max-time 60 --limit-rate 2M -H "x-tovaro-file-name: $name" \
    --data-binary @"$TOVARO_LAN_DIR/big.bin" \
    "http://$(lan_addr 2):$(receiver_port 2)/transfer" >/dev/null 2>&1 &
upload=$!
pid=$(host_pid 2)
# Under way: the receiver holds a file in the inbox open, which no listing shows yet.
wait_until 10 eval 'ls -l /proc/'"$pid"'/fd 2>/dev/null | grep -qF "$inbox/"' ||
    fail "the reception did not start"
sleep 1
check '[ -z "$(ls -A "$inbox")" ]' "a file showed in the inbox before it was whole: $(ls -A "$inbox")"
kill -9 "$pid"
wait "$upload" || true
check '[ -z "$(ls -A "$inbox")" ]' "the killed reception left $(ls -A "$inbox")"
echo "PASS: a killed receiver leaves nothing"
