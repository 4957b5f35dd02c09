#!/usr/bin/env bash
# The installed program: `cmake --install` into a temporary prefix lays out the files the
# desktop expects, the validators accept them, the program started from there on its own X
# server finds its companion programs and data, and `cpack -G DEB` packs the same files
# into a package lintian finds no error or warning in.
#   e2e_install.sh <build folder>
set -uo pipefail

build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/e2e_lib.sh"

root=$(mktemp -d)
prefix=$root/prefix
# The installed program's home, made by its first run (see below).
VOCADIA_HOME=$root/home
trap e2e_cleanup EXIT

installed=(
    bin/vocadia
    libexec/vocadia/vocadia-reboot libexec/vocadia/vocadia-skins
    libexec/vocadia/vocadia-agent libexec/vocadia/vocadia-speech
    share/vocadia/max.acs share/vocadia/instructions.txt
    share/applications/vocadia.desktop
    share/icons/hicolor/scalable/apps/vocadia.svg
    share/metainfo/vocadia.metainfo.xml
    share/man/man1/vocadia.1.gz
    share/doc/vocadia/copyright share/doc/vocadia/changelog.gz
)
for size in 16 22 24 32 48 64 128 256; do installed+=("share/icons/hicolor/${size}x${size}/apps/vocadia.png"); done

cmake --install "$build" --prefix "$prefix" >"$root/install.log" 2>&1
rc=$?
check "cmake --install succeeds" '[ $rc -eq 0 ] || { cat "$root/install.log"; false; }'
for f in "${installed[@]}"; do
    check "installs $f" "[ -s \"$prefix/$f\" ]"
done
for program in bin/vocadia libexec/vocadia/vocadia-reboot libexec/vocadia/vocadia-skins \
               libexec/vocadia/vocadia-agent libexec/vocadia/vocadia-speech; do
    check "$program is stripped" "! readelf -S \"$prefix/$program\" | grep -q '\\.symtab'"
done
check "no companion program in bin/" "[ \"\$(ls \"$prefix/bin\")\" = vocadia ]"
check "the PNG icons have their sizes" \
    "[ \"\$(identify -format '%wx%h' \"$prefix/share/icons/hicolor/48x48/apps/vocadia.png\")\" = 48x48 ]"

launcher=$prefix/share/applications/vocadia.desktop
check "the launcher names the installed program" "grep -qxF \"Exec=$prefix/bin/vocadia\" \"$launcher\""
check "the launcher's icon is installed" \
    "grep -qx 'Icon=vocadia' \"$launcher\" && [ -f \"$prefix/share/icons/hicolor/scalable/apps/vocadia.svg\" ]"
check "desktop-file-validate accepts the launcher" "desktop-file-validate \"$launcher\""
check "appstreamcli accepts the AppStream data" \
    "appstreamcli validate --no-net \"$prefix/share/metainfo/vocadia.metainfo.xml\" >\"$root/as.log\" 2>&1 || { cat \"$root/as.log\"; false; }"
manual=$prefix/share/man/man1/vocadia.1.gz
check "the manual page reads" "man -l \"$manual\" 2>/dev/null | grep 'talking desktop calendar' >/dev/null"
check "the manual page is free of formatting faults" \
    "[ -z \"\$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z \"$manual\" 2>&1 >/dev/null)\" ]"
# Every verb and option of the command line is in the manual page.
usage=$("$build/bin/vocadia" --help)
page=$(MANWIDTH=200 man -l "$manual" 2>/dev/null)
for verb in $(sed -n 's/^ *vocadia \([a-z]\+\).*/\1/p' <<<"$usage"); do
    check "the manual page documents vocadia $verb" "grep -qE 'vocadia +$verb\b' <<<\"\$page\""
done
for option in $(grep -oE -- '--[a-z-]+|/n' <<<"$usage" | sort -u); do
    check "the manual page documents $option" "grep -qF -- '$option' <<<\"\$page\""
done
for variable in VOCADIA_HOME XDG_CONFIG_HOME XDG_DATA_HOME VOCADIA_AGENT_LOG VOCADIA_VOICE_INPUT VOCADIA_SPEECH_MODEL; do
    check "the manual page names $variable" "grep -qF '$variable' <<<\"\$page\""
done
check "the copyright file is machine-readable" \
    "head -n 1 \"$prefix/share/doc/vocadia/copyright\" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/'"

# The installed program's first run, on its own X server with a fresh home: the installer
# countdown (hurried twofold by faketime, which leaves the skin installer time to finish)
# starts the companions from libexec/, and they and the program find the delivered files
# in share/.
start_xvfb 1280x1024x24 || exit 1
export VOCADIA_HOME XDG_CONFIG_HOME=$root/config XDG_DATA_HOME=$root/data
export XDG_RUNTIME_DIR=$root/run NO_FAKE_STAT=1 VOCADIA_AGENT_LOG=$root/agent.log
unset QT_QPA_PLATFORM VOCADIA_BIN_DIR VOCADIA_DATA_DIR WAYLAND_DISPLAY
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
(cd / && exec faketime -f "+0 x2" "$prefix/bin/vocadia" /n) >"$root/run.log" 2>&1 &
calendar=$!
check "the help text is copied into the program folder" 'waitfor 15 "[ -s \"$VOCADIA_HOME/instructions.txt\" ]"'
check "the character installer puts Max in place" 'waitfor 20 "[ -s \"$XDG_DATA_HOME/msagent/chars/max.acs\" ]"'
check "the skin installer writes the skins" 'waitfor 20 "[ -s \"$VOCADIA_HOME/skins/black.gif\" ]"'
check "the calendar opens with its character" 'waitfor 40 "grep -q \"	Show\" \"\$VOCADIA_AGENT_LOG\" 2>/dev/null"'
check "the program still runs" "kill -0 $calendar 2>/dev/null || { cat \"$root/run.log\"; false; }"
end_process "$calendar"
calendar=

# The Debian package, built from the same install rules.
(cd "$build" && cpack -G DEB -B "$root/package" >"$root/cpack.log" 2>&1)
deb=$(ls "$root"/package/vocadia_*.deb 2>/dev/null | head -n 1)
check "cpack builds the package" '[ -n "$deb" ] || { tail -n 20 "$root/cpack.log"; false; }'
if [ -n "$deb" ]; then
    contents=$(dpkg-deb --contents "$deb")
    for f in "${installed[@]}"; do
        check "the package holds /usr/$f" "grep -q \" \\./usr/$f\$\" <<<\"\$contents\""
    done
    depends=$(dpkg-deb -f "$deb" Depends)
    echo "note: Depends: $depends"
    for dependency in espeak-ng-data pocketsphinx-en-us libqt6widgets6 libespeak-ng1; do
        check "the package depends on $dependency" "grep -q '$dependency' <<<\"\$depends\""
    done
    check "the package's launcher names /usr/bin/vocadia" \
        "dpkg-deb --fsys-tarfile \"$deb\" | tar -xO ./usr/share/applications/vocadia.desktop | grep -qx 'Exec=/usr/bin/vocadia'"
    # Errors and warnings fail; informational tags are shown.
    if command -v lintian >/dev/null; then
        lintian --fail-on error,warning --display-level '>=info' "$deb" >"$root/lintian.log" 2>&1
        rc=$?
        sed 's/^/note: lintian: /' "$root/lintian.log"
        check "lintian finds no error or warning in the package" '[ $rc -eq 0 ]'
    else
        check "lintian is installed (scripts/setup.sh)" false
    fi
fi

exit $((failures > 0))
