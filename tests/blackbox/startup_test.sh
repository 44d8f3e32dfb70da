#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts the installed C:\KELVANOR\ZRKELVA.EXE of a build, set up by the real
# kelvanor-setup in a temporary system root, with every notice program
# replaced by a script that records its name, and checks how start-up ends
# for each kind of configuration file, and with a lock file that cannot be
# taken. Runs its own X server (Xvfb, on a
# display number it picks itself) so the windows that come up can be seen by
# their titles.
# Usage: startup_test.sh <bin directory of the build>
# KELVANOR_BLACKBOX_SHOTS=DIR saves a screenshot of the box of a refused start
# there (with ImageMagick's import).
set -euo pipefail
unset QT_QPA_PLATFORM

bin=$(cd "$1" && pwd)
. "$(dirname "$0")/session.sh"

"$bin/kelvanor-setup" > /dev/null || fail "kelvanor-setup failed"
install="$KELVANOR_ROOT/drives/C/KELVANOR"
log="$work/started.log"
for notice in ERR20.EXE ERR26.EXE ERR27.EXE ERR28.EXE ERR29.EXE ERR32.EXE ERR33.EXE \
              ERR34.EXE ERR35.EXE ERR36.EXE ERR37.EXE ERR40.EXE ERR41.EXE err47.exe \
              err70.exe ERR72.EXE ERR73.EXE ERR74.EXE ERR75.EXE; do
    printf '#!/bin/sh\necho %s >> "%s"\n' "$notice" "$log" > "$install/$notice"
done
ini="$install/KELVANOR.INI"
original=$(mktemp "$work/ini-XXXXXX")
cp "$ini" "$original"

# The program, started as the system starts it: from its install directory.
start() { (cd "$install" && exec ./ZRKELVA.EXE) & pids+=($!); }
windows() { xwininfo -root -tree | grep -o '"ZR Kelvanor[^"]*"' | sort -u || true; }
# Waits until a window of that title is up.
wait_window() {
    for _ in $(seq 100); do windows | grep -qxF "\"$1\"" && return 0; sleep 0.1; done
    fail "no window \"$1\" (windows: $(windows | tr '\n' ' '))"
}
# Waits until the last started program has ended by itself.
wait_ended() {
    local pid=${pids[-1]}
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || { wait "$pid"; return 0; }; sleep 0.1; done
    fail "$1: the program did not end by itself"
}
started() { cat "$log" 2>/dev/null | tr '\n' ' '; }
# Ends the last started program and waits until it is gone, windows and all.
stop() { kill "${pids[-1]}"; wait "${pids[-1]}" 2>/dev/null || true; }

echo "no configuration file: ERR20.EXE and the program ends"
rm -f "$log" "$ini"
start; wait_ended "no configuration file"
[ "$(started)" = "ERR20.EXE " ] || fail "started: $(started)"

echo "no WINDIR95= line: err47.exe and the program ends"
rm -f "$log"; grep -v '^WINDIR95=' "$original" > "$ini"
start; wait_ended "no WINDIR95="
[ "$(started)" = "err47.exe " ] || fail "started: $(started)"

echo "no INSTALL= line: err70.exe and the main window comes up"
rm -f "$log"; grep -v '^INSTALL=' "$original" > "$ini"
start; wait_window "ZR Kelvanor v 2.0 - Disk Manager"
[ "$(started)" = "err70.exe " ] || fail "started: $(started)"
stop

echo "INSTALL=1: the install notice shows and the file is marked"
rm -f "$log"; cp "$original" "$ini"
grep -q $'^INSTALL=1\r$' "$ini" || fail "setup did not write INSTALL=1"
start; wait_window "ZR Kelvanor - Install"; wait_window "ZR Kelvanor v 2.0 - Disk Manager"
expected=$(mktemp "$work/expected-XXXXXX")
sed 's/^INSTALL=1\r$/INSTALL=X\r/' "$original" > "$expected"
printf '\r\n' >> "$expected"
cmp "$ini" "$expected" || fail "KELVANOR.INI is not the marked file with one more empty line"
[ ! -s "$log" ] || fail "started: $(started)"
stop

echo "second start: no install notice"
start; wait_window "ZR Kelvanor v 2.0 - Disk Manager"
# The main window shows once start-up is done; the program answers F1 once it
# has handled all it was sent until then: a notice would be up by now.
settled "$(xdotool search --pid "${pids[-1]}" --name '^ZR Kelvanor v 2\.0 - Disk Manager$' | head -n 1)"
if windows | grep -qF '"ZR Kelvanor - Install"'; then fail "the install notice showed again"; fi
stop

echo "program.lock a directory: a box says why, no main window, status 1 once it is closed"
rm -f "$KELVANOR_ROOT/program.lock"; mkdir "$KELVANOR_ROOT/program.lock"
start
box=$(window "ZR Kelvanor")
if windows | grep -qF '"ZR Kelvanor v 2.0 - Disk Manager"'; then fail "the main window came up"; fi
if [ -n "${KELVANOR_BLACKBOX_SHOTS:-}" ] && command -v import > /dev/null; then
    mkdir -p "$KELVANOR_BLACKBOX_SHOTS"
    box_shown() { xdotool search --onlyvisible --name '^ZR Kelvanor$' > /dev/null 2>&1; }
    wait_for "the box does not show" box_shown
    import -window root "$KELVANOR_BLACKBOX_SHOTS/lock-refused.png"
fi
xdotool windowfocus --sync "$box"
xdotool key Return
pid=${pids[-1]}
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "the program did not end when its box was closed"
status=0; wait "$pid" || status=$?
[ "$status" = 1 ] || fail "the program ended with status $status"
[ -d "$KELVANOR_ROOT/program.lock" ] || fail "the directory in the lock's place is gone"
[ ! -s "$log" ] || fail "started: $(started)"
echo "1 passed, 0 failed"
