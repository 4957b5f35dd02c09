# Shared by the benchmark scripts that start the real program. Sourced, not run.

# Runs the calling script again inside a private Xvfb, once.
run_inside_xvfb() {
    if [ "${INSIDE_XVFB:-}" != 1 ]; then
        export INSIDE_XVFB=1
        exec xvfb-run -a -s "-screen 0 1366x768x24" "$0" "$@"
    fi
}

# A private home in $root for the program and its settings, removed at the end.
make_private_home() {
    root="$(mktemp -d)"
    trap 'rm -rf "$root"' EXIT
    export VOCADIA_HOME="$root/home" XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data"
    export XDG_CACHE_HOME="$root/cache" XDG_RUNTIME_DIR="$root/run" VOCADIA_AGENT_LOG="$root/agent.log"
    unset QT_QPA_PLATFORM VOCADIA_BIN_DIR VOCADIA_DATA_DIR
    mkdir -p "$VOCADIA_HOME" "$XDG_CONFIG_HOME/vocadia" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
}
