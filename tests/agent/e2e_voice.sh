#!/usr/bin/env bash
# End to end: the real calendar on a virtual X server of its own hears a WAV file in place
# of the microphone. "What is the date" makes the character say the date; "hello there"
# makes it say only that it did not understand; and holding Scroll Lock with the key
# repeating starts listening once.
#   e2e_voice.sh <folder of the built programs> <voice_phrase program>
set -uo pipefail

bin=$(cd "$1" && pwd)
phrase=$2
. "$(dirname "$0")/../e2e_lib.sh"
e2e_home
start_xvfb 1280x1024x24 || exit 1
put_settings
put_parts "$bin"
app=""

# Starts the calendar hearing the file given; the character's log goes to log.
run() {
    export VOCADIA_AGENT_LOG=$root/$1.log VOCADIA_VOICE_INPUT=$root/$1.wav
    "$bin/vocadia" /n &
    app=$!
}
stop() {
    kill "$app" 2>/dev/null
    wait "$app" 2>/dev/null
    app=""
}
spoken() { grep -P "\tSpeak\t" "$1" 2>/dev/null | cut -f3-; }

sorry="Sorry, I did not understand that."

"$phrase" "$root/date.wav" "What is the date" en-us 20 || exit 1
run date
check "\"what is the date\" makes the character say the date" \
    'waitfor 40 "spoken \$root/date.log | grep -q \"^The date is, the \""'
check "and nothing else" "! spoken \$root/date.log | grep -qvF \"The date is, the \""
stop

"$phrase" "$root/hello.wav" "Hello there" en-us 20 || exit 1
run hello
check "\"hello there\" is answered with the apology" \
    'waitfor 40 "spoken \$root/hello.log | grep -qxF \"\$sorry\""'
sleep 2
check "and nothing else is said" "[ \"\$(spoken \$root/hello.log | sort -u)\" = \"\$sorry\" ]"
stop

# Three seconds of quiet: heard once after the start, then once more while the key is held.
"$phrase" "$root/quiet.wav" "" || exit 1
run quiet
check "the file is heard once after the start" \
    'waitfor 40 "[ \"\$(grep -cP \"\tListen\" \$root/quiet.log 2>/dev/null)\" = 1 ]"'
sleep 4
character=$(xdotool search --onlyvisible --name '^Max$' 2>/dev/null | head -n 1)
check "the character is on the screen" '[ -n "$character" ]'
if [ -n "$character" ]; then
    xset r on
    xset r rate 200 30
    xdotool mousemove --window "$character" 20 20 click 1
    xdotool windowfocus --sync "$character" 2>/dev/null
    sleep 0.5
    xdotool keydown Scroll_Lock
    sleep 1.5
    xdotool keyup Scroll_Lock
    sleep 1
    check "holding Scroll Lock with the key repeating listens once" \
        '[ "$(grep -cP "\tListen" "$root/quiet.log")" = 2 ]'
    grep -cP "\tListen" "$root/quiet.log" | sed 's/^/note: listenings: /'
fi
stop

exit $((failures > 0))
