#!/usr/bin/env bash
# End to end: the real calendar on a virtual X server, read over the accessibility bus as a
# screen reader reads it: the window, the long date, the weekday letters, the day numbers,
# the meaning of the picture-only controls and the time.
#   e2e_accessibility.sh <folder of the built programs>
set -uo pipefail

bin=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)

. "$here/../e2e_lib.sh"

if [ "${2:-}" != "--inside" ]; then
    needs Xvfb dbus-run-session /usr/libexec/at-spi-bus-launcher
    exec "$here/../with_xvfb.sh" 1024x768x24 dbus-run-session -- "$0" "$bin" --inside
fi

e2e_home
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
put_settings
"$bin/vocadia-skins" /Q:A >/dev/null 2>&1

/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
stop_at_exit $!
"$bin/vocadia" /n >/dev/null 2>&1 &

# The time label is filled by the first tick, two seconds after the start.
for _ in $(seq 1 20); do
    tree=$(/usr/bin/python3 "$here/a11y_tree.py") || { echo "FAILED: no accessibility tree"; exit 1; }
    grep -q "label: The time is" <<<"$tree" && break
    sleep 0.5
done

expect() {
    if grep -qE "$2" <<<"$tree"; then echo "ok: $1"; else echo "FAILED: $1"; failures=$((failures + 1)); fi
}
expect "the calendar window is named" "^  [a-z ]+: Vocadia$"
expect "the skin picture says what it is" "label: Calendar$"
expect "the long date is read as written" "label: [A-Z][a-z]+day, [A-Z][a-z]+ [0-9]{1,2}, [0-9]{4}$"
expect "the weekday letters keep their text" "label: [SMTWF]$"
expect "day numbers keep their text" "label: 31$"
expect "the time is read" "label: The time is [0-9]{1,2}:[0-9]{2} (AM|PM)$"
if [ "$failures" -ne 0 ]; then
    echo "$tree" | head -60
    exit 1
fi
echo "accessibility tree read"
