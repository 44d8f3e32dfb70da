#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the libFuzzer targets of fuzz/ with clang into build-fuzz/ and runs
# each one for a bounded time on a copy of its seed corpus.
#   scripts/fuzz.sh [--time SECONDS] [TARGET...]
# SECONDS per target (default 30, or $KELVANOR_FUZZ_SECONDS); no TARGET runs
# them all. A crash or a broken invariant fails the script; the input that
# did it is kept in build-fuzz/findings/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${KELVANOR_FUZZ_SECONDS:-30}
targets=()
while [ $# -gt 0 ]; do
    case "$1" in
        --time) seconds=$2; shift 2 ;;
        --*) echo "usage: scripts/fuzz.sh [--time SECONDS] [TARGET...]" >&2; exit 2 ;;
        *) targets+=("$1"); shift ;;
    esac
done
if [ ${#targets[@]} -eq 0 ]; then
    targets=(fuzz_ini_value fuzz_config_file fuzz_line_reader fuzz_wildcard fuzz_matcher
             fuzz_saved_name fuzz_git_index fuzz_hg_dirstate)
fi

scripts/deps.sh
dir=build-fuzz
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
      -DKELVANOR_ENGINE_ONLY=ON -DKELVANOR_FUZZ=ON >/dev/null
cmake --build "$dir" --target "${targets[@]}" -j "$(nproc)"

# The scratch roots live in memory where it can: the rewrites flush every file.
[ -d /dev/shm ] && [ -w /dev/shm ] && export TMPDIR=/dev/shm
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for target in "${targets[@]}"; do
    seeds="fuzz/corpus/$target"
    work="$dir/corpus/$target"
    findings="$dir/findings/$target"
    mkdir -p "$work" "$findings"
    [ -d "$seeds" ] && cp -n "$seeds"/* "$work"/ 2>/dev/null || true
    echo "== $target: ${seconds}s"
    log="$dir/findings/$target.log"
    if "$dir/bin/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
           -print_final_stats=1 -artifact_prefix="$findings/" "$work" >"$log" 2>&1; then
        grep -E "^stat::number_of_executed_units|^Done" "$log" || true
    else
        echo "!! $target failed; the input is in $findings/" >&2
        tail -n 40 "$log" >&2
        status=1
    fi
done
exit $status
