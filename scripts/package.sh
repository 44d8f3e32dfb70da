#!/usr/bin/env bash
# Builds the Debian package zr-kelvanor_<version>_<arch>.deb into build-pkg/
# (or the build directory given) and prints its path. Install it with
#   apt install ./build-pkg/zr-kelvanor_<version>_<arch>.deb
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-pkg}
scripts/deps.sh
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j "$(nproc)"
log=$(cd "$dir" && cpack -G DEB)
sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p' <<<"$log"
