#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The installed program used with the keyboard alone (xdotool keys, no
# click): from the start to a complete scan of drive D, the results window,
# and Save then clean of the one file found. Checks that the file went into
# the Safe Area and left the drive.
# Usage: keyboard_test.sh <bin directory of the build>
set -euo pipefail
unset QT_QPA_PLATFORM

command -v xdotool > /dev/null || { echo "SKIP: xdotool is not installed"; exit 77; }
bin=$(cd "$1" && pwd)
. "$(dirname "$0")/session.sh"

"$bin/kelvanor-setup" > /dev/null || fail "kelvanor-setup failed"
install="$KELVANOR_ROOT/drives/C/KELVANOR"
sed -i 's/^INSTALL=1\r$/INSTALL=X\r/' "$install/KELVANOR.INI"
# Drive D is the home: one file that the initial filters find (*.tmp).
printf 'draft' > "$HOME/notes.tmp"
printf 'keep' > "$HOME/letter.txt"

keys() { xdotool key --delay 150 "$@"; sleep 0.3; }

(cd "$install" && exec ./ZRKELVA.EXE) & pids+=($!)
main=$(window "ZR Kelvanor v 2.0 - Disk Manager")
xdotool windowfocus --sync "$main"
sleep 0.5

echo "The drive list has the focus first: Down chooses d:; Tab three times reaches Scan"
keys Down
keys Tab Tab Tab space
scan=$(window "Scan Now ...")
xdotool windowfocus --sync "$scan"
echo "Scan Now: Space chooses the complete scan, Tab reaches Continue"
keys space Tab space

results=$(window "ZezuVozes  -  Drive ( D )")
xdotool windowfocus --sync "$results"
sleep 0.5
echo "Results: Shift+Tab reaches the list, Space selects its first file, Shift+Tab Save then Clean SELECTED"
keys shift+Tab space shift+Tab space

saved="$install/SaveArea"
for _ in $(seq 50); do [ ! -e "$HOME/notes.tmp" ] && break; sleep 0.1; done
[ ! -e "$HOME/notes.tmp" ] || fail "notes.tmp is still on drive D"
copy=$(find "$saved" -type f -name '*notes.tmp' | head -n 1)
[ -n "$copy" ] || fail "no saved copy of notes.tmp in the Safe Area: $(ls "$saved" 2>&1)"
[ "$(cat "$copy")" = draft ] || fail "the saved copy holds '$(cat "$copy")'"
[ "$(cat "$HOME/letter.txt")" = keep ] || fail "letter.txt changed"

echo "1 passed, 0 failed"
