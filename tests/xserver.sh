#!/usr/bin/env bash
# xserver.sh <width>x<height> <command> [arguments...]: runs the command on a virtual X
# server of its own. The server picks a free display number itself (-displayfd), so tests
# run side by side never share or race for one; it ends with the command.
set -uo pipefail

size=$1
shift
command -v Xvfb >/dev/null || { echo "Xvfb missing"; exit 1; }

dir=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/log" &
server=$!
trap 'kill $server 2>/dev/null; wait $server 2>/dev/null; rm -rf "$dir"' EXIT

# The number is written once the server accepts clients.
for _ in $(seq 1 100); do
    [ -s "$dir/display" ] && break
    kill -0 $server 2>/dev/null || { echo "Xvfb did not start:"; cat "$dir/log"; exit 1; }
    sleep 0.1
done
[ -s "$dir/display" ] || { echo "Xvfb gave no display number"; exit 1; }
export DISPLAY=":$(head -n 1 "$dir/display")"
"$@"
