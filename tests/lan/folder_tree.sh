#!/usr/bin/env bash
# A folder goes whole: its tree arrives with every file intact, minus what is not a file (an
# empty folder, a link), and a second send of the same folder lands beside the first under
# "name (1)" instead of mixing with it.
set -euo pipefail
source "$(dirname "$0")/../support/script_test.bash"
lan_up 2
trap on_test_exit EXIT
start_receiver 2
inbox="$(lan_home 2)/Downloads/Tovaro"

album="$TOVARO_LAN_DIR/outbox/album"
mkdir -p "$album/sub/deep" "$album/Grüße – ünï" "$album/empty/inner"
printf 'top' >"$album/a.txt"
head -c 300000 /dev/urandom >"$album/sub/deep/b.bin"
printf 'unicode' >"$album/Grüße – ünï/c.txt"
ln -s a.txt "$album/link"
ln -s /etc "$album/sub/outside"

sums() {
    (cd "$1" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum)
}
expected=$(sums "$album")

for round in 1 2; do
    output=$(lan_exec 1 "$CLI" send --to host2 "$album" 2>"$(log_of 1)") ||
        fail "send $round exited with $?: $(tail -n 3 "$(log_of 1)")"
    check '[ "$(grep -c "^sent " <<<"$output")" = 3 ]' \
        "send $round printed $(grep -c "^sent " <<<"$output") 'sent' lines for 3 files"
    check 'grep -qF "album: 3 files; skipped 1 empty folder, 2 links" "$(log_of 1)"' \
        "send $round did not sum up what it skipped: $(grep album "$(log_of 1)")"
done

check '[ "$(sums "$inbox/album")" = "$expected" ]' \
    "the first tree differs: $(diff <(sums "$inbox/album") <(echo "$expected"))"
check '[ "$(sums "$inbox/album (1)")" = "$expected" ]' \
    "the second tree differs: $(diff <(sums "$inbox/album (1)") <(echo "$expected"))"
check '[ "$(ls "$inbox")" = "$(printf "album\nalbum (1)")" ]' "the inbox holds: $(ls "$inbox")"
check '[ -z "$(find "$inbox" -type l -o -type d -empty)" ]' \
    "a link or an empty folder arrived: $(find "$inbox" -type l -o -type d -empty)"
echo "PASS: folder tree"
