#!/usr/bin/env bash
# End to end: the running calendar syncs on its own. Another device (curl) puts an event on
# a real CalDAV server (Radicale on 127.0.0.1); the calendar, started under a moved clock
# a little before the event's minute with the collection set up, brings the event into
# data.ini with its first exchange and announces it at its minute; an appointment added by
# the command line while it runs reaches the server without any exchange being asked for.
#   e2e_sync_running.sh <folder of the built programs>
set -uo pipefail

bin=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../e2e_lib.sh"

if [ "${2:-}" != "--inside" ]; then
    needs Xvfb faketime radicale curl
    exec "$here/../with_xvfb.sh" 1280x1024x24 "$here/$(basename "$0")" "$bin" --inside
fi

e2e_home
export VOCADIA_AGENT_LOG=$root/agent.log NO_FAKE_STAT=1 TZ=UTC
unset DBUS_SESSION_BUS_ADDRESS

start_radicale
check "the collection is set up for sync" "'$bin/vocadia' sync '$collection' --user ann >/dev/null"
printf 'BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//phone//EN\r\nBEGIN:VEVENT\r\nUID:phone-7\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:20260310T100000Z\r\nDURATION:PT15M\r\nSUMMARY:Water the plants\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n' >"$root/event.ics"
check "another device puts an event" \
    "[ \"\$(curl -s -o /dev/null -w '%{http_code}' -u ann:x -T '$root/event.ics' -H 'Content-Type: text/calendar' '${collection}phone-7.ics')\" = 201 ]"

# Tuesday 10 March 2026 at 10:00 UTC; the calendar starts a minute before, its clock
# going four times as fast, so its timers (the exchange 20 seconds after a change) do too.
target=$(date -d "2026-03-10 10:00:00 UTC" +%s)
put_settings lastreboot=10/03/2026
put_parts "$bin"
offset=$((target - $(date +%s) - 60))
[ "$offset" -lt 0 ] || offset="+$offset"
faketime -f "$offset x4" "$bin/vocadia" /n &
check "the calendar starts" 'waitfor 15 "[ -n \"\$(ours vocadia)\" ]"'
check "its first exchange brings the event into data.ini" \
    "waitfor 15 \"grep -q \$'^10/00/10/03/2026=NWater the plants' '$VOCADIA_HOME/data.ini'\""
check "the event is announced" "waitfor 40 \"grep -q 'Water the plants' '$VOCADIA_AGENT_LOG' 2>/dev/null\""
spoken_at "the event is announced at its minute" "Water the plants" '2026-03-10T10:00:[0-5][0-9]\.[0-9]{3}'

check "the command line adds while the calendar runs" \
    "faketime -f '$offset' '$bin/vocadia' add '2026-03-20 09:00' 'Dentist' >/dev/null"
# The calendar starts its exchange 20 of its seconds after data.ini changed.
check "the calendar sends it to the server on its own" \
    "waitfor 20 \"curl -s -u ann:x -X REPORT -H 'Depth: 1' --data-binary '<c:calendar-query xmlns:d=\\\"DAV:\\\" xmlns:c=\\\"urn:ietf:params:xml:ns:caldav\\\"><d:prop><c:calendar-data/></d:prop><c:filter><c:comp-filter name=\\\"VCALENDAR\\\"/></c:filter></c:calendar-query>' '$collection' | grep -q 'SUMMARY:Dentist'\""

exit $((failures > 0))
