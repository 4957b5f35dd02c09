#!/usr/bin/env bash
# End to end on a Wayland desktop: weston with its headless back end and XWayland. The
# program, started with WAYLAND_DISPLAY set and no QT_QPA_PLATFORM, goes through XWayland,
# so the calendar opens where FormX/FormY put it and the character walks to its home. At a
# first start, with no place saved, the compositor places the calendar where it likes; the
# character's home then follows the calendar's real place.
#   e2e_wayland.sh <folder of the built programs>
set -uo pipefail

bin=$(cd "$1" && pwd)
. "$(dirname "$0")/../e2e_lib.sh"

for tool in weston Xwayland xdotool; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIPPED: $tool is missing (scripts/setup.sh installs weston and xwayland)"
        exit 77
    fi
done

e2e_home
export VOCADIA_AGENT_LOG=$root/agent.log NO_AT_BRIDGE=1
unset DISPLAY WAYLAND_DISPLAY

# Where a window's content is on the screen, x,y (a reparenting window manager puts a frame
# around it; xdotool would count the frame's offset twice).
position() { xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF} END {print x "," y}'; }

# weston starts XWayland at the first X connection, and XWayland learns the output's size a
# moment later; a desktop session's XWayland is long up by the time Vocadia starts. Now and
# then XWayland does not come up at all: weston gets one more start before the test fails.
start_weston() {
    socket=vocadia-test-$1
    weston --backend=headless-backend.so --xwayland --socket=$socket --width=1366 --height=768 \
        --idle-time=0 --log="$root/weston-$1.log" >/dev/null 2>&1 &
    weston=$!
    if ! waitfor 20 "grep -qs 'xserver listening on display' '$root/weston-$1.log'"; then
        echo "note: weston did not start XWayland"
        return 1
    fi
    export WAYLAND_DISPLAY=$socket
    export DISPLAY=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$root/weston-$1.log" | head -n 1)
    echo "note: WAYLAND_DISPLAY=$WAYLAND_DISPLAY DISPLAY=$DISPLAY"
    # grep reads to the end: xdpyinfo writes more than a pipe holds, and with pipefail the
    # SIGPIPE of an early "grep -q" would count as a failure.
    if ! waitfor 20 "xdpyinfo 2>/dev/null | grep 'dimensions: *1366x768 ' >/dev/null"; then
        echo "note: XWayland did not come up with weston's output"
        xdpyinfo 2>&1 | grep -E 'dimensions|unable' | sed 's/^/note: /'
        return 1
    fi
}
up=
for attempt in 1 2; do
    if start_weston $attempt; then
        up=1
        stop_at_exit $weston
        break
    fi
    sed 's/^/note: weston: /' "$root/weston-$attempt.log"
    kill $weston 2>/dev/null
    wait $weston 2>/dev/null
    unset DISPLAY WAYLAND_DISPLAY
done
[ -n "$up" ] || { echo "FAILED: weston with XWayland did not come up"; exit 1; }

# 3000 and 1500 twips: 200 and 100 pixels at 96 dots per inch.
put_settings FormX=3000 FormY=1500
QT_QPA_PLATFORM=offscreen put_parts "$bin"

"$bin/vocadia" /n >"$root/run.log" 2>&1 &
calendar=$!

window=
check "the calendar opens on XWayland" \
    'waitfor 30 "window=\$(xdotool search --onlyvisible --name \"^Vocadia\$\" 2>/dev/null | head -n 1); [ -n \"\$window\" ]"'
if [ -n "$window" ]; then
    # The window manager places a window a moment after it shows; until then it stands
    # where weston puts new windows.
    check "the calendar opens at FormX/FormY" 'waitfor 10 "[ \"\$(position $window)\" = 200,100 ]"'
    echo "note: the calendar is at $(position "$window")"
fi
check "the character is sent home" 'waitfor 20 "grep -q \"	MoveTo	\" \"\$VOCADIA_AGENT_LOG\" 2>/dev/null"'
home=$(grep -P '\tMoveTo\t' "$VOCADIA_AGENT_LOG" 2>/dev/null | tail -n 1 | cut -f3 | tr ' ' ',')
character=$(xdotool search --onlyvisible --name "^Max" 2>/dev/null | head -n 1)
check "the character reaches its home ($home)" \
    '[ -n "$character" ] && waitfor 20 "[ \"\$(position $character)\" = \"$home\" ]" || { echo "note: the character is at $(position "$character")"; false; }'
check "the program still runs" "kill -0 $calendar 2>/dev/null || { cat \"$root/run.log\"; false; }"
end_process "$calendar"
wait "$calendar" 2>/dev/null

# First start: no FormX/FormY.
put_settings
: >"$VOCADIA_AGENT_LOG"
"$bin/vocadia" /n >"$root/run2.log" 2>&1 &
calendar=$!
window=
check "the calendar opens without a saved place" \
    'waitfor 30 "window=\$(xdotool search --onlyvisible --name \"^Vocadia\$\" 2>/dev/null | head -n 1); [ -n \"\$window\" ]"'
character=
check "the character shows" \
    'waitfor 20 "character=\$(xdotool search --onlyvisible --name \"^Max\" 2>/dev/null | head -n 1); [ -n \"\$character\" ]"'
# Home: the character's centre 1000 twips (66.7 pixels) right of the calendar's right edge and
# 900 twips (60 pixels) above its bottom edge, kept on the 1366x768 screen.
home_of() {
    xwininfo -id "$1" | awk -v w="$(xwininfo -id "$2" | awk '/^ *Width:/ {print $2}')" \
                            -v h="$(xwininfo -id "$2" | awk '/^ *Height:/ {print $2}')" '
        /Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
        /^ *Width:/ {cw = $2} /^ *Height:/ {ch = $2}
        END {
            hx = int(x + cw + 1000 / 15 - w / 2 + 0.5); hy = int(y + ch - 900 / 15 - h / 2 + 0.5)
            if (hx > 1366 - w) hx = 1366 - w; if (hx < 0) hx = 0
            if (hy > 768 - h) hy = 768 - h; if (hy < 0) hy = 0
            print hx "," hy
        }'
}
near() { # near A,B C,D: within 2 pixels on both axes
    awk -v a="$1" -v b="$2" 'BEGIN { split(a, p, ","); split(b, q, ","); dx = p[1] - q[1]; dy = p[2] - q[2];
                                    exit !(dx >= -2 && dx <= 2 && dy >= -2 && dy <= 2) }'
}
if [ -n "$window" ] && [ -n "$character" ]; then
    # The compositor places the window a moment after it shows: the checks wait for that.
    last_move() { grep -P '\tMoveTo\t' "$VOCADIA_AGENT_LOG" | tail -n 1 | cut -f3 | tr ' ' ,; }
    check "the character's home follows the calendar's real place" \
        'waitfor 20 "near \"\$(home_of $window $character)\" \"\$(last_move)\"" || { echo "note: home $(home_of $window $character), last MoveTo $(last_move)"; false; }'
    check "the character gets there" \
        'waitfor 20 "near \"\$(position $character)\" \"\$(home_of $window $character)\"" || { echo "note: the character is at $(position "$character")"; false; }'
    echo "note: the compositor put the calendar at $(position "$window")"
fi
check "the program still runs" "kill -0 $calendar 2>/dev/null || { cat \"$root/run2.log\"; false; }"
exit $((failures > 0))
