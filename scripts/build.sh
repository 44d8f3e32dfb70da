#!/usr/bin/env bash
# Configures and builds into build/ (or build-sanitize/ with --sanitize).
set -euo pipefail
cd "$(dirname "$0")/.."

dir=build
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
for arg in "$@"; do
    case "$arg" in
        --sanitize) dir=build-sanitize; flags=(-DCMAKE_BUILD_TYPE=Debug -DKELVANOR_SANITIZE=ON) ;;
        --werror) flags+=(-DKELVANOR_WERROR=ON) ;;
    esac
done
cmake -S . -B "$dir" "${flags[@]}" >/dev/null
cmake --build "$dir" -j "$(nproc)"
echo "$dir"
