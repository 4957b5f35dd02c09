#!/usr/bin/env bash
# with_xvfb.sh <screen> <command...>: runs command on an X server of its own (see
# xserver.sh), which ends with it. Unlike `xvfb-run -a`, two tests started at the same
# moment never pick the same display.
set -uo pipefail
. "$(dirname "$0")/xserver.sh"
screen=$1
shift
start_xvfb "$screen" || exit 1
"$@"
status=$?
stop_xvfb
exit $status
