# Sourced by the end-to-end tests: start_xvfb [screen] starts an X server of this test's own
# and exports DISPLAY. The server picks a free display number itself (-displayfd), so tests
# running at the same moment never share or steal one; it ends with the test.
start_xvfb() {
    local fifo number
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    Xvfb -displayfd 9 -screen 0 "${1:-1280x1024x24}" -nolisten tcp 9>"$fifo" >/dev/null 2>&1 &
    XVFB_PID=$!
    read -r -t 20 number <"$fifo"
    rm -f "$fifo"
    [ -n "$number" ] || { echo "FAILED: Xvfb did not start"; return 1; }
    export DISPLAY=":$number"
}
stop_xvfb() {
    [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null
}
