#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package zr-kelvanor_<version>_<arch>.deb into build-pkg/
# (or the build directory given) and prints its path. Install it with
#   apt install ./build-pkg/zr-kelvanor_<version>_<arch>.deb
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-pkg}
scripts/deps.sh
# The package holds the programs only: no test is built for it.
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVANOR_TESTS=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)" >&2
log=$(cd "$dir" && cpack -G DEB)
sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p' <<<"$log"
