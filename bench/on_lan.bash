# Sourced first by the benchmarks on a private test LAN of two hosts (with $here, the script's
# folder, and $root set): the script starts again inside a LAN of its own (scripts/test-lan),
# removed when it ends; there it makes sure no real network is visible and gets lan_exec and
# the rest of scripts/lan.bash.
if [ -z "${TOVARO_BENCH_ON_LAN:-}" ]; then
    TOVARO_BENCH_ON_LAN=1 exec "$root/scripts/test-lan" 2 -- "$here/$(basename "$0")" "$@"
fi
# The variable alone proves nothing: it may have come from anywhere.
"$root/scripts/require-isolated-network" "$0" || exit
# shellcheck source=../scripts/lan.bash
source "$TOVARO_LAN_LIB"
