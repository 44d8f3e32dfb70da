#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the real kelvanor-setup of a build into a temporary system root, with
# HOME and XDG_DATA_HOME in temporary folders, and checks the installed tree;
# then runs it again over a changed configuration file.
# Usage: setup_install.sh <bin directory of the build>
set -euo pipefail

bin=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kelvanor-setup-sh-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/data"
export KELVANOR_ROOT="$work/root" HOME="$work/home" XDG_DATA_HOME="$work/data"
export QT_QPA_PLATFORM=offscreen

fail() { echo "FAIL: $*" >&2; exit 1; }

"$bin/kelvanor-setup" > "$work/log" || { cat "$work/log"; fail "kelvanor-setup failed"; }
cat "$work/log"

drives="$work/root/drives"
install="$drives/C/KELVANOR"
[ -d "$drives/C" ] && [ ! -L "$drives/C" ] || fail "drive C is not a directory"
[ -d "$drives/C/WINDOWS" ] || fail "C:\\WINDOWS missing"
[ "$(readlink "$drives/D")" = "$work/home" ] || fail "drive D does not link to HOME"

cmp -s "$bin/ZRKELVA" "$install/ZRKELVA.EXE" || fail "ZRKELVA.EXE is not the built program"
for name in ERR20.EXE ERR26.EXE ERR27.EXE ERR28.EXE ERR29.EXE ERR32.EXE ERR33.EXE \
            ERR34.EXE ERR35.EXE ERR36.EXE ERR37.EXE ERR40.EXE ERR41.EXE err47.exe \
            err70.exe ERR72.EXE ERR73.EXE ERR74.EXE ERR75.EXE; do
    [ -x "$install/$name" ] || fail "$name missing or not executable"
    cmp -s "$bin/kelvanor-notice" "$install/$name" || fail "$name is not the notice program"
done
for doc in KELVANOR.HLP KELVANOR.HTM README.DOC; do
    [ -s "$install/$doc" ] || fail "$doc missing"
done
# The readme is a text file of the program's kind: every line ends in CR LF.
if LC_ALL=C grep -q -e $'[^\r]$' -e '^$' "$install/README.DOC"; then fail "README.DOC has a line without CR LF"; fi

expected=$(printf '%s\r\n' '[KelvanorEnh]' 'INSTALL=1' 'WINDIR95=C:\WINDOWS' \
    'FILTER00=D,*.*' 'FILTER01=A,*.tmp' 'FILTER02=A,~*.*' 'FILTER03=D,*.~*' \
    'FILTER04=A,empty' 'FILTER05=A,@*.*' 'FILTER06=D,shr' 'FILTER07=A,cache' \
    'FILTER08=A,recycled' 'FILTER09=D,today' 'FILTER10=D,*.old' 'FILTER11=D,*.bak' \
    'FILTER12=D,*.ini' 'FILTER13=D,*.log' 'FILTER14=D,*.bmp' 'FILTER15=D,*.gif' \
    'FILTER16=D,*.wmf' 'FILTER17=D,*.ico' 'FILTER18=D,*.doc' 'FILTER19=D,*.txt' \
    'FILTER20=D,*.hlp' 'FILTER21=D,*.lnk' | od -An -tx1)
[ "$(od -An -tx1 < "$install/KELVANOR.INI")" = "$expected" ] || fail "KELVANOR.INI bytes differ"

launcher="$work/data/applications/kelvanor.desktop"
grep -qxF "Exec=\"$install/ZRKELVA.EXE\"" "$launcher" || fail "launcher Exec line"
grep -qxF "TryExec=$install/ZRKELVA.EXE" "$launcher" || fail "launcher TryExec line"
grep -qxF "Path=$install" "$launcher" || fail "launcher Path line"
grep -qxF "Name=ZR Kelvanor" "$launcher" || fail "launcher Name line"
if command -v desktop-file-validate > /dev/null; then
    desktop-file-validate "$launcher" || fail "launcher does not validate"
fi
# The pictures drawn by the build, when there are any, and the launcher's icon.
pictures="$bin/../share/pictures"
for picture in "$pictures"/*.BMP "$pictures"/*.png; do
    [ -f "$picture" ] || continue
    cmp -s "$picture" "$install/$(basename "$picture")" || fail "picture $(basename "$picture")"
done
if [ -f "$pictures/kelvanor.png" ]; then
    grep -qxF "Icon=$install/kelvanor.png" "$launcher" || fail "launcher Icon line"
fi
# No type rule for the program's file names: one for README.DOC would type
# every file of that name the user has.
[ -e "$work/data/mime" ] && fail "setup wrote type rules: $(find "$work/data/mime" -type f)"

# An installed notice starts and waits for its OK (it is still running when stopped).
status=0
timeout 3 "$install/ERR20.EXE" || status=$?
[ "$status" = 124 ] || fail "ERR20.EXE ended by itself with status $status"

# The disk tools, when built, are setup's in C:\WINDOWS.
windows="$drives/C/WINDOWS"
tools=no
if [ -x "$bin/kelvanor-scandisk" ] && [ -x "$bin/kelvanor-defrag" ]; then
    tools=yes
    cmp -s "$bin/kelvanor-scandisk" "$windows/scandskw.exe" || fail "scandskw.exe is not the built program"
    cmp -s "$bin/kelvanor-defrag" "$windows/defrag.exe" || fail "defrag.exe is not the built program"
    # The user puts a program of their own in place of the defragmenter.
    printf '#!/bin/sh\necho my own defragmenter\n' > "$windows/defrag.exe"
fi

# Run again: the user's configuration file, saved tree, Safe Area and disk
# tool stay.
printf 'INSTALL=X\r\nWINDIR95=C:\\WINDOWS\r\nFILTER00=A,*.mine\r\n\r\n' > "$install/KELVANOR.INI"
printf 'C:\\\r\n' > "$install/CTree"
mkdir -p "$install/SaveArea" && printf 'kept' > "$install/SaveArea/D;X.TMP"
cp "$install/KELVANOR.INI" "$work/ini.before"
"$bin/kelvanor-setup" > "$work/log2" || { cat "$work/log2"; fail "second run failed"; }
cmp -s "$work/ini.before" "$install/KELVANOR.INI" || fail "second run changed KELVANOR.INI"
[ "$(cat "$install/CTree")" = $'C:\\\r' ] || fail "second run changed CTree"
[ "$(cat "$install/SaveArea/D;X.TMP")" = kept ] || fail "second run changed the Safe Area"
cmp -s "$bin/ZRKELVA" "$install/ZRKELVA.EXE" || fail "second run lost ZRKELVA.EXE"
if [ "$tools" = yes ]; then
    [ "$(cat "$windows/defrag.exe")" = "$(printf '#!/bin/sh\necho my own defragmenter')" ] ||
        fail "second run replaced the user's defrag.exe"
    grep -qF 'Kept C:\WINDOWS\defrag.exe' "$work/log2" || fail "the log does not say defrag.exe was kept"
    cmp -s "$bin/kelvanor-scandisk" "$windows/scandskw.exe" || fail "second run lost scandskw.exe"
fi
echo "setup install: ok"
