#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The windows under load, on a generated tree of 500,000 files in 20,000
# directories (see README.md):
#  - the longest stall of the window thread during a scan from the Scan Now
#    window into the results window (target: under 100 ms);
#  - filling the results list with 100,000 entries and their lengths, against
#    reading those lengths alone (target: at most 2.0 times);
#  - the time and the longest stall of the window thread during Clean all and
#    Save then clean all of 100,000 files (a tree of its own, copied afresh);
#  - the Safe Area window listing 100,000 saved files, against reading the
#    names of that directory alone (target: at most 2.0 times).
set -euo pipefail
cd "$(dirname "$0")/.."

dir=${BENCH_DIR:-/tmp/kelvanor-uibench}
build=${BENCH_BUILD:-build-bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target kelvanor-scan kelvanor-ui-bench kelvanor-bench-config >/dev/null

export KELVANOR_ROOT="$dir/root"
install="$KELVANOR_ROOT/drives/C/KELVANOR"
if [ ! -d "$dir/tree" ]; then
    python3 bench/make_tree.py "$dir/tree" 20000 500000 7
fi
mkdir -p "$install" "$KELVANOR_ROOT/drives/C/WINDOWS"
ln -sfn "$dir/tree" "$KELVANOR_ROOT/drives/D"
"$build/bin/kelvanor-bench-config" "$KELVANOR_ROOT"

echo "-- stall of the window thread during a scan of D (three runs)"
"$build/bin/kelvanor-scan" D > /dev/null # warm cache
for _ in 1 2 3; do
    "$build/bin/kelvanor-ui-bench" stall D 2>/dev/null
done

echo "-- results list of 100,000 entries"
# Closing the main window removed the work files: list the drive again.
"$build/bin/kelvanor-scan" D > /dev/null
head -n 100000 "$install/SELFIL.XLT" > "$install/FNDFIL.XLT"
"$build/bin/kelvanor-ui-bench" list 2>/dev/null

echo "-- Clean all and Save then clean all of 100,000 files from the results window"
if [ ! -d "$dir/clean-tree" ]; then
    python3 bench/make_tree.py "$dir/clean-tree" 4000 100000 11
fi
for mode in clean save; do
    rm -rf "$dir/clean" "$install/SaveArea"
    cp -a "$dir/clean-tree" "$dir/clean"
    ln -sfn "$dir/clean" "$KELVANOR_ROOT/drives/E"
    (cd "$dir/clean" && find . -type f -printf '%P\n') |
        sed -e 's|/|\\|g' -e 's|^|E:\\|' -e 's|$|\r|' >"$install/FNDFIL.XLT"
    sync
    "$build/bin/kelvanor-ui-bench" "$mode" 2>/dev/null
done
rm -rf "$dir/clean" "$install/SaveArea"

echo "-- Safe Area window with 100,000 saved files"
mkdir -p "$install/SaveArea"
python3 - "$install/SaveArea" <<'PY'
import os, sys
for i in range(100000):
    open(os.path.join(sys.argv[1], "E;\u00abDIR%d\u00abFILE%d.TMP" % (i // 25, i)), "w").close()
PY
"$build/bin/kelvanor-ui-bench" safearea 2>/dev/null
rm -rf "$install/SaveArea"
