# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the black-box scripts: a work folder, an X server of their own
# (Xvfb, on a display number it picks itself) and a fresh home, system root
# and data folder inside the work folder; all of it goes when the script
# ends. Sets `work`, DISPLAY, KELVANOR_ROOT, HOME, XDG_DATA_HOME,
# XDG_CONFIG_HOME, XDG_DATA_DIRS and XDG_CONFIG_DIRS; a script adds the ids of
# programs to end to `pids`. The desktop's opener xdg-open, and its program
# for HTML and text, are a script that notes what it was asked to open in
# $work/opened.log. Nothing waits a fixed time:
#   window TITLE    waits for a window of exactly that title and prints its id
#   gone TITLE      waits until no window has that title
#   wait_for WHAT COMMAND...  waits until COMMAND succeeds, else fails saying WHAT
#   settled WINDOW  waits until the program of WINDOW has handled every event
#                   sent to it so far (it answers F1 sent straight to WINDOW)
work=$(mktemp -d "${TMPDIR:-/tmp}/kelvanor-blackbox-XXXXXX")
pids=()
xserver=
cleanup() {
    local p
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    if [ -n "$xserver" ]; then kill "$xserver" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$work/display" 2>"$work/xvfb.log" &
xserver=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { cat "$work/xvfb.log" >&2; fail "Xvfb did not start"; }
export DISPLAY=":$(tr -d '[:space:]' < "$work/display")"
# The server must take connections before a program is started on it.
if command -v xdotool > /dev/null; then
    for _ in $(seq 50); do xdotool getdisplaygeometry > /dev/null 2>&1 && break; sleep 0.1; done
    xdotool getdisplaygeometry > /dev/null 2>&1 ||
        { cat "$work/xvfb.log" >&2; fail "Xvfb on $DISPLAY takes no connection"; }
fi
mkdir -p "$work/home" "$work/data"
export KELVANOR_ROOT="$work/root" HOME="$work/home" XDG_DATA_HOME="$work/data"
export XDG_CONFIG_HOME="$work/config"

mkdir -p "$work/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s"\n' "$work/opened.log" > "$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"
# The desktop's programs for HTML and text (which open the program's own
# documents) note what they open in the same log; no program of the
# machine's is seen.
mkdir -p "$work/share/applications" "$work/xdg"
printf '[Desktop Entry]\nType=Application\nName=Document viewer\nExec="%s" %%f\n' \
    "$work/bin/xdg-open" > "$work/share/applications/viewer.desktop"
printf '[MIME Cache]\ntext/html=viewer.desktop;\ntext/plain=viewer.desktop;\n' \
    > "$work/share/applications/mimeinfo.cache"
export XDG_DATA_DIRS="$work/share" XDG_CONFIG_DIRS="$work/xdg"
unset XDG_CURRENT_DESKTOP
# Without a session bus of the script's own, none at all: nothing is
# started to make one.
export DBUS_SESSION_BUS_ADDRESS="${DBUS_SESSION_BUS_ADDRESS:-unix:path=$work/no-bus}"
# How many documents the program asked the desktop to open.
opened() { if [ -f "$work/opened.log" ]; then wc -l < "$work/opened.log"; else echo 0; fi; }

wait_for() {
    local what=$1
    shift
    for _ in $(seq 100); do "$@" && return 0; sleep 0.1; done
    fail "$what"
}

# The id of a window of exactly that title, if there is one.
window_of() {
    xdotool search --name "^$(printf '%s' "$1" | sed 's/[][\.*^$()]/\\&/g')\$" 2>/dev/null |
        head -n 1 || true
}
no_window() { [ -z "$(window_of "$1")" ]; }
gone() { wait_for "the window \"$1\" stayed" no_window "$1"; }

# F1 goes to the window itself (not through the focus) behind every event
# the program has been sent; once the help it opens is noted, the program
# has handled them all.
more_opened() { [ "$(opened)" -gt "$1" ]; }
settled() {
    local before
    before=$(opened)
    xdotool key --window "$1" F1 2>/dev/null
    wait_for "the program does not answer" more_opened "$before"
}

window() {
    local id
    for _ in $(seq 100); do
        id=$(window_of "$1")
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    fail "no window \"$1\""
}
