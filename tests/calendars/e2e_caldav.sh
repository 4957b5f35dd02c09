#!/usr/bin/env bash
# End to end: a real CalDAV server (Radicale on 127.0.0.1, a temporary storage folder, a
# user with a password) holds an event written as web calendars write them, with empty
# values; the real calendar, following that collection over http with the password (the
# server is on this machine) and started a few seconds before the event's minute under a
# moved clock, announces it at its minute, and never writes it into data.ini. The command
# line adds an appointment meanwhile.
#   e2e_caldav.sh <folder of the built programs>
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

start_radicale s3cret
# Empty text values, as the big web calendars write them: one must not cost the event.
printf 'BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\nUID:standup-1\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:20260310T100000Z\r\nDURATION:PT15M\r\nDESCRIPTION:\r\nLOCATION:\r\nSUMMARY:Team stand-up in room four\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n' >"$root/event.ics"
check "the event is put there" \
    "[ \"\$(curl -s -o /dev/null -w '%{http_code}' -u ann:s3cret -T '$root/event.ics' -H 'Content-Type: text/calendar' '${collection}standup-1.ics')\" = 201 ]"
check "the server keeps its empty values" "curl -s -u ann:s3cret '${collection}standup-1.ics' | grep -q '^DESCRIPTION:\s*\$'"

# The server is on this machine: the password may go there over http, and nowhere else.
check "the collection is followed with a password over http to this machine" \
    "echo s3cret | '$bin/vocadia' follow '$collection' --user ann --password-stdin >/dev/null"
check "a password over http:// to another machine is refused" \
    "! echo pw | '$bin/vocadia' follow 'http://192.0.2.1/ann/work/' --user ann --password-stdin 2>/dev/null"
check "the list of followed calendars is the user's alone" \
    "[ \"\$(stat -c %a \"\$XDG_CONFIG_HOME/vocadia/following.json\") \$(stat -c %a \"\$XDG_CONFIG_HOME/vocadia\")\" = '600 700' ]"

# Tuesday 10 March 2026 at 10:00 UTC.
target=$(date -d "2026-03-10 10:00:00 UTC" +%s)
put_settings lastreboot=10/03/2026
put_parts "$bin"

offset=$((target - $(date +%s) - 10))
[ "$offset" -lt 0 ] || offset="+$offset"
faketime -f "$offset" "$bin/vocadia" /n &
check "the calendar starts" 'waitfor 15 "[ -n \"\$(ours vocadia)\" ]"'

# The command line works beside the running calendar, through the same lock.
check "the command line adds while the calendar runs" \
    "faketime -f '$offset' '$bin/vocadia' add '2026-03-20 09:00' 'Dentist' >/dev/null"

check "the message window opens at the minute" 'waitfor 30 "named \"Alarm Message\""'
if [ -e "$VOCADIA_AGENT_LOG" ]; then
    spoken_at "the followed event is spoken in its minute" \
        "Team stand-up in room four" '2026-03-10T10:00:[0-5][0-9]\.[0-9]{3}'
else
    echo "FAILED: no character log"
    failures=$((failures + 1))
fi
check "the followed event is never written to data.ini" "! grep -q 'stand-up' '$VOCADIA_HOME/data.ini' 2>/dev/null"
check "the command line's appointment is in data.ini" "grep -q '^09/00/20/03/2026=NDentist' '$VOCADIA_HOME/data.ini'"
check "the last good copy is kept for the offline case" "grep -rq 'Team stand-up' '$XDG_CACHE_HOME/vocadia/followed'"
check "the last good copy is the user's alone" \
    "[ -z \"\$(find '$XDG_CACHE_HOME/vocadia' \\( -type f ! -perm 600 \\) -o \\( -type d ! -perm 700 \\))\" ]"

exit $((failures > 0))
