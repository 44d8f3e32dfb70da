#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Clean all and Save then clean all of 100,000 found files, against
# find -delete and cp -a with find -delete on the same files, warm cache, in
# one hyperfine run; every run starts from a fresh copy of the tree. See
# bench/README.md.
set -euo pipefail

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
cmake --build "$build" --target kelvanor-clean-bench -j2 >/dev/null
clean=$build/bin/kelvanor-clean-bench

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
