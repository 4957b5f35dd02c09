# Sourced by the end-to-end tests: start_xvfb [screen] starts an X server of this test's own
# and exports DISPLAY. The server picks a free display number itself (-displayfd), so tests
# running at the same moment never share or steal one; it ends with the test.
start_xvfb() {
    local fifo number attempt
    for attempt in 1 2 3; do
        fifo=$(mktemp -u)
        mkfifo "$fifo"
        Xvfb -displayfd 9 -screen 0 "${1:-1280x1024x24}" -nolisten tcp 9>"$fifo" >/dev/null 2>&1 &
        XVFB_PID=$!
        number=
        read -r -t 20 number <"$fifo"
        rm -f "$fifo"
        [ -n "$number" ] || { echo "FAILED: Xvfb did not start"; return 1; }
        export DISPLAY=":$number"
        # A server of another test that is still ending can give up the number before it
        # takes its sockets away, and then removes the new server's: only a server that
        # still answers a moment later is kept.
        sleep 0.3
        xdpyinfo >/dev/null 2>&1 && return 0
        stop_xvfb
    done
    echo "FAILED: no X server could be reached"
    return 1
}
# Ends the server and waits until it is gone, so that it takes nothing of the next one's.
stop_xvfb() {
    [ -n "${XVFB_PID:-}" ] || return 0
    kill "$XVFB_PID" 2>/dev/null
    wait "$XVFB_PID" 2>/dev/null
    XVFB_PID=
}
