#!/usr/bin/env bash
# End to end: the real calendar on a virtual X server, read over the accessibility bus as a
# screen reader reads it: the window, the long date, the weekdays by their full names, each
# day with its weekday and appointments, the meaning of the picture-only controls and the
# time, and nothing without a name.
#   e2e_accessibility.sh <folder of the built programs>
set -uo pipefail

bin=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)

. "$here/../e2e_lib.sh"

if [ "${2:-}" != "--inside" ]; then
    needs Xvfb dbus-run-session faketime /usr/libexec/at-spi-bus-launcher
    exec "$here/../with_xvfb.sh" 1024x768x24 dbus-run-session -- "$0" "$bin" --inside
fi

e2e_home
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 NO_FAKE_STAT=1
# Saturday 19 December 2026, 10:00, with one appointment on Sunday the 20th.
put_settings lastreboot=19/12/2026
printf '[alarms]\r\n09/30/20/12/2026=NDentist\r\n' >"$VOCADIA_HOME/data.ini"
"$bin/vocadia-skins" /Q:A >/dev/null 2>&1
offset=$(($(date -d "2026-12-19 10:00:00" +%s) - $(date +%s)))
[ "$offset" -lt 0 ] || offset="+$offset"

/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
stop_at_exit $!
faketime -f "$offset" "$bin/vocadia" /n >/dev/null 2>&1 &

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
expect "the skin picture says what it is" "panel: Calendar$"
expect "the long date is read as written" "label: Saturday, December 19, 2026$"
# December 2026 begins on a Tuesday: the columns run Tuesday to Monday.
expect "a day with an appointment says so" "label: 20, Sunday, one appointment$"
expect "a day without says so" "label: 21, Monday, no appointments$"
expect "the last day of the month is there" "label: 31, Thursday, no appointments$"
expect "the time is read" "label: The time is [0-9]{1,2}:[0-9]{2} (AM|PM)$"
weekdays=$(grep -oE 'label: [A-Z][a-z]+day$' <<<"$tree" | sed 's/^label: //' | paste -sd' ')
if [ "$weekdays" = "Tuesday Wednesday Thursday Friday Saturday Sunday Monday" ]; then
    echo "ok: the weekdays are read in full, in the columns' order"
else
    echo "FAILED: the weekdays are read in full, in the columns' order: $weekdays"
    failures=$((failures + 1))
fi
refuse() {
    if grep -qE "$2" <<<"$tree"; then echo "FAILED: $1"; failures=$((failures + 1)); else echo "ok: $1"; fi
}
refuse "no weekday is a bare letter" "label: [SMTWF]$"
refuse "nothing is read without a name" ": $"
refuse "the marks are not read as days" "Appointments on day"
if [ "$failures" -ne 0 ]; then
    echo "$tree" | head -60
    exit 1
fi
echo "accessibility tree read"
