#!/usr/bin/env bash
# Starts the real program under a private Xvfb again and again and prints the median and the
# spread (lowest to highest) of:
#   exec -> calendar mapped, the program's processor time by then, exec -> character shown
#                                                      (quiet start "/n")
#   exec -> calendar mapped, exec -> character shown, exec -> first Speak (the welcome;
#   normal start, two seconds of splash included)
# with no appointments and with 30, and at the end the program's steady memory (PSS) after
# half a minute of rest. Run by hand on a quiet machine, from a built tree:
#   bench/startup.sh [RUNS]        (default 10; BUILD=<build folder> to choose the build)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs="${1:-10}"
build="$(cd "${BUILD:-$here/build}" && pwd)"
bin="$build/bin"
probe="$build/bench/startup_probe"
[ -x "$probe" ] && [ -x "$bin/vocadia" ] || { echo "build first: $probe, $bin/vocadia" >&2; exit 1; }

# shellcheck source=lib.sh
. "$here/bench/lib.sh"
run_inside_xvfb "$@"

make_private_home
# Skins and character in place, as after the first run.
"$bin/vocadia-skins" /Q:A >/dev/null 2>&1
"$bin/vocadia-agent" /Q:A >/dev/null 2>&1

settings() {
    printf '[data]\r\n1run=False\r\n2run=False\r\nlastreboot=%s\r\n' "$(date +%d/%m/%Y)" \
        >"$XDG_CONFIG_HOME/vocadia/Calendar.ini"
}

appointments() {
    rm -f "$VOCADIA_HOME/data.ini"
    [ "$1" -gt 0 ] || return 0
    {
        printf '[alarms]\r\n'
        for ((k = 0; k < $1; k++)); do
            printf '23/58/%s=NAppointment number %d, a few words long\r\n' "$(date -d "+$k day" +%d/%m/%Y)" "$k"
        done
    } >"$VOCADIA_HOME/data.ini"
}

# median and spread of the numbers on stdin
summary() {
    sort -n | awk '{ v[NR] = $1 } END {
        if (NR == 0 || v[1] < 0) { print "      -"; exit }
        m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "%7.0f ms  (%d-%d)\n", m, v[1], v[NR] }'
}

printf 'Runs per row: %s\n' "$runs"
for count in 0 30; do
    appointments "$count"
    for mode in quiet normal; do
        results="$root/results"
        : >"$results"
        for ((i = 0; i < runs; i++)); do
            settings
            if [ "$mode" = quiet ]; then
                "$probe" "$VOCADIA_AGENT_LOG" "$bin/vocadia" /n >>"$results"
            else
                "$probe" --wait-speak "$VOCADIA_AGENT_LOG" "$bin/vocadia" >>"$results"
            fi
            sleep 0.3
        done
        printf '\n%s appointments, %s start\n' "$count" "$([ "$mode" = quiet ] && echo 'quiet (/n)' || echo normal)"
        printf '  exec -> calendar mapped   %s\n' "$(cut -d' ' -f1 "$results" | summary)"
        printf '    processor time by then  %s\n' "$(cut -d' ' -f6 "$results" | summary)"
        printf '  exec -> character shown   %s\n' "$(cut -d' ' -f2 "$results" | summary)"
        [ "$mode" = quiet ] || printf '  exec -> first Speak       %s\n' "$(cut -d' ' -f3 "$results" | summary)"
    done
done

appointments 30
settings
read -r _ _ _ pss own _ < <("$probe" --wait-speak --pss-after 30 "$VOCADIA_AGENT_LOG" "$bin/vocadia")
printf '\nSteady memory after 30 s at rest: PSS %s kB, of it the program'"'"'s own (private dirty) %s kB\n' "$pss" "$own"
