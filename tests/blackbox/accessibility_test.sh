#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What a screen reader and a dock see of the installed program on its own X
# server and session bus: the AT-SPI application "ZR Kelvanor", its main
# window a frame named by its title, the About window (opened through the
# About button's AT-SPI action) a dialog named "About", the web label a link,
# the window class the menu entry's StartupWMClass names, and the desktop file
# name on each window.
# Usage: accessibility_test.sh <bin directory of the build>
set -euo pipefail
unset QT_QPA_PLATFORM

if [ -z "${KELVANOR_A11Y_SESSION:-}" ]; then
    # A session bus of its own, which the accessibility bus hangs off.
    command -v dbus-run-session > /dev/null || { echo "SKIP: dbus-run-session is missing"; exit 77; }
    [ -x /usr/libexec/at-spi-bus-launcher ] || { echo "SKIP: at-spi2-core is missing"; exit 77; }
    /usr/bin/python3 -c 'import pyatspi' 2> /dev/null ||
        { echo "SKIP: python3-pyatspi is missing"; exit 77; }
    command -v xprop > /dev/null || { echo "SKIP: xprop is missing"; exit 77; }
    KELVANOR_A11Y_SESSION=1 exec dbus-run-session -- "$0" "$@" 2> >(grep -v "fd limit" >&2)
fi

bin=$(cd "$1" && pwd)
. "$(dirname "$0")/session.sh"
"$bin/kelvanor-setup" > /dev/null || fail "kelvanor-setup failed"
install="$KELVANOR_ROOT/drives/C/KELVANOR"

/usr/libexec/at-spi-bus-launcher --launch-immediately > /dev/null 2>&1 &
pids+=("$!")
title="ZR Kelvanor v 2.0 - Disk Manager"
(cd "$install" && QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 exec ./ZRKELVA.EXE) > "$work/program.log" 2>&1 &
pids+=("$!")
window "$title" > /dev/null

/usr/bin/python3 - "$title" << 'PYTHON' || fail "the accessibility tree is not as a screen reader needs it"
import sys
import time

import pyatspi

title = sys.argv[1]


def find(root, test, depth=0):
    """The first accessible below root (root too) that passes test."""
    if root is None or depth > 12:
        return None
    if test(root):
        return root
    for i in range(root.childCount):
        found = find(root.getChildAtIndex(i), test, depth + 1)
        if found is not None:
            return found
    return None


def wait(what, get):
    deadline = time.time() + 20
    while time.time() < deadline:
        found = get()
        if found is not None:
            return found
        time.sleep(0.2)
    sys.exit("not found: " + what)


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == "ZR Kelvanor":
            return app
    return None


app = wait("the application ZR Kelvanor", application)
# The main window: the frame of that title with the controls (the splash
# window, named by the program's title too, may not have gone yet).
main = wait("the main window", lambda: find(app, lambda a: a.name == title and a.childCount > 1))
if main.getRoleName() != "frame":
    sys.exit("the main window is a %s, not a frame" % main.getRoleName())
link = find(main, lambda a: a.name == "kelvanor.local/home")
if link is None or link.getRoleName() != "link":
    sys.exit("the web label is no link")
check = find(main, lambda a: a.getRoleName() == "check box" and a.name.startswith("Include files"))
if check is None:
    sys.exit("the check box is not named by its text 'Include files ...'")
about = find(main, lambda a: a.getRoleName() == "push button" and a.name == "About")
if about is None:
    sys.exit("no push button About")
action = about.queryAction()
action.doAction(0)
dialog = wait("the About window", lambda: find(app, lambda a: a.name == "About" and
                                                a.getRoleName() in ("dialog", "frame")))
if dialog.getRoleName() != "dialog":
    sys.exit("the About window is a %s, not a dialog" % dialog.getRoleName())
print("AT-SPI: %s: frame '%s', dialog '%s', link '%s'" % (app.name, main.name, dialog.name, link.name))
PYTHON

# Docks match the window to its menu entry by the window class and the
# desktop file name.
xprop -name "$title" WM_CLASS | grep -qxF 'WM_CLASS(STRING) = "ZRKELVA.EXE", "ZR Kelvanor"' ||
    fail "the window class is $(xprop -name "$title" WM_CLASS)"
for property in _GTK_APPLICATION_ID _KDE_NET_WM_DESKTOP_FILE; do
    xprop -name "$title" "$property" | grep -qxF "$property(UTF8_STRING) = \"kelvanor\"" ||
        fail "the main window's desktop file name: $(xprop -name "$title" "$property")"
    xprop -name "About" "$property" | grep -qxF "$property(UTF8_STRING) = \"kelvanor\"" ||
        fail "the About window's desktop file name: $(xprop -name "About" "$property")"
done
grep -qx 'StartupWMClass=ZR Kelvanor' "$XDG_DATA_HOME/applications/kelvanor.desktop" ||
    fail "the menu entry names no window class"
echo "accessibility: all checks passed"
