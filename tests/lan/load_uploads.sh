#!/usr/bin/env bash
# 200 uploads of 5 MiB each from one host to another's instance, as many at once as the
# receiver lets one address hold: none is refused, every file arrives whole, under a name of
# its own, and the instance announces 200 receptions.
set -euo pipefail
source "$(dirname "$0")/../support/script_test.bash"
lan_up 2
trap on_test_exit EXIT
start_receiver 2

count=200
sources=8 # files are told apart by content, so a mix-up between connections shows
sums=()
work="$TOVARO_LAN_DIR/load"
mkdir -p "$work"
for ((s = 0; s < sources; s++)); do
    head -c $((5 * 1024 * 1024)) /dev/urandom >"$work/source$s.bin"
    sums[s]=$(sha256sum <"$work/source$s.bin")
done

# One curl with the uploads in parallel, as many as the receiver takes from one address (more
# are closed at once); each bounded in time.
parallel=64
config="$work/curl.config"
url="http://$(lan_addr 2):$(receiver_port 2)/transfer"
for ((i = 1; i <= count; i++)); do
    name=$(printf 'load-%03d.bin' "$i" | base64 | tr '+/' '-_')
    [ "$i" = 1 ] || echo next >>"$config"
    cat >>"$config" <<EOF_TRANSFER
url = "$url"
upload-file = "$work/source$((i % sources)).bin"
request = "POST"
header = "x-tovaro-file-name: $name"
output = "$work/answer$i"
write-out = "%{http_code}\n"
max-time = 240
EOF_TRANSFER
done
codes=$(lan_exec 1 curl -sS --no-progress-meter --parallel --parallel-immediate --parallel-max "$parallel" -K "$config") ||
    fail "curl failed: $(sort "$work"/answer* | uniq -c | head)"
check '[ "$(grep -c "^200$" <<<"$codes")" = "$count" ]' \
    "not every upload got 200: $(sort <<<"$codes" | uniq -c)"
check '! grep -q "^Tovaro: connection refused" "$(log_of 2)"' "the receiver refused connections"

inbox="$(lan_home 2)/Downloads/Tovaro"
for ((i = 1; i <= count; i++)); do
    file="$inbox/$(printf 'load-%03d.bin' "$i")"
    [ -f "$file" ] || fail "$(basename "$file") is missing"
    [ "$(sha256sum <"$file")" = "${sums[i % sources]}" ] || fail "$(basename "$file") differs from its source"
done
check '[ "$(ls "$inbox" | wc -l)" = "$count" ]' "the inbox holds other files: $(ls "$inbox" | head)"
wait_until 10 eval '[ "$(grep -c "^received load-" "$(log_of 2)")" = "$count" ]' ||
    fail "receive announced $(grep -c "^received load-" "$(log_of 2)") of $count receptions"
echo "PASS: $count uploads, $parallel at a time"
