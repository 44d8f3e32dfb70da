#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Drives the installed C:\KELVANOR\ZRKELVA.EXE of a build, set up by the real
# kelvanor-setup in a temporary system root, with the mouse and the keyboard
# (xdotool) on its own X server, and checks what its commands do to the files
# and which programs they start. Companion programs are replaced by scripts
# that record their names.
# Usage: main_window_test.sh <bin directory of the build>
set -euo pipefail
unset QT_QPA_PLATFORM

command -v xdotool > /dev/null || { echo "SKIP: xdotool is not installed"; exit 77; }
bin=$(cd "$1" && pwd)
. "$(dirname "$0")/session.sh"
pid=

"$bin/kelvanor-setup" > /dev/null || fail "kelvanor-setup failed"
install="$KELVANOR_ROOT/drives/C/KELVANOR"
log="$work/started.log"
# A script that records the name it was started under (a copy records its own).
record() { printf '#!/bin/sh\necho "${0##*/}" >> "%s"\n' "$log" > "$1"; chmod +x "$1"; }
for program in ERR20.EXE ERR32.EXE ERR72.EXE WSPACE.EXE UNINST.EXE; do
    record "$install/$program"
done
# A drive whose link points nowhere, like a stick that is not plugged in.
ln -s "$work/nowhere" "$KELVANOR_ROOT/drives/E"
ini="$install/KELVANOR.INI"
sed -i 's/^INSTALL=1\r$/INSTALL=X\r/' "$ini"

# Clicks the middle of a control given in twips inside the window.
twips() { echo $(( ($1 + 7) / 15 )); }
click() { # window left top width height (twips, window coordinates)
    xdotool mousemove --window "$1" "$(twips $(($2 + $4 / 2)))" "$(twips $(($3 + $5 / 2)))" \
        click 1
}
started() { cat "$log" 2>/dev/null | tr '\n' ' '; }

(cd "$install" && exec ./ZRKELVA.EXE) & pid=$!
pids+=("$pid")
main=$(window "ZR Kelvanor v 2.0 - Disk Manager")

echo "New: the add-filter window adds FILTER22 to the installed file"
before=$(mktemp "$work/ini-XXXXXX")
cp "$ini" "$before"
# "New" stands at 120, 900 in the filter frame at 3360, 120.
click "$main" $((3360 + 120)) $((120 + 900)) 1095 375
add=$(window 'Filters\Add')
xdotool windowfocus --sync "$add"
xdotool type --window "$add" --delay 20 '*.xyz'
xdotool key --window "$add" Return
expected=$(mktemp "$work/expected-XXXXXX")
{ cat "$before"; printf 'FILTER22=A,*.xyz\r\n'; } > "$expected"
for _ in $(seq 50); do cmp -s "$ini" "$expected" && break; sleep 0.1; done
cmp "$ini" "$expected" || fail "KELVANOR.INI is not the old file with FILTER22=A,*.xyz"

echo "The add-filter window closes when the main window takes the focus"
xdotool windowfocus --sync "$main"
for _ in $(seq 50); do xdotool search --name '^Filters.Add$' > /dev/null 2>&1 || break; sleep 0.1; done
if xdotool search --name '^Filters.Add$' > /dev/null 2>&1; then fail "the add-filter window stayed"; fi

echo "The display window closes when the user comes back to the main window from elsewhere"
click "$main" $((3360 + 120)) $((120 + 480)) 1095 375
display=$(window 'Filters\Display')
xdotool windowfocus --sync "$display"
# The focus goes to the desktop (another program), then to the main window.
xdotool windowfocus --sync "$(xwininfo -root | awk '/Window id:/ {print $4}')"
# Once the program has handled the change of the focus, the window is there.
settled "$main"
xdotool search --name '^Filters.Display$' > /dev/null 2>&1 ||
    fail "the display window closed when another program took the focus"
xdotool windowfocus --sync "$main"
for _ in $(seq 50); do xdotool search --name '^Filters.Display$' > /dev/null 2>&1 || break; sleep 0.1; done
if xdotool search --name '^Filters.Display$' > /dev/null 2>&1; then fail "the display window stayed"; fi

echo "Display with the file gone: ERR20.EXE and no window"
rm -f "$log"; mv "$ini" "$work/ini.saved"
click "$main" $((3360 + 120)) $((120 + 480)) 1095 375
for _ in $(seq 50); do [ -s "$log" ] && break; sleep 0.1; done
[ "$(started)" = "ERR20.EXE " ] || fail "started: $(started)"
if xdotool search --name '^Filters.Display$' > /dev/null 2>&1; then fail "the display window opened"; fi
mv "$work/ini.saved" "$ini"

# Drive and tools stand in the frame at 120, 120.
frame() { click "$main" $((120 + $1)) $((120 + $2)) "$3" "$4"; }
wait_started() {
    for _ in $(seq 50); do [ "$(started)" = "$1" ] && return 0; sleep 0.1; done
    fail "started: $(started), not $1"
}

echo "Available/used space of C: writes DDRIVE.XLT and starts WSPACE.EXE"
rm -f "$log"
frame 120 900 720 720
wait_started "WSPACE.EXE "
tail -c 17 "$install/DDRIVE.XLT" | cmp - <(printf 'Drive - ( C )\r\n\r\n') ||
    fail "DDRIVE.XLT does not end with the drive line"

echo "Available/used space of a drive that does not answer: ERR72.EXE"
rm -f "$log"
frame 120 480 3015 330
xdotool key --delay 100 Down Down Return
# The list has closed again before the click on the picture.
settled "$main"
frame 120 900 720 720
wait_started "ERR72.EXE "
grep -q 'drive ( E )' "$install/DVERR.XLT" || fail "DVERR.XLT: $(cat "$install/DVERR.XLT")"

echo "Scandisk with the tool missing: ERR32.EXE"
rm -f "$log" "$KELVANOR_ROOT/drives/C/WINDOWS/scandskw.exe"
frame 120 1680 720 720
wait_started "ERR32.EXE "

echo "Uninstall: the copy C:\\UNZRKELVA.EXE starts and the program ends"
rm -f "$log"
printf 'old copy' > "$KELVANOR_ROOT/drives/C/UNZRKELVA.EXE"
frame 2460 1680 720 720
wait_started "UNZRKELVA.EXE "
cmp "$install/UNINST.EXE" "$KELVANOR_ROOT/drives/C/UNZRKELVA.EXE" || fail "the copy was not replaced"
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "the program did not end"
wait "$pid" || true
pid=

echo "1 passed, 0 failed"
