#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/
# and runs the tests there: a use after free, an overflow or undefined behaviour anywhere
# in a test or in the real program started by an end-to-end test fails the run.
#   scripts/sanitize.sh [ctest arguments]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$here/build-asan"

# Also for the programs the build itself runs (the character drawer).
# verify_asan_link_order=0: faketime preloads its library ahead of the sanitizer runtime.
# detect_leaks: set VOCADIA_LEAKS=1 to look for leaks as well; the desktop libraries
# (glib, D-Bus, libsecret, pocketsphinx) keep memory to the end on purpose, so CI looks for
# use after free, overflows and undefined behaviour, which are ours.
export ASAN_OPTIONS="detect_leaks=${VOCADIA_LEAKS:-0}:halt_on_error=1:verify_asan_link_order=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$here/scripts/lsan.supp:print_suppressions=0"

if [ ! -f "$build/build.ninja" ]; then
  launcher=()
  command -v ccache >/dev/null && launcher=("-DCMAKE_CXX_COMPILER_LAUNCHER=env;CCACHE_SLOPPINESS=pch_defines,time_macros;ccache")
  flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
  # -O1 -g1: quick to build, still fast enough to run, with file and line in every report.
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug "${launcher[@]}" \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DVOCADIA_BENCHMARKS=OFF
fi
cmake --build "$build" -j "$(nproc)"

export QT_QPA_PLATFORM=offscreen
cd "$build"
ctest --output-on-failure -j "$(nproc)" "$@"
