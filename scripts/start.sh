#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds, installs ZR Kelvanor into its system root
# (KELVANOR_ROOT, by default ~/.local/share/kelvanor) and starts it from its
# install directory.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
dir=$(scripts/build.sh --program | tail -n 1)
"$dir/bin/kelvanor-setup"
root="${KELVANOR_ROOT:-${XDG_DATA_HOME:-$HOME/.local/share}/kelvanor}"
cd "$root/drives/C/KELVANOR"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    exec xvfb-run -a ./ZRKELVA.EXE
fi
exec ./ZRKELVA.EXE
