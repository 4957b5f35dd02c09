#!/usr/bin/env bash
# End to end: the real calendar on a virtual X server, read over the accessibility bus as a
# screen reader reads it: the window, the long date, the weekday letters, the day numbers,
# the meaning of the picture-only controls and the time.
#   e2e_accessibility.sh <folder of the built programs>
set -uo pipefail

bin=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)

if [ "${2:-}" != "--inside" ]; then
    for tool in Xvfb dbus-run-session /usr/libexec/at-spi-bus-launcher; do
        command -v "$tool" >/dev/null || { echo "$tool missing"; exit 1; }
    done
    exec "$here/../with_xvfb.sh" 1024x768x24 dbus-run-session -- "$0" "$bin" --inside
fi

root=$(mktemp -d)
export VOCADIA_HOME=$root/home XDG_CONFIG_HOME=$root/config XDG_DATA_HOME=$root/data
export XDG_RUNTIME_DIR=$root/run QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
unset QT_QPA_PLATFORM VOCADIA_BIN_DIR VOCADIA_DATA_DIR
mkdir -p "$VOCADIA_HOME" "$XDG_CONFIG_HOME/vocadia" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
printf '[data]\r\n2run=False\r\n' >"$XDG_CONFIG_HOME/vocadia/Calendar.ini"
"$bin/vocadia-skins" /Q:A >/dev/null 2>&1

/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
launcher=$!
"$bin/vocadia" /n >/dev/null 2>&1 &
calendar=$!
trap 'kill $calendar $launcher 2>/dev/null; rm -rf "$root"' EXIT

# The time label is filled by the first tick, two seconds after the start.
for _ in $(seq 1 20); do
    tree=$(/usr/bin/python3 "$here/a11y_tree.py") || { echo "FAILED: no accessibility tree"; exit 1; }
    grep -q "label: The time is" <<<"$tree" && break
    sleep 0.5
done

failures=0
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
