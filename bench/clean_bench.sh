#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# bench/clean_bench.sh [inuse]
# Clean all and Save then clean all of 100,000 found files, against
# find -delete and cp -a with find -delete on the same files, warm cache, in
# one hyperfine run; every run starts from a fresh copy of the tree. With
# `inuse`, instead: Clean all of the same files while 200 other processes
# hold 50 files of their own open each, against Clean all with none, the
# runs of the two interleaved. See bench/README.md.
set -euo pipefail
what=${1:-all}

here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
work=${BENCH_DIR:-/tmp/kelvanor-bench}
build=${BENCH_BUILD:-$repo/build-bench}
runs=${BENCH_RUNS:-5}
files=${BENCH_CLEAN_FILES:-100000}
dirs=$((files / 25))

for tool in hyperfine python3 cmake; do
    command -v "$tool" >/dev/null || {
        echo "missing $tool (scripts/deps.sh --bench)" >&2
        exit 1
    }
done

echo "== building kelvanor-clean-bench (Release) in $build"
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKELVANOR_ENGINE_ONLY=ON >/dev/null
cmake --build "$build" --target kelvanor-clean-bench kelvanor-inuse-bench -j2 >/dev/null
clean=$build/bin/kelvanor-clean-bench
inuse=$build/bin/kelvanor-inuse-bench

template=$work/trees/clean$files
if [[ ! -e $template.made ]]; then
    echo "== generating $template: $dirs directories, $files files"
    rm -rf "$template"
    python3 "$here/make_tree.py" "$template" "$dirs" "$files"
    touch "$template.made"
fi

# Drive D of the system root is a fresh copy of the template for every run;
# the found list names every file of it.
root=$work/clean-root
copy=$work/clean-copy
rm -rf "$root" "$copy"
mkdir -p "$root/drives/C/KELVANOR" "$copy"
ln -s "$copy/D" "$root/drives/D"
found=$work/clean-found.xlt
(cd "$template" && find . -type f -printf '%P\n') |
    sed -e 's|/|\\|g' -e 's|^|D:\\|' -e 's|$|\r|' >"$found"
echo "found list: $(wc -l <"$found") files"
prepare="rm -rf $copy/D $copy/SAVED $root/drives/C/KELVANOR/SaveArea && cp -a $template $copy/D && cp $found $root/drives/C/KELVANOR/FNDFIL.XLT && sync"

if [[ $what == inuse ]]; then
    holders=${BENCH_HOLDERS:-200}
    descriptors=${BENCH_DESCRIPTORS:-50}
    echo "== Clean all alone, and while $holders processes hold $descriptors files each; load: $(cut -d' ' -f1-3 /proc/loadavg)"
    times=$work/inuse-times.txt
    : >"$times"
    for ((run = 1; run <= runs; run++)); do
        for kind in alone held; do
            bash -c "$prepare"
            if [[ $kind == alone ]]; then
                line=$("$clean" "$root" clean)
            else
                line=$("$inuse" hold "$holders" "$descriptors" "$work/holders" "$clean" "$root" clean)
                rm -rf "$work/holders"
            fi
            echo "$kind run $run: $line (load $(cut -d' ' -f1 /proc/loadavg))"
            echo "$kind ${line##* }" >>"$times"
        done
    done
    python3 - "$times" <<'PY'
import statistics, sys
runs = {"alone": [], "held": []}
for line in open(sys.argv[1]):
    kind, seconds = line.split()
    runs[kind].append(float(seconds))
alone, held = statistics.median(runs["alone"]), statistics.median(runs["held"])
print("| runs | alone, median s | held, median s | held/alone | best alone | best held |")
print("|---|---|---|---|---|---|")
print(f"| {len(runs['alone'])} | {alone:.3f} | {held:.3f} | {held / alone:.3f}"
      f" | {min(runs['alone']):.3f} | {min(runs['held']):.3f} |")
PY
    exit 0
fi

hyperfine --runs "$runs" --style basic --prepare "$prepare" --export-json "$work/clean.json" \
    -n clean-all "$clean $root clean" \
    -n save-then-clean "$clean $root save" \
    -n find-delete "find $copy/D -type f -delete" \
    -n cp-then-delete "cp -a $copy/D $copy/SAVED && find $copy/D -type f -delete"

echo
echo "== summary (median wall time in seconds; ratios of the medians)"
python3 - "$work/clean.json" <<'PY'
import json, sys
median = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
print("| clean all | save then clean | find -delete | cp -a + find -delete | clean/find | save/cp |")
print("|---|---|---|---|---|---|")
print(f"| {median['clean-all']:.3f} | {median['save-then-clean']:.3f} | {median['find-delete']:.3f}"
      f" | {median['cp-then-delete']:.3f} | {median['clean-all'] / median['find-delete']:.2f}"
      f" | {median['save-then-clean'] / median['cp-then-delete']:.2f} |")
PY
