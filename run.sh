#!/usr/bin/env bash
# Installs what is missing, builds, and starts Vocadia. Extra arguments go to the program.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/scripts/setup.sh"
exec "$here/build/bin/vocadia" "$@"
