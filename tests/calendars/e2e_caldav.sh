#!/usr/bin/env bash
# End to end: a real CalDAV server (Radicale on 127.0.0.1, a temporary storage folder, no
# authentication) holds an event; the real calendar, following that collection and started
# a few seconds before the event's minute under a moved clock, announces it at its minute,
# and never writes it into data.ini. The command line adds an appointment meanwhile.
#   e2e_caldav.sh <folder of the built programs>
set -uo pipefail

bin=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")

if [ "${2:-}" != "--inside" ]; then
    for tool in xvfb-run faketime radicale curl; do
        command -v "$tool" >/dev/null || { echo "$tool missing"; exit 1; }
    done
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$here" "$bin" --inside
fi

root=$(mktemp -d)
export VOCADIA_HOME=$root/home XDG_CONFIG_HOME=$root/config XDG_DATA_HOME=$root/data
export XDG_CACHE_HOME=$root/cache XDG_RUNTIME_DIR=$root/run VOCADIA_AGENT_LOG=$root/agent.log
export NO_FAKE_STAT=1 TZ=UTC
unset QT_QPA_PLATFORM VOCADIA_BIN_DIR VOCADIA_DATA_DIR DBUS_SESSION_BUS_ADDRESS
mkdir -p "$VOCADIA_HOME" "$XDG_CONFIG_HOME/vocadia" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

ours() {
    local p exe
    for p in /proc/[0-9]*; do
        exe=$(readlink "$p/exe" 2>/dev/null) || continue
        case "$(basename "$exe")" in "$1") ;; *) continue ;; esac
        tr '\0' '\n' <"$p/environ" 2>/dev/null | grep -qxF "VOCADIA_HOME=$VOCADIA_HOME" && echo "${p#/proc/}"
    done
}
cleanup() {
    local p
    for p in $(ours vocadia-reboot) $(ours vocadia) ${wrapper:-} ${server:-}; do kill "$p" 2>/dev/null; done
    rm -rf "$root"
}
trap cleanup EXIT

failures=0
check() { if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; failures=$((failures + 1)); fi; }
waitfor() { local i; for ((i = 0; i < $1 * 10; i++)); do eval "$2" && return 0; sleep 0.1; done; return 1; }

port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
radicale --storage-filesystem-folder="$root/radicale" --auth-type none --hosts "127.0.0.1:$port" >"$root/radicale.log" 2>&1 &
server=$!
collection="http://127.0.0.1:$port/ann/work/"
check "the CalDAV server answers" "waitfor 15 'curl -s -o /dev/null -u ann:x \"http://127.0.0.1:$port/\"'"
check "a calendar collection is made" \
    "[ \"\$(curl -s -o /dev/null -w '%{http_code}' -u ann:x -X MKCALENDAR '$collection')\" = 201 ]"
printf 'BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\nUID:standup-1\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:20260310T100000Z\r\nDURATION:PT15M\r\nSUMMARY:Team stand-up in room four\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n' >"$root/event.ics"
check "the event is put there" \
    "[ \"\$(curl -s -o /dev/null -w '%{http_code}' -u ann:x -T '$root/event.ics' -H 'Content-Type: text/calendar' '${collection}standup-1.ics')\" = 201 ]"

# Radicale without authentication still wants a user name; no password goes over http.
check "the collection is followed" "'$bin/vocadia' follow '$collection' --user ann >/dev/null"
check "a password over http:// is refused" "! echo pw | '$bin/vocadia' follow '$collection' --user ann --password-stdin 2>/dev/null"

# Tuesday 10 March 2026 at 10:00 UTC.
target=$(date -d "2026-03-10 10:00:00 UTC" +%s)
printf '[data]\r\n2run=False\r\nlastreboot=10/03/2026\r\n' >"$XDG_CONFIG_HOME/vocadia/Calendar.ini"
for installer in vocadia-skins vocadia-agent; do
    [ -x "$bin/$installer" ] && "$bin/$installer" /Q:A >/dev/null 2>&1
done

offset=$((target - $(date +%s) - 10))
[ "$offset" -lt 0 ] || offset="+$offset"
faketime -f "$offset" "$bin/vocadia" /n &
wrapper=$!
check "the calendar starts" 'waitfor 15 "[ -n \"\$(ours vocadia)\" ]"'

# The command line works beside the running calendar, through the same lock.
check "the command line adds while the calendar runs" \
    "faketime -f '$offset' '$bin/vocadia' add '2026-03-20 09:00' 'Dentist' >/dev/null"

check "the message window opens at the minute" \
    'waitfor 30 "xdotool search --name \"^Alarm Message\$\" >/dev/null 2>&1"'
if [ -e "$VOCADIA_AGENT_LOG" ]; then
    spoken=$'\tSpeak\tTeam stand-up in room four'
    check "the followed event is spoken in its minute" \
        "waitfor 10 'grep -qE \"^2026-03-10T10:00:[0-5][0-9]\\.[0-9]{3}\" <(grep -F \"\$spoken\" \"\$VOCADIA_AGENT_LOG\")'"
    grep -F "$spoken" "$VOCADIA_AGENT_LOG" | head -n 1 | sed 's/^/note: /'
else
    echo "FAILED: no character log"
    failures=$((failures + 1))
fi
check "the followed event is never written to data.ini" "! grep -q 'stand-up' '$VOCADIA_HOME/data.ini' 2>/dev/null"
check "the command line's appointment is in data.ini" "grep -q '^09/00/20/03/2026=NDentist' '$VOCADIA_HOME/data.ini'"
check "the last good copy is kept for the offline case" "grep -rq 'Team stand-up' '$XDG_CACHE_HOME/vocadia/followed'"

exit $((failures > 0))
