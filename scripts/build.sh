#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Configures and builds into build/ (or build-sanitize/ with --sanitize, or
# build-tsan/ with --tsan: the engine and its tests under ThreadSanitizer;
# scripts/test.sh --tsan runs them). --program builds only what setup installs
# and the program runs, not the tests. The build's progress goes to standard
# error; the last line on standard output is the build directory.
set -euo pipefail
cd "$(dirname "$0")/.."

dir=build
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
target=()
for arg in "$@"; do
    case "$arg" in
        --sanitize) dir=build-sanitize; flags=(-DCMAKE_BUILD_TYPE=Debug -DKELVANOR_SANITIZE=ON) ;;
        # Qt is not built for ThreadSanitizer: the engine alone, whose helper
        # threads (the scan's walk and matcher) are what it checks.
        --tsan) dir=build-tsan
                flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVANOR_ENGINE_ONLY=ON
                       "-DCMAKE_CXX_FLAGS=-fsanitize=thread -fno-omit-frame-pointer"
                       -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread) ;;
        --werror) flags+=(-DKELVANOR_WERROR=ON) ;;
        --program) target=(--target kelvanor_programs) ;;
    esac
done
echo "Building into $dir/ ..." >&2
cmake -S . -B "$dir" "${flags[@]}" >/dev/null
cmake --build "$dir" -j "$(nproc)" "${target[@]}" >&2
echo "$dir"
