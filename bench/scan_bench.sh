#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Compares kelvanor-scan with GNU find, bfs, gdu and fd on generated trees of
# several sizes, warm cache and (as root) cold cache, in one hyperfine run per
# tree and cache state; prints the medians, the ratios and the peak memory, and
# writes a summary table. See bench/README.md.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
work=${BENCH_DIR:-/tmp/kelvanor-bench}
build=${BENCH_BUILD:-$repo/build-bench}
runs=${BENCH_RUNS:-5}
sizes=${BENCH_SIZES:-"100000 500000 2000000"}
cold=${BENCH_COLD:-auto} # auto: cold runs where the page cache can be dropped
wide_dirs=${BENCH_WIDE_DIRS:-35000}
wide_files=${BENCH_WIDE_FILES:-35000}
# A tree of as many folders as files, far past the 29,999 folders of the
# original directory table (0 leaves it out).
folders=${BENCH_FOLDERS:-2000000}
# Another kelvanor-scan (an older build) timed beside the complete scan.
before=${BENCH_BEFORE:-}

for tool in hyperfine fdfind bfs gdu /usr/bin/time python3 cmake; do
    command -v "$tool" >/dev/null || {
        echo "missing $tool (scripts/deps.sh --bench)" >&2
        exit 1
    }
done

drop_caches='sync; echo 3 > /proc/sys/vm/drop_caches'
if [[ $cold != off ]]; then
    if [[ $(id -u) == 0 ]] && (bash -c "$drop_caches") 2>/dev/null; then
        cold=on
    else
        echo "== cold cache: skipped (dropping the page cache needs root and a writable /proc/sys/vm/drop_caches)"
        cold=off
    fi
fi

echo "== building kelvanor-scan (Release) in $build"
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKELVANOR_ENGINE_ONLY=ON >/dev/null
cmake --build "$build" --target kelvanor-scan kelvanor-bench-config -j2 >/dev/null
scan=$build/bin/kelvanor-scan
statx_bench=$build/bin/kelvanor-statx-bench
cmake --build "$build" --target kelvanor-statx-bench -j2 >/dev/null 2>&1 ||
    echo "== kelvanor-statx-bench not built (liburing-dev missing): threads against io_uring skipped"

# A tree is generated once and kept for later runs (remove $work to renew it).
make_tree() { # name directories files
    local dir=$work/trees/$1
    local stamp=$dir.made-$2-$3
    if [[ ! -e $stamp ]]; then
        echo "== generating $1: $2 directories, $3 files"
        rm -rf "$dir" "$work/trees/$1".made-*
        python3 "$here/make_tree.py" "$dir" "$2" "$3"
        touch "$stamp"
    fi
}

# The system root: C:\KELVANOR with the initial configuration, one drive
# letter linked to each tree.
root=$work/root
rm -rf "$root"
mkdir -p "$root/drives/C/KELVANOR" "$root/drives/C/WINDOWS" "$work/trees"
out=$work/out
rm -rf "$out"
mkdir -p "$out"
trees=()
letters=(F G H I J K)
index=0
for files in $sizes; do
    # 25 files a directory, at most 25,000 directories (the trees of the
    # earlier figures).
    dirs=$((files / 25))
    ((dirs > 25000)) && dirs=25000
    name=files$files
    make_tree "$name" "$dirs" "$files"
    ln -s "$work/trees/$name" "$root/drives/${letters[$index]}"
    trees+=("${letters[$index]}:$name")
    index=$((index + 1))
done
make_tree wide "$wide_dirs" "$wide_files"
ln -s "$work/trees/wide" "$root/drives/E"
trees+=("E:wide")
if ((folders > 0)); then
    make_tree "folders$folders" "$folders" "$folders"
    ln -s "$work/trees/folders$folders" "$root/drives/L"
    trees+=("L:folders$folders")
fi
"$build/bin/kelvanor-bench-config" "$root"
export KELVANOR_ROOT=$root

peak() { # command...: peak resident memory in KiB
    /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1
}

bench_tree() { # letter name cache
    local letter=$1 name=$2 cache=$3 tree=$work/trees/$2
    local json=$out/$name-$cache.json
    echo
    echo "== tree $name ($tree), $cache cache"
    local prepare=true
    [[ $cache == cold ]] && prepare=$drop_caches
    local find_cmd="find $tree -xdev -type f -fprint $out/ALL \\( -empty -o -iname '*.tmp*' -o -name '*~*' -o -name '*@*' \\) -fprint $out/FOUND"
    local bfs_cmd="bfs $tree -xdev -type f -fprint $out/BFSALL \\( -empty -o -iname '*.tmp*' -o -name '*~*' -o -name '*@*' \\) -fprint $out/BFSFOUND"
    local gdu_cmd="gdu --config-file /dev/null -n -p -s -x -c $tree > $out/GDU"
    local fd_cmd="fdfind --hidden --no-ignore --one-file-system --type f . $tree > $out/FDALL"
    local extra=()
    [[ -n $before ]] && extra=(-n complete-before "$before $letter")
    hyperfine --warmup 1 --runs "$runs" --style basic --prepare "$prepare" --export-json "$json" \
        -n complete "$scan $letter" \
        "${extra[@]}" \
        -n complete-1-thread "$scan --threads 1 $letter" \
        -n fast "$scan --fast $letter" \
        -n fast-1-thread "$scan --fast --threads 1 $letter" \
        -n find "$find_cmd" \
        -n bfs "$bfs_cmd" \
        -n gdu "$gdu_cmd" \
        -n fd "$fd_cmd"

    if [[ $cache == warm ]]; then
        echo "-- counts"
        "$scan" "$letter" | sed 's/^/complete scan: /'
        "$scan" --fast "$letter" | sed 's/^/fast scan:     /'
        echo "find: files $(wc -l <"$out/ALL") found $(wc -l <"$out/FOUND")"
        echo "bfs:  files $(wc -l <"$out/BFSALL") found $(wc -l <"$out/BFSFOUND")"
        echo "fd:   files $(wc -l <"$out/FDALL"); gdu: $(cat "$out/GDU")"
        echo "-- the same work files on one thread and on the machine's threads"
        local kelvanor=$root/drives/C/KELVANOR
        "$scan" --threads 1 "$letter" >/dev/null
        cp "$kelvanor/SELFIL.XLT" "$out/SELFIL.1" && cp "$kelvanor/FNDFIL.XLT" "$out/FNDFIL.1"
        "$scan" "$letter" >/dev/null
        cmp "$kelvanor/SELFIL.XLT" "$out/SELFIL.1" && cmp "$kelvanor/FNDFIL.XLT" "$out/FNDFIL.1" &&
            echo "file list and found list: same bytes"

        echo "-- peak memory (KiB, /usr/bin/time %M)"
        {
            echo "complete $(peak "$scan" "$letter")"
            [[ -n $before ]] && echo "complete-before $(peak "$before" "$letter")"
            echo "fast $(peak "$scan" --fast "$letter")"
            echo "find $(peak bash -c "$find_cmd")"
            echo "bfs $(peak bash -c "$bfs_cmd")"
            echo "gdu $(peak bash -c "$gdu_cmd")"
            echo "fd $(peak bash -c "$fd_cmd")"
        } | tee "$out/$name.memory"

        if [[ -x $statx_bench ]]; then
            echo "-- reading every file's entry: calls on threads against io_uring"
            "$statx_bench" --runs "$runs" "$tree" | tee "$out/$name.statx.md"
        fi
    fi
}

for entry in "${trees[@]}"; do
    bench_tree "${entry%%:*}" "${entry#*:}" warm
    [[ $cold == on ]] && bench_tree "${entry%%:*}" "${entry#*:}" cold
done

echo
echo "== summary (median wall time in seconds; ratios of the medians)"
python3 - "$out" "$(nproc)" "$(findmnt -n -o FSTYPE --target "$work/trees")" <<'PY' | tee "$out/summary.md"
import glob, json, os, sys
out, cores, fstype = sys.argv[1], sys.argv[2], sys.argv[3]
tools = ["complete", "complete-1-thread", "fast", "fast-1-thread", "find", "bfs", "gdu", "fd"]
print(f"{cores} cores, {fstype}")
print()
print("| tree | cache | " + " | ".join(tools) + " | complete/fd | complete/gdu | complete/find"
      " | fast/complete | 1 thread/complete | peak KiB (complete, fast) |")
print("|" + "---|" * (len(tools) + 8))
def order(path):
    name = os.path.basename(path)[:-5]
    tree, cache = name.rsplit("-", 1)
    size = int(tree[5:]) if tree.startswith("files") else 10**9
    return (size, cache != "warm")
before = []
for path in sorted(glob.glob(os.path.join(out, "*.json")), key=order):
    tree, cache = os.path.basename(path)[:-5].rsplit("-", 1)
    median = {r["command"]: r["median"] for r in json.load(open(path))["results"]}
    memory = {}
    if os.path.exists(os.path.join(out, tree + ".memory")):
        for line in open(os.path.join(out, tree + ".memory")):
            name, value = line.split()
            memory[name] = value
    ratio = lambda a, b: f"{median[a] / median[b]:.2f}"
    if "complete-before" in median:
        before.append(f"| {tree} | {cache} | {median['complete-before']:.3f} | "
                      f"{median['complete']:.3f} | {ratio('complete', 'complete-before')} |")
    print(f"| {tree} | {cache} | " + " | ".join(f"{median[t]:.3f}" for t in tools) +
          f" | {ratio('complete', 'fd')} | {ratio('complete', 'gdu')} | {ratio('complete', 'find')}"
          f" | {ratio('fast', 'complete')} | {ratio('complete-1-thread', 'complete')}"
          f" | {memory.get('complete', '-')}, {memory.get('fast', '-')} |")
if before:
    print()
    print("complete scan against the build of BENCH_BEFORE (median seconds)")
    print()
    print("| tree | cache | before | now | now/before |")
    print("|---|---|---|---|---|")
    print("\n".join(before))
PY
