#!/usr/bin/env bash
# How the program's costs grow with data.ini: makes files of 0, 30, 10,000, 100,000 and
# 1,000,000 lines and measures the real program under a private Xvfb beside a bare Qt window
# (bench/bare_window) in the same run, rounds interleaved (program, window, program, ...).
# Prints medians and spreads (lowest-highest) of:
#   exec -> calendar mapped (quiet start "/n"), and the processor time used by then;
#   memory 6 s after the exec: private dirty and peak resident size, and both above the
#   program started without data.ini;
#   `vocadia list --json`: wall time and peak resident size;
#   the first due minute after a start (minute -> Speak in the character's log) and the
#   processor time of the 15 s around a later due minute, under faketime;
#   rest, character visible: processor share and context switches per second (wake-ups
#   and preemptions), program and window side by side.
# Run by hand from a built tree (bench_store's targets: vocadia, startup_probe, bare_window):
#   bench/scale.sh [ROUNDS]         (default 7; BUILD=<build folder>; PROGRAM=<another vocadia>)
# Shorter runs while developing (each part can be left out with an empty list or 0 rounds):
#   SIZES="0 100000" LIST_SIZES=100000 DUE_SIZES=100000 DUE_ROUNDS=1 IDLE_ROUNDS=1 IDLE_REST=20 \
#   IDLE_SPAN=30 bench/scale.sh 3
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
rounds="${1:-7}"
sizes="${SIZES-0 30 10000 100000 1000000}"
due_sizes="${DUE_SIZES-100000 1000000}"
list_sizes="${LIST_SIZES-100000 1000000}"
due_rounds="${DUE_ROUNDS:-$rounds}"
idle_rounds="${IDLE_ROUNDS:-$rounds}"
idle_rest="${IDLE_REST:-60}"
idle_span="${IDLE_SPAN:-120}"
build="$(cd "${BUILD:-$here/build}" && pwd)"
program="${PROGRAM:-$build/bin/vocadia}" # another build's program, to compare
bin="$(cd "$(dirname "$program")" && pwd)"
probe="$build/bench/startup_probe"
bare="$build/bench/bare_window"
for p in "$probe" "$bare" "$program"; do
    [ -x "$p" ] || { echo "build first: $p" >&2; exit 1; }
done
faketime_lib="$(ls /usr/lib/*/faketime/libfaketime.so.1 2>/dev/null | head -1)"

# shellcheck source=lib.sh
. "$here/bench/lib.sh"
run_inside_xvfb "$@"

make_private_home
mkdir -p "$root/files"
"$bin/vocadia-skins" /Q:A >/dev/null 2>&1
"$bin/vocadia-agent" /Q:A >/dev/null 2>&1

# The due minutes of the faketime runs: tomorrow at 10:00 and 10:01.
anchor="$(date -d 'tomorrow 10:00' '+%Y-%m-%d %H:%M')"
fake_start="$(date -d "$anchor 8 seconds ago" '+%Y-%m-%d %H:%M:%S')"

settings() { # [date dd/mm/yyyy]
    printf '[data]\r\n1run=False\r\n2run=False\r\nlastreboot=%s\r\n' "${1:-$(date +%d/%m/%Y)}" \
        >"$XDG_CONFIG_HOME/vocadia/Calendar.ini"
}

# A decade of appointments, one every few minutes, around the anchor: the past retired (now
# and then an old one-off of an earlier month), the future a third retired and the rest
# daily, a tenth with the warning mark; nothing from two days before the anchor to three
# hours after it but the two due minutes. Small files are one appointment a day.
generate() { # lines file
    python3 - "$1" "$2" "$anchor" <<'PY'
import sys, datetime
lines, path, anchor = int(sys.argv[1]), sys.argv[2], datetime.datetime.strptime(sys.argv[3], "%Y-%m-%d %H:%M")
key = lambda t: t.strftime("%H/%M/%d/%m/%Y")
out = ["[alarms]"]
due = [key(anchor) + "=NThe first due minute", key(anchor + datetime.timedelta(minutes=1)) + "=TThe next due minute"]
if lines <= 100:
    out += due
    for k in range(lines - 2):
        out.append(key(anchor + datetime.timedelta(days=k + 1, minutes=-2)) + "=NAppointment number %d, a few words long" % k)
else:
    step = max(1, 10 * 365 * 1440 // lines)
    t = anchor - datetime.timedelta(minutes=step * (lines // 2))
    gap_from, gap_to = anchor - datetime.timedelta(days=2), anchor + datetime.timedelta(hours=3)
    i = 0
    while len(out) - 1 < lines:
        i += 1
        t += datetime.timedelta(minutes=step)
        if gap_from <= t < gap_to:
            if due:
                out += due
                due = []
            continue
        if t < anchor:
            value = "NOld one-off number %d" % i if i % 50 == 0 and t < anchor - datetime.timedelta(days=62) else "nothing"
        else:
            value = "nothing" if i % 3 == 0 else "TAppointment number %d, a few words long%s" % (i, "}" if i % 10 == 1 else "")
        out.append(key(t) + "=" + value)
with open(path, "w", newline="") as f:
    f.write("\r\n".join(out) + "\r\n")
PY
}

use() { # lines
    rm -f "$VOCADIA_HOME/data.ini"
    [ "$1" -gt 0 ] && cp "$root/files/$1.ini" "$VOCADIA_HOME/data.ini"
    return 0
}

# median and spread of the numbers on stdin, and how many runs missed (a negative number:
# the probe gave up waiting); "-" when there are none
summary() {
    sort -g | awk -v unit="${1:-}" -v digits="${2:-0}" '$1 < 0 { missed++; next } { v[++n] = $1 } END {
        if (n == 0) { print "-"; exit }
        m = (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
        f = "%." digits "f"
        printf(f "%s (" f "-" f ")%s\n", m, unit, v[1], v[n], missed ? " " missed " missed" : "") }'
}
median() { sort -g | awk '$1 >= 0 { v[++n] = $1 } END { if (n == 0) print -1; else print (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2 }'; }
field() { cut -d' ' -f"$1" "$2"; }
# the n-th part (1-based) of the sample field f: cpu_ms:switches:peak_kb:dirty_kb
part() { cut -d' ' -f"$1" "$3" | cut -d: -f"$2"; }
mb() { awk '{ printf "%.1f\n", $1 / 1024 }'; }

for n in $sizes $due_sizes $list_sizes; do
    [ "$n" -gt 0 ] && [ ! -f "$root/files/$n.ini" ] && generate "$n" "$root/files/$n.ini"
done

printf 'Rounds: %s (due minutes %s, rest %s); load at start: %s\n' "$rounds" "$due_rounds" "$idle_rounds" "$(cut -d' ' -f1-3 /proc/loadavg)"

# ---- Start and memory ------------------------------------------------------------------
for n in $sizes; do
    : >"$root/start-$n" ; : >"$root/bare-$n"
    for ((r = 0; r < rounds; r++)); do
        use "$n"; settings
        "$probe" --no-character --samples 6 "$VOCADIA_AGENT_LOG" "$program" /n >>"$root/start-$n" 2>/dev/null
        sleep 0.3
        "$probe" --no-character --samples 6 "$VOCADIA_AGENT_LOG" "$bare" >>"$root/bare-$n" 2>/dev/null
        sleep 0.3
    done
done
printf '\n%-10s %-22s %-20s %-6s %-26s %-22s %-26s\n' lines "exec->calendar ms" "bare window ms" ratio "CPU by then ms" "private dirty MB" "peak resident MB"
for n in $sizes; do
    a="$(field 1 "$root/start-$n" | median)"; b="$(field 1 "$root/bare-$n" | median)"
    printf '%-10s %-22s %-20s %-6s %-26s %-22s %-26s\n' "$n" "$(field 1 "$root/start-$n" | summary)" \
        "$(field 1 "$root/bare-$n" | summary)" "$(awk -v a="$a" -v b="$b" 'BEGIN { if (a > 0 && b > 0) printf "%.2f", a / b; else print "-" }')" \
        "$(field 6 "$root/start-$n" | summary)" "$(part 7 4 "$root/start-$n" | mb | summary "" 1)" "$(part 7 3 "$root/start-$n" | mb | summary "" 1)"
done
first="${sizes%% *}"
if [ "$first" = 0 ] && [ -n "$sizes" ]; then
    d0="$(part 7 4 "$root/start-0" | median)"; p0="$(part 7 3 "$root/start-0" | median)"
    printf '\nAbove the program without data.ini (private dirty, peak), against the file size:\n'
    for n in $sizes; do
        [ "$n" -gt 0 ] || continue
        size="$(stat -c %s "$root/files/$n.ini")"
        printf '  %-8s file %6.1f MB: private dirty +%.1f MB (%.2fx the file), peak +%.1f MB (%.2fx)\n' "$n" \
            "$(awk -v s="$size" 'BEGIN { print s / 1048576 }')" \
            "$(awk -v a="$(part 7 4 "$root/start-$n" | median)" -v z="$d0" 'BEGIN { print (a - z) / 1024 }')" \
            "$(awk -v a="$(part 7 4 "$root/start-$n" | median)" -v z="$d0" -v s="$size" 'BEGIN { print (a - z) * 1024 / s }')" \
            "$(awk -v a="$(part 7 3 "$root/start-$n" | median)" -v z="$p0" 'BEGIN { print (a - z) / 1024 }')" \
            "$(awk -v a="$(part 7 3 "$root/start-$n" | median)" -v z="$p0" -v s="$size" 'BEGIN { print (a - z) * 1024 / s }')"
    done
fi
[ -z "$sizes" ] || printf '  bare window: private dirty %s MB, peak %s MB\n' "$(part 7 4 "$root/bare-$first" | mb | summary "" 1)" "$(part 7 3 "$root/bare-$first" | mb | summary "" 1)"

# ---- The command line --------------------------------------------------------------------
printf '\n`vocadia list --json`:\n'
for n in $list_sizes; do
    use "$n"
    : >"$root/list-$n"
    for ((r = 0; r < rounds; r++)); do
        /usr/bin/time -f '%e %M' -o "$root/time" "$program" list --json >"$root/list.json"
        cat "$root/time" >>"$root/list-$n"
    done
    printf '  %-8s %s s, peak %s MB (file %.1f MB, output %.1f MB)\n' "$n" "$(field 1 "$root/list-$n" | summary "" 2)" \
        "$(field 2 "$root/list-$n" | mb | summary "" 1)" "$(awk -v s="$(stat -c %s "$root/files/$n.ini")" 'BEGIN { print s / 1048576 }')" \
        "$(awk -v s="$(stat -c %s "$root/list.json")" 'BEGIN { print s / 1048576 }')"
done

# ---- Due minutes under faketime -----------------------------------------------------------
if [ -n "$faketime_lib" ]; then
    printf '\nDue minutes (start 8 s before the first; the next one a minute later):\n'
    for n in $due_sizes; do
        : >"$root/due-$n"
        for ((r = 0; r < due_rounds; r++)); do
            use "$n"; settings "$(date -d "$anchor" +%d/%m/%Y)"
            # CPU and switches 58 s and 73 s after the exec: the 15 s around the second due minute
            line="$("$probe" --no-character --samples 58,73 "$VOCADIA_AGENT_LOG" /usr/bin/env \
                LD_PRELOAD="$faketime_lib" FAKETIME="@$fake_start" NO_FAKE_STAT=1 "$program" /n 2>/dev/null)"
            first_speak="$(awk -F'\t' '$2 == "Speak" { print $1; exit }' "$VOCADIA_AGENT_LOG")"
            latency=-1
            [ -n "$first_speak" ] && latency="$(python3 -c 'import sys,datetime; a=datetime.datetime.strptime(sys.argv[1],"%Y-%m-%dT%H:%M:%S.%f"); b=datetime.datetime.strptime(sys.argv[2],"%Y-%m-%d %H:%M"); print(round((a-b).total_seconds()*1000))' "$first_speak" "$anchor")"
            speaks="$(awk -F'\t' '$2 == "Speak"' "$VOCADIA_AGENT_LOG" | wc -l)"
            cpu="$(echo "$line" | awk '{ split($7, a, ":"); split($8, b, ":"); print b[1] - a[1] }')"
            echo "$latency $cpu $speaks" >>"$root/due-$n"
        done
        printf '  %-8s first due minute -> Speak %s ms; CPU over the 15 s around the next %s ms (Speaks seen: %s)\n' "$n" \
            "$(field 1 "$root/due-$n" | summary)" "$(field 2 "$root/due-$n" | summary)" "$(field 3 "$root/due-$n" | tr '\n' ' ')"
    done
fi

# ---- Rest ----------------------------------------------------------------------------------
if [ "$idle_rounds" -gt 0 ]; then
    : >"$root/idle-a"; : >"$root/idle-b"
    end=$((idle_rest + idle_span))
    for ((r = 0; r < idle_rounds; r++)); do
        use 30; settings
        "$probe" --samples "$idle_rest,$end" "$VOCADIA_AGENT_LOG" "$program" /n >"$root/one-a" 2>/dev/null &
        "$probe" --no-character --samples "$idle_rest,$end" "$VOCADIA_AGENT_LOG.bare" "$bare" >"$root/one-b" 2>/dev/null &
        wait
        for s in a b; do
            awk -v span="$idle_span" '{ split($7, x, ":"); split($8, y, ":"); printf "%.3f %.2f\n", (y[1] - x[1]) / span / 10, (y[2] - x[2]) / span }' \
                "$root/one-$s" >>"$root/idle-$s"
        done
    done
    printf '\nAt rest, 30 appointments, %s s after a start, over %s s, side by side:\n' "$idle_rest" "$idle_span"
    printf '  program:     CPU %s %%, %s switches/s\n' "$(field 1 "$root/idle-a" | summary "" 3)" "$(field 2 "$root/idle-a" | summary "" 2)"
    printf '  bare window: CPU %s %%, %s switches/s\n' "$(field 1 "$root/idle-b" | summary "" 3)" "$(field 2 "$root/idle-b" | summary "" 2)"
fi
