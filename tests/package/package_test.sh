#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package from the build tree, checks it (lintian, the menu
# entry, the AppStream metadata, its contents: the icons of every size and a
# scalable one, no type rule for file names the program does not own, no
# browser recommended), installs it into this machine
# with apt-get, starts the launcher under Xvfb with a fresh home (the main
# window comes up, the system root is made; setup re-runs only for an older
# package and keeps the configuration; the user's menu shows one entry for the
# program before and after, which starts the launcher; the user's programs are
# links to the packaged ones; the window names its menu entry; a home mounted
# noexec, in a private mount namespace where this may be done), removes the package
# and checks that none of its files is left. Needs root; skips with status 77
# where it cannot or must not run.
#
#   package_test.sh BUILD-DIR VERSION SANITIZED
#
# KELVANOR_PACKAGE_SHOTS=DIR also saves screenshots of the main window and of
# the installed icons there.
set -eu

build=$1
version=$2
sanitized=$3
package=zr-kelvanor
title="ZR Kelvanor v 2.0 - Disk Manager"
skip=77

skip() {
    printf 'SKIP: %s\n' "$*"
    exit "$skip"
}
fail() {
    printf 'FAIL: %s\n' "$*"
    exit 1
}
step() {
    printf '== %s\n' "$*"
}

[ "$(id -u)" -eq 0 ] || skip "installing a package needs root"
if ! command -v dpkg >/dev/null 2>&1 || ! command -v apt-get >/dev/null 2>&1; then
    skip "dpkg and apt-get are not available"
fi
[ "$sanitized" = 1 ] && skip "a sanitizer build is not packaged"
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
    skip "$package is already installed on this machine; the test leaves it alone"
fi
for tool in cpack lintian desktop-file-validate appstreamcli Xvfb xwininfo xprop; do
    command -v "$tool" >/dev/null 2>&1 || fail "$tool is missing: run scripts/deps.sh"
done

tmp=$(mktemp -d)
installed=0
launcher_pid=
xvfb_pid=
cleanup() {
    [ -n "$launcher_pid" ] && kill "$launcher_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    if [ "$installed" = 1 ]; then
        dpkg -r "$package" >/dev/null 2>&1
    fi
    rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

step "cpack -G DEB in $build"
(cd "$build" && cpack -G DEB) >"$tmp/cpack.log" 2>&1 || {
    cat "$tmp/cpack.log"
    fail "cpack failed"
}
deb=$(sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p' "$tmp/cpack.log")
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "${package}_${version}_${arch}.deb" ] ||
    fail "the package is '$deb', not ${package}_${version}_${arch}.deb"
echo "$deb"

step "lintian"
lintian --fail-on error,warning --display-info "$deb" || fail "lintian found errors or warnings"

step "contents and control fields"
dpkg-deb -x "$deb" "$tmp/unpacked"
dpkg-deb -f "$deb" >"$tmp/control"
cat "$tmp/control"
grep -q "^Section: utils$" "$tmp/control" || fail "section is not utils"
grep -q "^Depends: .*libqt6widgets6" "$tmp/control" ||
    fail "the dependencies were not computed from the programs"
grep -q "^ ." "$tmp/control" || fail "no long description"
# A browser would be any provider of www-browser apt picks (8 packages for
# XEmacs): nothing that pulls an arbitrary program is recommended.
if grep -E "^(Recommends|Depends): " "$tmp/control" | grep -q "www-browser"; then
    fail "the package recommends a browser"
fi
u="$tmp/unpacked/usr"
for path in bin/zr-kelvanor bin/kelvanor-setup bin/kelvanor-scan \
    lib/zr-kelvanor/bin/ZRKELVA lib/zr-kelvanor/bin/UNINST lib/zr-kelvanor/bin/kelvanor-notice \
    lib/zr-kelvanor/bin/kelvanor-wspace lib/zr-kelvanor/bin/kelvanor-start \
    lib/zr-kelvanor/bin/kelvanor-scandisk lib/zr-kelvanor/bin/kelvanor-defrag \
    lib/zr-kelvanor/bin/kelvanor-setup lib/zr-kelvanor/bin/kelvanor-scan \
    lib/zr-kelvanor/share/pictures/BUT59.BMP lib/zr-kelvanor/share/pictures/SPLASH.BMP \
    lib/zr-kelvanor/share/docs/KELVANOR.HLP lib/zr-kelvanor/share/docs/README.DOC \
    share/applications/kelvanor.desktop share/metainfo/org.kelvanor.zrkelvanor.metainfo.xml \
    share/icons/hicolor/scalable/apps/zr-kelvanor.svg share/man/man1/zr-kelvanor.1.gz \
    share/man/man1/kelvanor-setup.1.gz share/man/man1/kelvanor-scan.1.gz \
    share/doc/zr-kelvanor/copyright share/doc/zr-kelvanor/changelog.gz; do
    [ -e "$u/$path" ] || fail "/usr/$path is not in the package"
done
for picture in "$build"/share/pictures/kelvanor*.png; do
    size=$(file -b "$picture" | sed -n 's/.* \([0-9]*\) x \([0-9]*\),.*/\1x\2/p')
    cmp -s "$picture" "$u/share/icons/hicolor/$size/apps/zr-kelvanor.png" ||
        fail "the ${size} icon is not in the hicolor theme"
done
for size in 16 22 24 32 48 64 128 256; do
    [ -f "$u/share/icons/hicolor/${size}x${size}/apps/zr-kelvanor.png" ] ||
        fail "no ${size}x${size} icon in the hicolor theme"
done
grep -q "<svg" "$u/share/icons/hicolor/scalable/apps/zr-kelvanor.svg" ||
    fail "the scalable icon is no SVG"
# The program's documents are opened by the program; no rule of the package
# gives a type to every file of a name (README.DOC) on the machine.
[ -e "$u/share/mime" ] && fail "the package brings type rules: $(find "$u/share/mime" -type f)"
grep -qx 'StartupWMClass=ZR Kelvanor' "$u/share/applications/kelvanor.desktop" ||
    fail "the menu entry names no window class"
if find "$tmp/unpacked" -name '*_tests' -o -name '*_test' -o -name '*bench*' \
    -o -name kelvanor-pictures | grep .; then
    fail "tests or benchmarks are in the package"
fi
find "$tmp/unpacked" ! -path "$tmp/unpacked/usr" ! -path "$tmp/unpacked/usr/*" \
    ! -path "$tmp/unpacked" | grep . && fail "files outside /usr"

step "desktop-file-validate, appstreamcli validate"
desktop-file-validate "$u/share/applications/kelvanor.desktop" ||
    fail "the menu entry is not valid"
appstreamcli validate --no-net "$u/share/metainfo/org.kelvanor.zrkelvanor.metainfo.xml" ||
    fail "the AppStream metadata is not valid"
appstreamcli validate-tree --no-net "$tmp/unpacked" ||
    fail "the AppStream metadata does not match the package's files"
grep -qF '<launchable type="desktop-id">kelvanor.desktop</launchable>' \
    "$u/share/metainfo/org.kelvanor.zrkelvanor.metainfo.xml" ||
    fail "the AppStream metadata does not launch kelvanor.desktop"

step "apt-get install ./$(basename "$deb")"
cp "$deb" "$tmp/"
installed=1
(cd "$tmp" && DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    "./$(basename "$deb")") >"$tmp/apt.log" 2>&1 || {
    cat "$tmp/apt.log"
    fail "apt-get install failed"
}
dpkg -L "$package" >"$tmp/files"
[ "$(zr-kelvanor --version)" = "zr-kelvanor (ZR Kelvanor) $version" ] ||
    fail "zr-kelvanor is not on the path"
[ "$(kelvanor-setup --version)" = "kelvanor-setup (ZR Kelvanor) $version" ] ||
    fail "kelvanor-setup is not on the path"
if grep -E ":(README\.DOC|KELVANOR\.HLP)(:|$)" /usr/share/mime/globs2; then
    fail "the type database has a rule for a file name of the program"
fi

step "the launcher under Xvfb with a fresh home"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb_pid=$!
tries=0
while [ ! -s "$tmp/display" ]; do
    tries=$((tries + 1))
    [ "$tries" -le 100 ] || fail "Xvfb did not start: $(cat "$tmp/xvfb.log")"
    sleep 0.1
done
display=":$(cat "$tmp/display")"
home="$tmp/home"
mkdir "$home"
install_dir="$home/.local/share/kelvanor/drives/C/KELVANOR"

user_entry="$home/.local/share/applications/kelvanor.desktop"

# menu_entries: the desktop files named "ZR Kelvanor" that the user's menu
# shows, one "ID FILE" line each. The data folders are read in the order of
# the XDG rules for a log-in without XDG_DATA_HOME and XDG_DATA_DIRS; the
# first file of a desktop-file ID hides the later ones.
menu_entries() {
    for data in "$home/.local/share" /usr/local/share /usr/share; do
        [ -d "$data/applications" ] || continue
        (cd "$data/applications" && find . -name '*.desktop' \( -type f -o -type l \)) |
            sed 's|^\./||' | sort | while IFS= read -r entry; do
            printf '%s %s/applications/%s\n' "$(printf '%s' "$entry" | tr / -)" "$data" "$entry"
        done
    done | awk '!seen[$1]++' | while read -r id file; do
        if grep -qx 'Name=ZR Kelvanor' "$file"; then
            printf '%s %s\n' "$id" "$file"
        fi
    done
}

# expect_menu FILE WHEN: the user's menu shows exactly one entry for the
# program, kelvanor.desktop, read from FILE.
expect_menu() {
    menu_entries >"$tmp/menu"
    [ "$(cat "$tmp/menu")" = "kelvanor.desktop $1" ] ||
        fail "$2: the menu shows '$(cat "$tmp/menu")', not kelvanor.desktop from $1"
}

# entry_exec FILE: the program a menu entry starts (its Exec line without the
# quotes around a lone argument).
entry_exec() {
    sed -n 's/^Exec=//p' "$1" | sed 's/^"\(.*\)"$/\1/'
}

# launch NAME [COMMAND...]: runs COMMAND (by default zr-kelvanor) as a fresh
# log-in would, waits for the main window, then ends the program. The window
# names the program's menu entry (the desktop file name and window class
# docks match it by).
launch() {
    name=$1
    shift
    [ "$#" -gt 0 ] || set -- zr-kelvanor
    env -i HOME="$home" PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 DISPLAY="$display" \
        "$@" >"$tmp/$name.log" 2>&1 &
    launcher_pid=$!
    tries=0
    until xwininfo -display "$display" -root -tree 2>/dev/null | grep -qF "\"$title\""; do
        tries=$((tries + 1))
        if [ "$tries" -gt 120 ] || ! kill -0 "$launcher_pid" 2>/dev/null; then
            cat "$tmp/$name.log"
            fail "$name: the main window '$title' did not come up"
        fi
        sleep 0.5
    done
    xprop -display "$display" -name "$title" WM_CLASS >"$tmp/$name.xprop"
    grep -qxF 'WM_CLASS(STRING) = "ZRKELVA.EXE", "ZR Kelvanor"' "$tmp/$name.xprop" ||
        fail "$name: the main window's class is not its menu entry's: $(cat "$tmp/$name.xprop")"
    xprop -display "$display" -name "$title" _GTK_APPLICATION_ID _KDE_NET_WM_DESKTOP_FILE \
        >"$tmp/$name.desktop-file"
    [ "$(grep -cxF -e '_GTK_APPLICATION_ID(UTF8_STRING) = "kelvanor"' \
        -e '_KDE_NET_WM_DESKTOP_FILE(UTF8_STRING) = "kelvanor"' "$tmp/$name.desktop-file")" = 2 ] ||
        fail "$name: the main window names no desktop file: $(cat "$tmp/$name.desktop-file")"
    if [ -n "${KELVANOR_PACKAGE_SHOTS:-}" ] && command -v import >/dev/null 2>&1; then
        sleep 2
        mkdir -p "$KELVANOR_PACKAGE_SHOTS"
        import -display "$display" -window root "$KELVANOR_PACKAGE_SHOTS/pkg-$name.png"
    fi
    kill "$launcher_pid"
    wait "$launcher_pid" 2>/dev/null || true
    launcher_pid=
}

expect_menu /usr/share/applications/kelvanor.desktop "before the first start"
[ "$(entry_exec /usr/share/applications/kelvanor.desktop)" = zr-kelvanor ] ||
    fail "the package's menu entry does not start zr-kelvanor"

launch first-start
[ -x "$install_dir/ZRKELVA.EXE" ] || fail "the first start did not install C:\\KELVANOR\\ZRKELVA.EXE"
[ -f "$install_dir/KELVANOR.INI" ] || fail "the first start wrote no configuration file"
[ "$(cat "$install_dir/PACKAGE.VER")" = "$version" ] || fail "no version stamp $version"
[ "$(readlink "$home/.local/share/kelvanor/drives/D")" = "$home" ] || fail "drive D is not the home"
grep -q "Installing ZR Kelvanor" "$tmp/first-start.log" || fail "setup did not run at the first start"
# Setup found every program, picture and document it installs in the package.
if grep -E "^(Skipped|No pictures|Error)" "$tmp/first-start.log"; then
    fail "setup missed files of the package"
fi

# The programs are links to the packaged ones, so they run from /usr/lib and
# an upgrade of the package upgrades them; what the user owns are files.
for program in ZRKELVA.EXE UNINST.EXE WSPACE.EXE ZRSTART.EXE ERR20.EXE err47.exe \
    ../WINDOWS/scandskw.exe ../WINDOWS/defrag.exe; do
    target=$(readlink "$install_dir/$program") || fail "C:\\KELVANOR\\$program is no link"
    case "$target" in
    /usr/lib/zr-kelvanor/bin/*) ;;
    *) fail "C:\\KELVANOR\\$program leads to $target, not into /usr/lib/zr-kelvanor/bin" ;;
    esac
done
copies=$(find "$install_dir" "$install_dir/../WINDOWS" -type f -perm -u+x)
[ -z "$copies" ] || fail "programs copied into the home: $copies"
for file in KELVANOR.INI README.DOC BUT59.BMP; do
    [ -f "$install_dir/$file" ] && [ ! -L "$install_dir/$file" ] ||
        fail "C:\\KELVANOR\\$file is not a file of the user's"
done

# The user's menu entry, written by setup, takes the package's place and
# starts the launcher too, with the package entry's keys and themed icon.
expect_menu "$user_entry" "after the first start"
grep -qx 'X-Kelvanor-Setup=true' "$user_entry" || fail "the user's menu entry is not setup's"
[ "$(entry_exec "$user_entry")" = /usr/bin/zr-kelvanor ] ||
    fail "the user's menu entry starts '$(entry_exec "$user_entry")', not /usr/bin/zr-kelvanor"
desktop-file-validate "$user_entry" || fail "the user's menu entry is not valid"
# Once the package is removed, desktops hide the entry.
grep -qx 'TryExec=/usr/bin/zr-kelvanor' "$user_entry" || fail "the user's menu entry has no TryExec"
for key in Keywords StartupWMClass Icon Categories; do
    [ "$(grep "^$key=" "$user_entry")" = "$(grep "^$key=" /usr/share/applications/kelvanor.desktop)" ] ||
        fail "the user's menu entry's $key differs from the package's"
done

# The same package, started from the user's menu entry: setup does not run
# again.
program_id=$(stat -c '%i %Y' "$install_dir/ZRKELVA.EXE")
launch second-start "$(entry_exec "$user_entry")"
grep -q "Installing ZR Kelvanor" "$tmp/second-start.log" && fail "setup ran again for the same package"
[ "$(stat -c '%i %Y' "$install_dir/ZRKELVA.EXE")" = "$program_id" ] ||
    fail "the installed program changed without a newer package"

# A system root made by an older package: setup runs again and keeps the
# user's configuration.
printf 'CUSTOM=kept\r\n' >>"$install_dir/KELVANOR.INI"
cp "$install_dir/KELVANOR.INI" "$tmp/ini"
printf '1.0\n' >"$install_dir/PACKAGE.VER"
launch older-package
grep -q "Installing ZR Kelvanor" "$tmp/older-package.log" || fail "setup did not update an older root"
[ "$(cat "$install_dir/PACKAGE.VER")" = "$version" ] || fail "the stamp was not brought up to date"
cmp -s "$tmp/ini" "$install_dir/KELVANOR.INI" || fail "the update lost the configuration file"
expect_menu "$user_entry" "after the update"

# What the uninstaller removes (the user's menu entry, the shortcut naming it,
# the install directory): the package's entry shows again, and starting it
# installs the program anew.
rm -f "$user_entry" "$home/.local/share/kelvanor/drives/C/WINDOWS/Start Menu/Programs/ZR KELVANOR.LNK"
rm -rf "$install_dir"
expect_menu /usr/share/applications/kelvanor.desktop "after the uninstaller"
launch after-uninstall "$(entry_exec /usr/share/applications/kelvanor.desktop)"
grep -q "Installing ZR Kelvanor" "$tmp/after-uninstall.log" || fail "setup did not reinstall"
[ -x "$install_dir/ZRKELVA.EXE" ] || fail "starting the package's entry did not reinstall the program"
expect_menu "$user_entry" "after the reinstallation"

# A home mounted noexec, as hardened desktops mount /home: the first start
# installs and the main window comes up, since nothing runs from the home.
step "the launcher with the home mounted noexec"
noexec_skip=
if ! unshare -m true 2>/dev/null; then
    noexec_skip="no private mount namespace can be made here (unshare -m)"
fi
if [ -z "$noexec_skip" ]; then
    home="$tmp/noexec-home"
    install_dir="$home/.local/share/kelvanor/drives/C/KELVANOR"
    mkdir -p "$home"
    cat >"$tmp/noexec" <<'NOEXEC'
#!/bin/sh
# Mounts the home noexec in this mount namespace, shows that nothing runs
# from it, and runs the command.
set -eu
mount --bind "$HOME" "$HOME"
mount -o remount,bind,noexec "$HOME"
cp /bin/true "$HOME/true"
if "$HOME/true" 2>/dev/null; then
    echo "the home is not noexec" >&2
    exit 3
fi
rm "$HOME/true"
exec "$@"
NOEXEC
    chmod 755 "$tmp/noexec"
    launch noexec-home unshare -m "$tmp/noexec" zr-kelvanor
    [ -L "$install_dir/ZRKELVA.EXE" ] || fail "noexec: the first start installed no link"
    grep -q "Installing ZR Kelvanor" "$tmp/noexec-home.log" || fail "noexec: setup did not run"
    home="$tmp/home"
    install_dir="$home/.local/share/kelvanor/drives/C/KELVANOR"
else
    printf 'SKIP (noexec home): %s\n' "$noexec_skip"
fi

if [ -n "${KELVANOR_PACKAGE_SHOTS:-}" ] && command -v montage >/dev/null 2>&1; then
    icons=$(find /usr/share/icons/hicolor -path '*/apps/zr-kelvanor.png' | sort -t/ -k6 -n)
    # shellcheck disable=SC2086 # one argument per icon
    montage -label '%wx%h' $icons -tile x1 -geometry +24+8 -background '#d4d0c8' \
        -pointsize 14 "$KELVANOR_PACKAGE_SHOTS/pkg-icons.png"
fi

step "apt-get remove $package"
DEBIAN_FRONTEND=noninteractive apt-get remove -y -q "$package" >"$tmp/remove.log" 2>&1 || {
    cat "$tmp/remove.log"
    fail "apt-get remove failed"
}
installed=0
left=0
while IFS= read -r path; do
    [ "$path" = "/." ] && continue
    if [ -d "$path" ] && [ ! -L "$path" ]; then
        # A directory may stay only when another package owns it too.
        dpkg -S "$path" >/dev/null 2>&1 && continue
    elif [ ! -e "$path" ] && [ ! -L "$path" ]; then
        continue
    fi
    echo "left behind: $path"
    left=1
done <"$tmp/files"
[ "$left" = 0 ] || fail "removing the package left packaged files"
# The user's files stay; the links lead nowhere now.
[ -L "$install_dir/ZRKELVA.EXE" ] && [ -f "$install_dir/KELVANOR.INI" ] ||
    fail "removing the package touched the user's installation"
echo "package: all checks passed"
