#!/usr/bin/env bash
# Two-way sync with 1,000 appointments against Radicale on 127.0.0.1: two computers (two
# program folders) share one collection. Prints the medians (lowest–highest) of
#   the first exchange of 1,000 appointments with an empty collection,
#   an exchange with nothing to do,
#   a change here -> on the server (the exchange that sends it),
#   on the server -> in the other computer's data.ini (the exchange that brings it),
#   an event put by another client -> in data.ini.
# The running calendar starts its exchange 20 seconds after data.ini changed (so a burst of
# writes goes in one exchange), and polls every 5 minutes; add those to the figures for the
# time a user waits. Run by hand from a built tree:
#   bench/sync.sh [RUNS]        (default 5; BUILD=<build folder> to choose the build)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs="${1:-5}"
build="$(cd "${BUILD:-$here/build}" && pwd)"
vocadia="$build/bin/vocadia"
[ -x "$vocadia" ] || { echo "build first: $vocadia" >&2; exit 1; }
command -v radicale >/dev/null || { echo "radicale missing" >&2; exit 1; }

root="$(mktemp -d)"
server_pid=
trap '[ -n "$server_pid" ] && kill "$server_pid"; rm -rf "$root"' EXIT
export XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data" TZ=UTC
unset DBUS_SESSION_BUS_ADDRESS
mkdir -p "$root/one" "$root/two" "$XDG_CONFIG_HOME"

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
radicale --storage-filesystem-folder="$root/radicale" --auth-type none --hosts "127.0.0.1:$port" >"$root/radicale.log" 2>&1 &
server_pid=$!
collection="http://127.0.0.1:$port/ann/work/"
for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$port/" && break; sleep 0.1; done
curl -s -o /dev/null -u ann:x -X MKCALENDAR "$collection"

# ms COMMAND...: runs it and prints how long it took in milliseconds.
ms() {
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    echo $(((end - start) / 1000000))
}
# summary NAME VALUES...: the median and the spread.
summary() {
    local name=$1
    shift
    printf '%s\n' "$@" | sort -n | awk -v name="$name" '{ v[NR] = $1 } END {
        printf "%-58s %6d ms (%d–%d)\n", name, v[int((NR + 1) / 2)], v[1], v[NR] }'
}

# 1,000 appointments over the next three years, one every day at 08:00 or so.
python3 - "$root/one/data.ini" <<'PY'
import datetime, sys
with open(sys.argv[1], "wb") as f:
    f.write(b"[alarms]\r\n")
    for i in range(1000):
        t = datetime.datetime(2030, 1, 1, 8, i % 60) + datetime.timedelta(days=i)
        f.write(t.strftime("%H/%M/%d/%m/%Y").encode() + b"=NAppointment number %d\r\n" % i)
PY

first=$(VOCADIA_HOME=$root/one ms "$vocadia" sync "$collection" --user ann)
summary "first exchange, 1,000 appointments to an empty collection" "$first"
second=$(VOCADIA_HOME=$root/two ms "$vocadia" sync "$collection" --user ann)
summary "first exchange of a second computer, 1,000 to fetch" "$second"
[ "$(grep -c '=NAppointment' "$root/two/data.ini")" = 1000 ] || { echo "the second computer did not get all 1,000" >&2; exit 1; }

idle=() up=() down=() foreign=() put=() report=()
for run in $(seq "$runs"); do
    idle+=("$(VOCADIA_HOME=$root/one ms "$vocadia" sync --now)")
    VOCADIA_HOME=$root/one "$vocadia" add "2030-06-01 12:00" "Changed $run" --replace >/dev/null
    up+=("$(VOCADIA_HOME=$root/one ms "$vocadia" sync --now)")
    down+=("$(VOCADIA_HOME=$root/two ms "$vocadia" sync --now)")
    grep -q "=NChanged $run" "$root/two/data.ini" || { echo "the change did not arrive" >&2; exit 1; }
    printf 'BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\nBEGIN:VEVENT\r\nUID:bench-%s\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:20300701T1%s0000Z\r\nSUMMARY:From the phone %s\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n' \
        "$run" "$run" "$run" >"$root/put.ics"
    curl -s -o /dev/null -u ann:x -T "$root/put.ics" "${collection}bench-$run.ics"
    foreign+=("$(VOCADIA_HOME=$root/one ms "$vocadia" sync --now)")
    # The server's own share: one PUT and one listing of changes by curl.
    sed "s/bench-$run/curl-$run/" "$root/put.ics" >"$root/curl.ics"
    put+=("$(ms curl -s -o /dev/null -u ann:x -T "$root/curl.ics" -H 'If-None-Match: *' "${collection}curl-$run.ics")")
    report+=("$(ms curl -s -o /dev/null -u ann:x -X REPORT -H 'Depth: 0' --data-binary \
        '<d:sync-collection xmlns:d="DAV:"><d:sync-token/><d:sync-level>1</d:sync-level><d:prop><d:getetag/></d:prop></d:sync-collection>' \
        "$collection")")
    grep -q "=NFrom the phone $run" "$root/one/data.ini" || { echo "the phone's event did not arrive" >&2; exit 1; }
done
summary "an exchange with nothing to do" "${idle[@]}"
summary "a change here -> on the server" "${up[@]}"
summary "on the server -> in the other computer's data.ini" "${down[@]}"
summary "an event of another client -> in data.ini" "${foreign[@]}"
summary "the server alone: one PUT by curl" "${put[@]}"
summary "the server alone: listing every ETag by curl" "${report[@]}"
echo "sync.json with 1,000 appointments: $(stat -c %s "$root/one/sync.json") bytes"
