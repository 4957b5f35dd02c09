# Sourced by the end-to-end tests: a private home for the programs, finding and ending the
# processes of this run, and the check/waitfor pair the tests are written with.

. "$(dirname "${BASH_SOURCE[0]}")/xserver.sh"

# needs TOOL...: the test cannot run without these.
needs() {
    local tool
    for tool; do
        command -v "$tool" >/dev/null || { echo "$tool missing"; exit 1; }
    done
}

# e2e_home: $root, a temporary folder that every home the programs look at points into;
# removed, with all this run's processes ended, when the test exits.
e2e_home() {
    root=$(mktemp -d)
    export VOCADIA_HOME=$root/home XDG_CONFIG_HOME=$root/config XDG_DATA_HOME=$root/data
    export XDG_CACHE_HOME=$root/cache XDG_RUNTIME_DIR=$root/run
    unset QT_QPA_PLATFORM VOCADIA_BIN_DIR VOCADIA_DATA_DIR
    mkdir -p "$VOCADIA_HOME" "$XDG_CONFIG_HOME/vocadia" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    trap e2e_cleanup EXIT
}

# put_settings [KEY=VALUE...]: Calendar.ini past the first-run welcome, with these entries too.
put_settings() {
    local entry
    {
        printf '[data]\r\n2run=False\r\n'
        for entry; do printf '%s\r\n' "$entry"; done
    } >"$XDG_CONFIG_HOME/vocadia/Calendar.ini"
}

# put_parts BIN: skins and character in place, as the first-run installer puts them, where
# their installers are built.
put_parts() {
    local installer
    for installer in vocadia-skins vocadia-agent; do
        [ -x "$1/$installer" ] && "$1/$installer" /Q:A >/dev/null 2>&1
    done
    return 0
}

# ours [PROGRAM]: the processes of this run (of PROGRAM only, when given): they carry our
# private home in their environment. That is how they are found, and ended by their ids,
# whatever happens, also when a restarter started them.
ours() {
    local p exe
    for p in /proc/[0-9]*; do
        [ "${p#/proc/}" = "$$" ] && continue
        if [ -n "${1:-}" ]; then
            exe=$(readlink "$p/exe" 2>/dev/null) || continue
            [ "$(basename "$exe")" = "$1" ] || continue
        fi
        { tr '\0' '\n' <"$p/environ"; } 2>/dev/null | grep -qxF "VOCADIA_HOME=$VOCADIA_HOME" && echo "${p#/proc/}"
    done
}

# stop_at_exit PID...: helpers of the test (servers, panels) to end with it.
e2e_pids=()
stop_at_exit() { e2e_pids+=("$@"); }

# start_radicale [PASSWORD]: a CalDAV server of this test's own on a free port of 127.0.0.1,
# stopped at exit, with the collection ann/work made. With PASSWORD, user ann must give it.
# Sets port, server, collection and auth (curl's -u value).
start_radicale() {
    local access=(--auth-type none)
    auth=ann:x
    if [ -n "${1:-}" ]; then
        printf 'ann:%s\n' "$1" >"$root/users"
        access=(--auth-type htpasswd --auth-htpasswd-filename "$root/users" --auth-htpasswd-encryption plain)
        auth=ann:$1
    fi
    port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    radicale --storage-filesystem-folder="$root/radicale" "${access[@]}" --hosts "127.0.0.1:$port" >"$root/radicale.log" 2>&1 &
    stop_at_exit $!
    server="http://127.0.0.1:$port"
    collection="$server/ann/work/"
    check "the CalDAV server answers" "waitfor 15 'curl -s -o /dev/null -u $auth \"$server/\"'"
    check "a calendar collection is made" \
        "[ \"\$(curl -s -o /dev/null -w '%{http_code}' -u $auth -X MKCALENDAR '$collection')\" = 201 ]"
}

# end_process PID: asks the process to end. A faketime wrapper is ended through its program:
# sent a signal itself, it leaves the program running and its shared clock behind, and a
# later faketime that gets the same process id then fails ("sem_open: File exists").
end_process() {
    if [ "$(basename "$(readlink "/proc/$1/exe" 2>/dev/null)")" = faketime ]; then
        pkill -TERM -P "$1" 2>/dev/null
    else
        kill "$1" 2>/dev/null
    fi
}

e2e_cleanup() {
    local p
    # Restarters first, so that no new calendar comes up behind the clean-up.
    for p in $(ours vocadia-reboot) $(ours vocadia) $(ours); do end_process "$p"; done
    for p in "${e2e_pids[@]}"; do kill "$p" 2>/dev/null; done
    for p in "${e2e_pids[@]}"; do wait "$p" 2>/dev/null; done
    stop_xvfb
    [ -n "${root:-}" ] && rm -rf "$root"
}

# named CAPTION: a window with exactly this caption is there.
named() { xdotool search --name "^$1\$" >/dev/null 2>&1; }

# spoken_at DESCRIPTION TEXT TIME: the character's log has TEXT spoken at a time that
# matches the pattern TIME; the first such line is shown.
spoken_at() {
    local said=$'\tSpeak\t'"$2" time=$3
    check "$1" 'waitfor 10 "grep -qE \"^\$time\" <(grep -F \"\$said\" \"\$VOCADIA_AGENT_LOG\" 2>/dev/null)"'
    grep -F "$said" "$VOCADIA_AGENT_LOG" | head -n 1 | sed 's/^/note: /'
}

failures=0
# check DESCRIPTION COMMAND: runs COMMAND and counts it as failed unless it succeeds.
check() {
    if eval "$2"; then echo "ok: $1 (${SECONDS}s)"; else echo "FAILED: $1 (${SECONDS}s)"; failures=$((failures + 1)); fi
}
# waitfor SECONDS COMMAND: true as soon as COMMAND succeeds, false when it never did.
waitfor() {
    local i
    for ((i = 0; i < $1 * 10; i++)); do eval "$2" && return 0; sleep 0.1; done
    return 1
}
