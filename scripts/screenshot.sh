#!/usr/bin/env bash
# Starts Vocadia under a private Xvfb with a temporary home, waits, and saves a screenshot
# of the whole screen: scripts/screenshot.sh OUT.png [SECONDS] [program arguments...]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$(realpath -m "${1:?usage: screenshot.sh OUT.png [SECONDS] [args...]}")"
wait_s="${2:-6}"
shift $(( $# >= 2 ? 2 : 1 ))
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/config/vocadia" "$home/data" "$home/home"
# Skip the first-run installer unless the caller's home says otherwise.
printf '[data]\r\n2run=False\r\n' > "$home/config/vocadia/Calendar.ini"
export XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" VOCADIA_HOME="$home/home"
"$here/build/bin/vocadia-skins" /Q:A >/dev/null 2>&1 || true
"$here/build/bin/vocadia-agent" /Q:A >/dev/null 2>&1 || true
xvfb-run -a -s '-screen 0 1024x768x24' bash -c '
  (trayer --edge bottom --align right --widthtype request --height 24 >/dev/null 2>&1 &)
  "$0" "$@" & pid=$!
  sleep "'"$wait_s"'"
  import -window root "'"$out"'"
  kill $pid 2>/dev/null; wait $pid 2>/dev/null || true
' "$here/build/bin/vocadia" "$@"
echo "$out"
