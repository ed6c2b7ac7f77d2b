#!/usr/bin/env bash
# The bash completion of zk4update-cli and zk4sim, sourced into this bash and
# asked as readline asks it (COMP_WORDS, COMP_CWORD), against the built
# programs: the values of --cpu, --rom-size and the bit rates, options from
# the programs' own --help, ports from --list-port-names (with the line's
# --port-map), file names, and a line whose words are never run.
#   completion-test.sh SCRIPT BIN_DIR
set -u
export LC_ALL=C
script=$1
export PATH="$2:$PATH"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=/dev/null
source "$script"
failures=0

# complete EXPECTED WORD...: completes the last word of the line and compares
# the candidates, sorted and joined by blanks.
complete_line() {
    local expected=$1 function
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    function=$(complete -p "$1" | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
    "$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd' ')
    if [ "$got" != "$expected" ]; then
        echo "FAILED: $* -> '$got', expected '$expected'"
        failures=$((failures + 1))
    else
        echo "ok: $* -> $got"
    fi
}

touch "$work/firmware.mot" "$work/firmware.hex"
mkdir "$work/logs"
ln -s /dev/null "$work/ttyFAKE"
map="COM250=$work/ttyFAKE"
marker=$work/ran
# The names-only port list the completion reads: names alone, one a line,
# the port map's among them.
names=$(zk4update-cli --list-port-names --port-map "$map")
if ! grep -qx COM250 <<<"$names" || grep -qv '^COM[0-9]*$' <<<"$names"; then
    echo "FAILED: --list-port-names printed: $names"
    failures=$((failures + 1))
fi
# readline splits "--cpu=R" at "=".
complete_line "RX231 RX630 RX63T" zk4update-cli --cpu R
complete_line "RX630 RX63T" zk4update-cli --cpu = RX6
complete_line "1.5M 128K 12K 16K 192K 1M" zk4update-cli --rom-size 1
complete_line "115200 19200" zk4update-cli --rewrite-speed 1
complete_line "--list-port-names --list-ports" zk4update-cli --list-port
complete_line "--keep-running" zk4sim --keep
complete_line "RX231 RX630 RX63T" zk4sim --cpu ""
complete_line "115200 19200" zk4sim --baud 1
complete_line "COM250" zk4update-cli --port-map "$map" --port COM25
complete_line "COM1,COM250" zk4update-cli --port-map "$map" --ports COM1,COM25
complete_line "$work/firmware.hex $work/firmware.mot" zk4update-cli --image "$work/firm"
complete_line "$work/logs" zk4update-cli --log-dir "$work/l"
complete_line "" zk4update-cli --freq 1
# What the line holds is handed on as one argument, never run.
complete_line "" zk4update-cli --port-map "\$(touch $marker)" --port "\$(touch $marker)"
complete_line "" zk4update-cli --cpu "\$(touch $marker)"
complete_line "" zk4update-cli --image "\$(touch $marker)"
complete_line "" zk4sim --flash-out "\`touch $marker\`"
if [ -e "$marker" ]; then
    echo "FAILED: a word of the line was run"
    failures=$((failures + 1))
fi
[ "$failures" -eq 0 ]
