#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every benchmark in one run (see README.md): the scan beside the floor
# walker, find, bfs, fd and gdu on two tree shapes, warm and (as root) cold,
# interleaved, on a tree of 2,000,000 folders, and its peak memory there and
# on one folder of 1,000,000 files; Restore ALL, Save then clean all and
# Clean all beside cp -a and rm -rf, on one file system and (as root) across
# two; the windows (stalls, the results list, the Safe Area window). The
# settings of each script apply; the engine-only and the window builds go to
# folders of their own.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
work=${BENCH_DIR:-/tmp/kelvanor-bench}
log=$work/all-$(date +%Y%m%d-%H%M%S).log
mkdir -p "$work"
echo "== all benchmarks; the whole output also goes to $log"
{
    echo "== $(date -u '+%F %T UTC'), $(nproc) cores, $(uname -r)"
    BENCH_DIR=$work BENCH_BUILD=${BENCH_BUILD:-$repo/build-bench} "$here/scan_bench.sh"
    BENCH_DIR=$work BENCH_BUILD=${BENCH_BUILD:-$repo/build-bench} "$here/clean_bench.sh"
    BENCH_DIR=$work/windows BENCH_BUILD=${BENCH_UI_BUILD:-$repo/build-bench-ui} "$here/ui_bench.sh"
} 2>&1 | tee "$log"
