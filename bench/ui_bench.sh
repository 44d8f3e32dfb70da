#!/usr/bin/env bash
# The windows under load, on a generated tree of 500,000 files in 20,000
# directories (see README.md):
#  - the longest stall of the window thread during a scan from the Scan Now
#    window into the results window (target: under 100 ms);
#  - filling the results list with 100,000 entries and their lengths, against
#    reading those lengths alone (target: at most 2.0 times).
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
"$build/bin/kelvanor-scan" D > /dev/null   # warm cache
for _ in 1 2 3; do
    "$build/bin/kelvanor-ui-bench" stall D 2>/dev/null
done

echo "-- results list of 100,000 entries"
head -n 100000 "$install/SELFIL.XLT" > "$install/FNDFIL.XLT"
"$build/bin/kelvanor-ui-bench" list 2>/dev/null
