#!/usr/bin/env bash
# tovaro-cli answers every bad command line with a clear message and its own exit status, and a
# search in a network where nobody answers with "nothing heard".
set -euo pipefail
source "$(dirname "$0")/../support/script_test.bash"
trap 'rm -rf "$logs"' EXIT
cd "$logs"
# The searches start an instance: it keeps its device_id and inbox in here.
export HOME=$logs XDG_DATA_HOME=$logs/.local/share XDG_CONFIG_HOME=$logs/.config
echo data >file.txt
mkfifo pipe

# status|expected message|arguments (separated by spaces)
while IFS='|' read -r expected message arguments; do
    status=0
    # shellcheck disable=SC2086
    "$CLI" $arguments >out.txt 2>err.txt || status=$?
    [ "$status" = "$expected" ] || fail "'$arguments' exited with $status, not $expected"
    grep -qF -- "$message" out.txt err.txt || fail "'$arguments' did not say '$message': $(cat err.txt)"
done <<'EOF_CASES'
2|no command given|
2|unknown command 'fly'|fly
2|unknown option '--fast'|receive --fast
2|unknown option '--to'|peers --to host2
2|option '--wait' needs a value|peers --wait
2|needs a number of seconds|peers --wait soon
2|needs a number of seconds|send file.txt --wait -1
2|unexpected argument 'extra'|peers extra
2|send: no files given|send --to host2
2|no such file: missing.txt|send missing.txt
2|not a regular file or folder: pipe|send pipe
0|usage: tovaro-cli|--help
3|no peers heard within 0.5 s|peers --wait 0.5
3|no peers heard within 0.5 s|send file.txt --wait 0.5
EOF_CASES
echo "PASS: command-line errors"
