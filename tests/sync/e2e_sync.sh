#!/usr/bin/env bash
# End to end: two-way sync of data.ini with a real CalDAV server (Radicale on 127.0.0.1, a
# temporary storage folder, no authentication), driven by the command line's exchanges, with
# curl as the other device. What is added, changed or deleted on either side reaches the
# other; a change on both sides keeps both versions and says so; an event a record cannot
# hold is left as it is; a kill -9 in the middle of sending loses nothing and doubles nothing;
# a first exchange of two filled sides merges them without duplicates.
#   e2e_sync.sh <folder of the built programs>
set -uo pipefail

bin=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../e2e_lib.sh"
needs radicale curl python3

e2e_home
export TZ=UTC
unset DBUS_SESSION_BUS_ADDRESS

start_radicale

vocadia() { "$bin/vocadia" "$@"; }
data=$VOCADIA_HOME/data.ini

# every_event: the calendar-data of every event of the collection, read back with a REPORT.
every_event() {
    curl -s -u ann:x -X REPORT -H 'Depth: 1' -H 'Content-Type: application/xml' --data-binary \
        '<c:calendar-query xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:caldav"><d:prop><c:calendar-data/></d:prop><c:filter><c:comp-filter name="VCALENDAR"/></c:filter></c:calendar-query>' \
        "$collection"
}
# on_server TEXT: how many events of the collection have the summary TEXT.
on_server() { every_event | tr -d '\r' | grep -cx "SUMMARY:$1"; }
# href_of TEXT: the path of the event whose summary is TEXT.
href_of() {
    every_event | python3 -c '
import sys, xml.etree.ElementTree as ET
ns = {"d": "DAV:", "c": "urn:ietf:params:xml:ns:caldav"}
for r in ET.fromstring(sys.stdin.read()).findall("d:response", ns):
    data = r.find(".//c:calendar-data", ns)
    if data is not None and ("SUMMARY:" + sys.argv[1]) in data.text.replace("\r", "").split("\n"):
        print(r.find("d:href", ns).text)' "$1"
}
put_event() { # UID LINES...: an event put by the other device
    local uid=$1
    shift
    { printf 'BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//phone//EN\r\nBEGIN:VEVENT\r\nUID:%s\r\nDTSTAMP:20260101T000000Z\r\n' "$uid"
      printf '%s\r\n' "$@"
      printf 'END:VEVENT\r\nEND:VCALENDAR\r\n'; } >"$root/put.ics"
    curl -s -o /dev/null -w '%{http_code}' -u ann:x -T "$root/put.ics" -H 'Content-Type: text/calendar' "${collection}$uid.ics"
}

# 1. A record added here reaches the server at the first exchange.
vocadia add "2030-01-10 09:00" "Dentist" >/dev/null
check "the first exchange is set up and made" "vocadia sync '$collection' --user ann --every 2 >'$root/out' 2>&1 || { cat '$root/out'; false; }"
check "a record added here is on the server" "[ \"\$(on_server Dentist)\" = 1 ]"
check "the state file is readable by the user only" "[ \"\$(stat -c %a '$VOCADIA_HOME/sync.json')\" = 600 ]"
check "data.ini keeps its own format" "grep -qx \$'09/00/10/01/2030=NDentist\\r' '$data'"

# 2. An event put by another device arrives in data.ini and in the list.
check "another device puts an event" "[ \"\$(put_event phone-1 'DTSTART:20300111T100000Z' 'DURATION:PT30M' 'SUMMARY:Call mum' 'RRULE:FREQ=WEEKLY')\" = 201 ]"
check "an exchange brings it" "vocadia sync --now >/dev/null"
check "the event is a record in data.ini" "grep -qx \$'10/00/11/01/2030=ZCall mum\\r' '$data'"
check "the list shows it" "vocadia list | grep -q '2030-01-11 10:00  weekly .*Call mum'"
check "a second exchange changes nothing" "vocadia sync --now | grep -q 'Sent 0, deleted there 0; received 0, deleted here 0'"

# 3. A change here keeps what the other device put beside it (its length, its UID).
check "a change here" "vocadia add '2030-01-11 10:00' 'Call mum and dad' --repeat weekly --replace >/dev/null"
check "an exchange sends it" "vocadia sync --now >/dev/null"
check "the server's event is changed in place" \
    "curl -s -u ann:x '${collection}phone-1.ics' | tr -d '\r' | grep -qx 'SUMMARY:Call mum and dad'"
check "its length and UID stay" \
    "curl -s -u ann:x '${collection}phone-1.ics' | tr -d '\r' | grep -q 'UID:phone-1' && curl -s -u ann:x '${collection}phone-1.ics' | tr -d '\r' | grep -q '^DURATION:PT30M'"

# A weekly appointment moved on by its repeat, as the tick moves it after the announcement:
# the server's series already holds the next date, so the event is left as it is.
before=$(curl -s -u ann:x "${collection}phone-1.ics" | md5sum)
check "the repeat moves on here" "vocadia remove '2030-01-11 10:00' >/dev/null && vocadia add '2030-01-18 10:00' 'Call mum and dad' --repeat weekly >/dev/null"
check "an exchange follows it without rewriting the event" \
    "vocadia sync --now | grep -q 'Sent 0, deleted there 0' && [ \"\$(curl -s -u ann:x '${collection}phone-1.ics' | md5sum)\" = '$before' ]"
check "and nothing waits" "vocadia sync --status | grep -qx 'Waiting to be sent: 0'"

# 4. Deletes on either side reach the other.
check "the other device deletes its event" "[ \"\$(curl -s -o /dev/null -w '%{http_code}' -u ann:x -X DELETE '${collection}phone-1.ics')\" = 200 ]"
check "an exchange deletes the record" "vocadia sync --now >/dev/null && grep -qx \$'10/00/18/01/2030=nothing\\r' '$data'"
check "a delete here" "vocadia remove '2030-01-10 09:00' >/dev/null && vocadia sync --now >/dev/null"
check "the event is gone from the server" "[ \"\$(on_server Dentist)\" = 0 ]"

# 5. A change on both sides: the server's version wins for the event, ours is kept apart.
vocadia add "2030-02-01 08:00" "Team lunch" >/dev/null
vocadia sync --now >/dev/null
lunch=$(href_of "Team lunch")
check "the other device changes the event" \
    "curl -s -u ann:x '$server$lunch' | sed 's/^SUMMARY:Team lunch/SUMMARY:Team lunch in the park/' >'$root/lunch.ics' && [ \"\$(curl -s -o /dev/null -w '%{http_code}' -u ann:x -T '$root/lunch.ics' -H 'Content-Type: text/calendar' '$server$lunch')\" = 201 ]"
vocadia add "2030-02-01 08:00" "Team lunch at noon" --replace >/dev/null
check "the exchange tells of the conflict" "vocadia sync --now >'$root/out' 2>&1 && grep -q 'changed here and on the calendar server' '$root/out'"
check "the server's version holds the record's place" "grep -qx \$'08/00/01/02/2030=NTeam lunch in the park\\r' '$data'"
check "ours is kept, marked, a minute later" "grep -qx \$'08/01/01/02/2030=NTeam lunch at noon (conflict)\\r' '$data'"
check "both versions are on the server" "[ \"\$(on_server 'Team lunch in the park')\" = 1 ] && [ \"\$(on_server 'Team lunch at noon (conflict)')\" = 1 ]"
check "the status names the conflict" "vocadia sync --status | grep -q 'Team lunch at noon'"

# 6. An event a record cannot hold is followed read-only and never rewritten.
check "the other device puts an event with attendees" \
    "[ \"\$(put_event meeting-1 'DTSTART:20300301T090000Z' 'SUMMARY:Board meeting' 'DESCRIPTION:Agenda attached' 'ATTENDEE:mailto:bob@example.org')\" = 201 ]"
before=$(curl -s -u ann:x "${collection}meeting-1.ics" | md5sum)
check "an exchange leaves it out of data.ini" "vocadia sync --now >/dev/null && ! grep -q 'Board meeting' '$data'"
check "the status counts it read-only" "vocadia sync --status | grep -q 'meeting-1.ics: it has attendees'"
check "the event is untouched on the server" "[ \"\$(curl -s -u ann:x '${collection}meeting-1.ics' | md5sum)\" = '$before' ]"

# 7. kill -9 while sending: the journal brings the rest, and nothing arrives twice.
for i in $(seq -w 1 30); do vocadia add "2030-04-$i 07:30" "Swim $i" >/dev/null; done
# The program kills itself (SIGKILL) after the server has taken its twelfth write.
killed=$(bash -c 'VOCADIA_SYNC_KILL_AFTER=12 "$1" sync --now >/dev/null 2>&1; echo $?' _ "$bin/vocadia" 2>/dev/null)
check "the exchange was killed in the middle" "[ '$killed' = 137 ] && [ \"\$(every_event | tr -d '\r' | grep -c '^SUMMARY:Swim')\" -ge 12 ] && [ \"\$(every_event | tr -d '\r' | grep -c '^SUMMARY:Swim')\" -lt 30 ]"
check "the next exchange goes through" "vocadia sync --now >/dev/null"
check "every record is on the server once" \
    "[ \"\$(every_event | tr -d '\r' | grep '^SUMMARY:Swim' | sort | uniq -c | awk '\$1 == 1' | wc -l)\" = 30 ] && [ \"\$(every_event | tr -d '\r' | grep -c '^SUMMARY:Swim')\" = 30 ]"
check "data.ini holds each once" "[ \"\$(grep -c '=NSwim' '$data')\" = 30 ]"
check "nothing waits to be sent" "vocadia sync --status | grep -qx 'Waiting to be sent: 0'"

# 8. A second computer with appointments of its own meets the filled collection: the same
#    minute and message are one appointment, nothing is doubled on either side.
export VOCADIA_HOME=$root/second
mkdir -p "$VOCADIA_HOME"
data=$VOCADIA_HOME/data.ini
vocadia add "2030-04-05 07:30" "Swim 05" >/dev/null
vocadia add "2030-05-01 18:00" "Choir" >/dev/null
check "the second computer's first exchange" "vocadia sync '$collection' --user ann >/dev/null"
check "no event is doubled on the server" "[ \"\$(on_server 'Swim 05')\" = 1 ] && [ \"\$(on_server Choir)\" = 1 ]"
check "no record is doubled here" "[ \"\$(grep -c '=NSwim 05' '$data')\" = 1 ] && [ \"\$(grep -c '=NSwim' '$data')\" = 30 ]"
check "the first computer gets the second's appointment" \
    "VOCADIA_HOME=$root/home vocadia sync --now >/dev/null && grep -qx \$'18/00/01/05/2030=NChoir\\r' '$root/home/data.ini'"

exit $((failures > 0))
