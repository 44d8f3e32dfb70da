#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The installed program used with the keyboard alone (xdotool keys, no
# click): F1 opens the help, the drive list shows each drive with its label
# and the key that chooses d: [home] chooses drive D, Enter presses the
# focused picture or caption button, the results window opens on its list,
# Escape closes the Scan Now and the results window; a complete scan of drive D, and Save then clean of the one
# file found: it went into the Safe Area and left the drive. Then About
# opens and closes with Enter.
# Usage: keyboard_test.sh <bin directory of the build>
# KELVANOR_BLACKBOX_SHOTS=DIR saves a screenshot of the dropped drive list
# there (with ImageMagick's import).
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
# Drive E, a stick without a label: its mount folder names it.
mkdir -p "$work/media/STICK"
ln -s "$work/media/STICK" "$KELVANOR_ROOT/drives/E"

# Keys go to the window with the focus, in order: a key needs no wait for
# the one before, only for a window it opens.
keys() { xdotool key --delay 40 "$@"; }
help_opened() { [ "$(tail -n 1 "$work/opened.log" 2>/dev/null)" = "$install/KELVANOR.HLP" ]; }
saved_tree() { [ -s "$install/DTree" ]; }
cleaned() { [ ! -e "$HOME/notes.tmp" ]; }

(cd "$install" && exec ./ZRKELVA.EXE) & pids+=($!)
program=${pids[-1]}
shown() { xdotool search --onlyvisible --pid "$program" --name '' 2>/dev/null | wc -l; }
more_shown() { [ "$(shown)" -gt "$1" ]; }
main=$(window "ZR Kelvanor v 2.0 - Disk Manager")
xdotool windowfocus --sync "$main"

echo "F1 in the main window opens the help"
keys F1
wait_for "F1 opened no help: $(cat "$work/opened.log" 2>/dev/null)" help_opened

if [ -n "${KELVANOR_BLACKBOX_SHOTS:-}" ] && command -v import > /dev/null; then
    echo "The drive list dropped down: $KELVANOR_BLACKBOX_SHOTS/drive-list.png"
    mkdir -p "$KELVANOR_BLACKBOX_SHOTS"
    before=$(shown)
    keys alt+Down
    wait_for "the drive list did not drop down" more_shown "$before"
    import -window root "$KELVANOR_BLACKBOX_SHOTS/drive-list.png"
    keys Escape
    settled "$main"
fi

echo "The drive list has the focus first: Down chooses d: [home]; Tab three times, Enter: Scan"
keys Down Tab Tab Tab Return
scan=$(window "Scan Now ...")
xdotool windowfocus --sync "$scan"
echo "Escape closes the Scan Now window"
keys Escape
gone "Scan Now ..."

echo "Enter on the Scan picture again; Space chooses the complete scan, Tab and Enter: Continue"
xdotool windowfocus --sync "$main"
keys Return
scan=$(window "Scan Now ...")
xdotool windowfocus --sync "$scan"
keys space Tab Return

results=$(window "ZezuVozes  -  Drive ( D )")
xdotool windowfocus --sync "$results"
# The found files are in the list once the scan has saved the drive's tree.
wait_for "the scan saved no tree of drive D" saved_tree
echo "F1 in the results window opens the help"
: > "$work/opened.log"
keys F1
wait_for "F1 opened no help in the results window" help_opened
echo "Results: the list has the focus first, Space selects its first file, Shift+Tab and Enter: Save then Clean SELECTED"
keys space shift+Tab Return

saved="$install/SaveArea"
wait_for "notes.tmp is still on drive D" cleaned
copy=$(find "$saved" -type f -name '*notes.tmp' | head -n 1)
[ -n "$copy" ] || fail "no saved copy of notes.tmp in the Safe Area: $(ls "$saved" 2>&1)"
[ "$(cat "$copy")" = draft ] || fail "the saved copy holds '$(cat "$copy")'"
[ "$(cat "$HOME/letter.txt")" = keep ] || fail "letter.txt changed"

echo "Escape closes the results window"
keys Escape
gone "ZezuVozes  -  Drive ( D )"

echo "Enter on About opens it, Enter on its OK closes it"
xdotool windowfocus --sync "$main"
# From the Scan picture to About: help, Scandisk, Safe Area, uninstall, About.
keys Tab Tab Tab Tab Tab Return
about=$(window "About")
xdotool windowfocus --sync "$about"
keys Return
gone "About"

echo "1 passed, 0 failed"
