#!/usr/bin/env bash
# End to end: the real calendar beside a notification area (trayer) on an X server of its
# own, driven through its real menus with keys as a user would. Every way out ends the
# program with status 0, the icon answers while a message box waits, a restart brings back
# exactly one calendar, and a second start brings the first copy's calendar forward instead
# of running beside it.
#   e2e_shell.sh <folder of the built programs>
set -uo pipefail

bin=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)

. "$here/../e2e_lib.sh"

if [ "${2:-}" != "--inside" ]; then
    needs Xvfb xdotool xwininfo trayer python3
    exec "$here/../with_xvfb.sh" 1366x768x24 "$here/$(basename "$0")" "$bin" --inside
fi

e2e_home
export VOCADIA_AGENT_LOG=$root/agent.log
settings=$XDG_CONFIG_HOME/vocadia/Calendar.ini
put_settings
put_parts "$bin"

panel() { xdotool search --name '^panel$' 2>/dev/null | head -n 1; }
# On a loaded machine the panel can take a while, or trayer can lose a race with the new
# server and quit: it gets a second chance before the test gives up.
for attempt in 1 2; do
    trayer --edge bottom --align right --widthtype pixel --width 120 --height 32 \
        --SetDockType false --SetPartialStrut false >>"$root/trayer.log" 2>&1 &
    tray=$!
    waitfor 30 '[ -n "$(panel)" ] || ! kill -0 $tray 2>/dev/null' && [ -n "$(panel)" ] && break
    kill $tray 2>/dev/null
    [ $attempt = 2 ] && { echo "FAILED: trayer did not start"; cat "$root/trayer.log"; exit 1; }
done
stop_at_exit $tray

# The icon: the window the program embeds into the panel. Its centre on the screen.
icon() {
    xwininfo -children -id "$(panel)" 2>/dev/null | awk '
        /^ +0x/ { for (i = 1; i < NF; i++) if ($i ~ /^[0-9]+x[0-9]+[+-]/) {
            split($i, size, /[x+-]/); split($(i + 1), at, /[+]/)
            if (size[1] > 1) { print at[2] + int(size[1] / 2), at[3] + int(size[2] / 2); found = 1; exit }
        } }
        END { if (!found) exit 1 }'
}
shown() { xdotool search --onlyvisible --pid "$1" 2>/dev/null | sort; }

# Starts a calendar and waits until its icon is in the panel.
start() {
    "$bin/vocadia" /n >>"$root/out.log" 2>&1 &
    calendar=$!
    waitfor 30 'icon >/dev/null' && waitfor 10 '[ -n "$(newest Vocadia)" ]' || return 1
    calendarwindow=$(newest Vocadia)
}
# Right click at x y, wait for the menu to pop up, then press the keys in it.
menu() {
    local x=$1 y=$2 before
    shift 2
    before=$(shown "$calendar")
    xdotool mousemove "$x" "$y" click 3
    # A window that was not shown before: the menu (the word balloon coming and going
    # must not count).
    waitfor 10 '[ -n "$(comm -13 <(echo "$before") <(shown $calendar))" ]' || return 1
    # Once it shows, the menu takes the keyboard; its access keys choose an item.
    sleep 0.5
    xdotool key "$@"
}
traymenu() { menu $(icon) "$@"; }
# The newest shown window with this caption (the calendar itself is called "Vocadia" too).
newest() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | sort -n | tail -n 1; }
# Presses keys in the message box with this caption once it shows.
answer() {
    local box caption=$1
    shift
    waitfor 15 '[ -n "$(newest "$caption")" ] && [ "$(newest "$caption")" != "${calendarwindow:-}" ]' || return 1
    box=$(newest "$caption")
    # No window manager here: the keyboard goes where the focus is put.
    xdotool windowfocus "$box" 2>/dev/null
    sleep 0.3
    xdotool key "$@"
}
# Waits for the calendar to end; true when it ended with status 0.
endsWell() {
    waitfor 20 '! kill -0 $calendar 2>/dev/null' || return 1
    wait "$calendar"
}
spoken() { grep -cF $'\tSpeak\t'"$1" "$VOCADIA_AGENT_LOG" 2>/dev/null; }

# ---- Every way out ----

check "the calendar starts beside the notification area" start
traymenu e # "&Exit"
check "\"&Exit\" in the icon's menu ends it with status 0" endsWell

start
menu 10 100 x # the option menu's "E&XIT"
check "\"E&XIT\" in the option menu ends it with status 0" endsWell

start
waitfor 10 'grep -q "MoveTo" "$VOCADIA_AGENT_LOG"'
sleep 2 # he walks home first
# His menu: his five commands, "Exit Vocadia" the fifth, then Listen (where voice commands
# work) and Hide.
menu 316 170 Down Down Down Down Down Return
check "\"Exit Vocadia\" in the character's menu ends it with status 0" endsWell

start
traymenu s # "&Show the calendar" while it shows: the recovery question
answer 'Warning!.*' Return     # Yes (the caption carries the program's name too)
answer 'Vocadia' Return         # "The calendar will now re-start"
old=$calendar
check "the recovery's restart ends it with status 0" endsWell
check "the restarter's new calendar is not refused" \
    'waitfor 30 "[ -n \"\$(ours vocadia)\" ] && [ \"\$(ours vocadia)\" != $old ]"'
sleep 3
check "exactly one calendar runs after the restart, a new one" \
    '[ "$(ours vocadia | wc -w)" = 1 ] && [ "$(ours vocadia)" != "$old" ]'
for p in $(ours vocadia); do kill "$p" 2>/dev/null; done
waitfor 10 '[ -z "$(ours vocadia)" ]'

# ---- The icon while a message box waits ----

start
traymenu s # the recovery question again, left waiting
waitfor 15 '[ -n "$(newest "Warning!.*")" ]'
traymenu e
check "the icon's menu works while a message box waits, and \"&Exit\" ends with status 0" endsWell

# ---- One copy per user and display ----

start
first=$calendar
before=$(spoken "I am already running!")
timeout 20 "$bin/vocadia" /n >>"$root/out.log" 2>&1
check "a second start ends with status 0" "[ $? = 0 ]"
check "the running copy says it is already running" \
    'waitfor 10 "[ \"\$(spoken \"I am already running!\")\" -gt $before ]"'
check "only the first copy runs" '[ "$(ours vocadia)" = "$first" ]'

traymenu h # "&Hide the calendar"
check "hiding is stored" 'waitfor 10 "grep -q \"^visible=False\" \"$settings\""'
before=$(spoken "I am already running!")
timeout 20 "$bin/vocadia" /n >>"$root/out.log" 2>&1
check "a second start brings a hidden calendar back" 'waitfor 10 "grep -q \"^visible=True\" \"$settings\""'
# Its words come after the calendar: counted only once they are in the log.
waitfor 10 '[ "$(spoken "I am already running!")" -gt $before ]'
said=$(spoken "I am already running!")
python3 - "$XDG_RUNTIME_DIR" <<'PY'
import glob, socket, sys
for path in glob.glob(sys.argv[1] + "/vocadia-*"):
    for message in (b"hide\n", b"show now\n", b"x" * 100000):
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        s.connect(path)
        try:
            s.sendall(message)
        except OSError:
            pass
        s.close()
PY
sleep 2
check "anything but the request is ignored" '[ "$(spoken "I am already running!")" = "$said" ] && kill -0 $first'

traymenu e
check "the first copy still ends with status 0" endsWell

exit $((failures > 0))
