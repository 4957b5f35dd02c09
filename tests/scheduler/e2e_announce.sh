#!/usr/bin/env bash
# End to end: the real calendar, started four seconds before an appointment's minute under
# a moved clock on a virtual X server, announces the appointment of the minute it was
# started in (in that minute, or at the next one when the start-up is slow) and the one of
# the next minute,
# rewrites data.ini, and the OK in the message window brings back exactly one new calendar.
#   e2e_announce.sh <folder of the built programs>
set -uo pipefail

bin=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../e2e_lib.sh"

if [ "${2:-}" != "--inside" ]; then
    needs Xvfb faketime
    exec "$here/../with_xvfb.sh" 1280x1024x24 "$here/$(basename "$0")" "$bin" --inside
fi

e2e_home
export VOCADIA_AGENT_LOG=$root/agent.log NO_FAKE_STAT=1

# Tuesday 10 March 2026: a one-off at 09:59, the minute of the start, and at 10:00 a daily
# appointment with the early-warning mark.
target=$(date -d "2026-03-10 10:00:00" +%s)
put_settings lastreboot=10/03/2026
printf '[alarms]\r\n09/59/10/03/2026=NCall mum\r\n10/00/10/03/2026=TWater the plants}\r\n' >"$VOCADIA_HOME/data.ini"

put_parts "$bin"

# Four seconds: time enough to begin saying the first before the second takes the voice.
offset=$((target - $(date +%s) - 4))
[ "$offset" -lt 0 ] || offset="+$offset"
faketime -f "$offset" "$bin/vocadia" /n &

check "the calendar starts" 'waitfor 15 "[ -n \"\$(ours vocadia)\" ]"'
first=$(ours vocadia)
check "the message window opens at the minute" 'waitfor 25 "named \"Alarm Message\""'
check "the appointment is moved to tomorrow" \
    "waitfor 5 'grep -q \"^10/00/11/03/2026=TWater the plants}\"\$'\"'\\r'\"' \"\$VOCADIA_HOME/data.ini\"'"
check "its old minute is retired" "grep -q '^10/00/10/03/2026=nothing' \"\$VOCADIA_HOME/data.ini\""
check "the appointment of the start minute is retired" \
    "grep -q '^09/59/10/03/2026=nothing' \"\$VOCADIA_HOME/data.ini\""

# The log is written by the character engine; a calendar without one has none.
if [ -e "$VOCADIA_AGENT_LOG" ]; then
    # Loose on purpose: a busy machine may delay the speech; bench_scheduler gives the figure.
    spoken_at "the announcement is spoken at the start of its minute" \
        "Water the plants, this alarm will be repeated tomorrow !" '2026-03-10T10:00:0[0-4]\.[0-9]{3}'
    check "the appointment of the start minute is spoken" "grep -qF \$'\\tSpeak\\tCall mum' \"\$VOCADIA_AGENT_LOG\""
else
    echo "note: no character log (no character engine in this build); speech not checked"
fi

# The start-up scan found the start minute's appointment as well: its report (two boxes and
# a question) comes first. Escape answers each, No to the question.
dialog() {
    local w
    for w in $(xdotool search --onlyvisible --name '^(Vocadia|Attention!)$' 2>/dev/null); do
        xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q DIALOG && { echo "$w"; return 0; }
    done
    return 1
}
boxes=0
for _ in 1 2 3; do
    waitfor 5 'dialog >/dev/null' || break
    box=$(dialog)
    xdotool windowfocus --sync "$box" 2>/dev/null
    xdotool key --clearmodifiers Escape
    boxes=$((boxes + 1))
    waitfor 5 "! xdotool search --onlyvisible --name '^(Vocadia|Attention!)\$' 2>/dev/null | grep -qx '$box'"
done
check "the start-up report of the start minute's appointment is answered" "[ $boxes = 3 ]"

# Both announcements are kept on the window, each until its OK: the second OK restarts.
for _ in 1 2; do
    kill -0 "$first" 2>/dev/null || break
    window=$(xdotool search --name "^Alarm Message$" 2>/dev/null | head -n 1)
    if [ -n "$window" ]; then
        xdotool windowfocus --sync "$window" 2>/dev/null
        xdotool key --clearmodifiers space
    fi
    sleep 1
done
check "the OK ends the calendar" "waitfor 15 '! kill -0 $first 2>/dev/null'"
check "one new calendar comes back" 'waitfor 15 "[ -n \"\$(ours vocadia)\" ]"'
sleep 3
again=$(ours vocadia)
check "exactly one calendar runs, a new one" "[ \"\$(echo \$again | wc -w)\" = 1 ] && [ \"\$again\" != \"$first\" ]"
check "the moved appointment is not announced again" \
    '! xdotool search --name "^Alarm Message$" >/dev/null 2>&1'

exit $((failures > 0))
