#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless.
#   ./test.sh [ctest arguments]               the tests in build/
#   ./test.sh --sanitize [ctest arguments]    then once more built with AddressSanitizer and
#                                             UndefinedBehaviorSanitizer in build-asan/
# With CI set in the environment the sanitizer pass always follows the plain one.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

sanitize=
if [ "${1:-}" = "--sanitize" ]; then
  sanitize=1
  shift
fi
[ -n "${CI:-}" ] && sanitize=1

"$here/scripts/setup.sh"
export QT_QPA_PLATFORM=offscreen
(cd "$here/build" && ctest --output-on-failure -j "$(nproc)" "$@")

if [ -n "$sanitize" ]; then
  "$here/scripts/sanitize.sh" "$@"
fi
