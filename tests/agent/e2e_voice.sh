#!/usr/bin/env bash
# End to end: the real calendar on a virtual X server of its own hears a WAV file in place
# of the microphone. "What is the date" makes the character say the date; "hello there"
# makes it say only that it did not understand; and holding Scroll Lock with the key
# repeating starts listening once.
#   e2e_voice.sh <folder of the built programs> <voice_phrase program>
set -uo pipefail

bin=$(cd "$1" && pwd)
phrase=$2
root=$(mktemp -d)
export VOCADIA_HOME=$root/home XDG_CONFIG_HOME=$root/config XDG_DATA_HOME=$root/data
export XDG_CACHE_HOME=$root/cache XDG_RUNTIME_DIR=$root/run
unset QT_QPA_PLATFORM VOCADIA_BIN_DIR VOCADIA_DATA_DIR
mkdir -p "$VOCADIA_HOME" "$XDG_CONFIG_HOME/vocadia" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# An X server of our own: -displayfd picks a free display, so other tests never share it.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$root/display" 2>/dev/null &
xserver=$!
app=""
cleanup() {
    [ -n "$app" ] && kill "$app" 2>/dev/null
    kill "$xserver" 2>/dev/null
    rm -rf "$root"
}
trap cleanup EXIT

failures=0
check() { if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; failures=$((failures + 1)); fi; }
waitfor() { local i; for ((i = 0; i < $1 * 10; i++)); do eval "$2" && return 0; sleep 0.1; done; return 1; }

waitfor 10 '[ -s "$root/display" ]' || { echo "FAILED: Xvfb does not start"; exit 1; }
export DISPLAY=:$(head -n 1 "$root/display")

printf '[data]\r\n2run=False\r\n' >"$XDG_CONFIG_HOME/vocadia/Calendar.ini"
for installer in vocadia-skins vocadia-agent; do
    [ -x "$bin/$installer" ] && "$bin/$installer" /Q:A >/dev/null 2>&1
done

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
