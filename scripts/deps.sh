#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages the build, the tests and the program need.
# As root it runs apt-get; otherwise it names the packages to install.
set -euo pipefail

packages=(
    cmake make g++ pkg-config liburing-dev libsqlite3-dev nettle-dev libglib2.0-dev libxcb1-dev
    python3 git mercurial subversion
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    xdg-utils shared-mime-info desktop-file-utils fonts-dejavu-core fonts-liberation2
    xvfb xauth x11-utils xdotool poppler-utils strace at-spi2-core python3-pyatspi
    dpkg-dev file lintian appstream
    clang libclang-rt-dev
    libglib2.0-bin gvfs gvfs-daemons dbus-daemon e2fsprogs trash-cli fusefat dosfstools
)
[ "${1:-}" = "--bench" ] && packages+=(hyperfine fd-find findutils bfs gdu time bleachbit)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" = 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    # Another installation (an update running in the background) holds the
    # package manager's lock: wait for it up to two minutes, saying so.
    lock=(-o DPkg::Lock::Timeout=120)
    if command -v lslocks >/dev/null &&
        lslocks -n -o PATH 2>/dev/null | grep -q '^/var/lib/\(dpkg\|apt\)/'; then
        echo "Another installation is running: waiting up to two minutes for it ..." >&2
    fi
    echo "Installing ${missing[*]} ..." >&2
    apt-get "${lock[@]}" update -qq
    apt-get "${lock[@]}" install -y -qq --no-install-recommends "${missing[@]}"
else
    echo "Please install these packages first (as root):" >&2
    echo "  apt-get install ${missing[*]}" >&2
    exit 1
fi
