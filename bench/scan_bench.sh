#!/usr/bin/env bash
# Compares kelvanor-scan with GNU find and fd on generated trees, warm cache,
# in one hyperfine run per tree; prints the ratios and the peak memory.
# See bench/README.md.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
work=${BENCH_DIR:-/tmp/kelvanor-bench}
build=${BENCH_BUILD:-$repo/build-bench}
runs=${BENCH_RUNS:-5}
big_dirs=${BENCH_BIG_DIRS:-20000}
big_files=${BENCH_BIG_FILES:-500000}
wide_dirs=${BENCH_WIDE_DIRS:-35000}
wide_files=${BENCH_WIDE_FILES:-35000}

for tool in hyperfine fdfind /usr/bin/time python3 cmake; do
    command -v "$tool" >/dev/null || {
        echo "missing $tool (apt-get install hyperfine fd-find time python3 cmake)" >&2
        exit 1
    }
done

echo "== building kelvanor-scan (Release) in $build"
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKELVANOR_ENGINE_ONLY=ON >/dev/null
cmake --build "$build" --target kelvanor-scan kelvanor-bench-config -j2 >/dev/null
scan=$build/bin/kelvanor-scan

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
mkdir -p "$work/trees"
make_tree big "$big_dirs" "$big_files"
make_tree wide "$wide_dirs" "$wide_files"

# The system root: C:\KELVANOR with the initial configuration, drive D linked
# to the big tree and E to the wide one.
root=$work/root
rm -rf "$root"
mkdir -p "$root/drives/C/KELVANOR" "$root/drives/C/WINDOWS"
ln -s "$work/trees/big" "$root/drives/D"
ln -s "$work/trees/wide" "$root/drives/E"
"$build/bin/kelvanor-bench-config" "$root"
export KELVANOR_ROOT=$root
out=$work/out
mkdir -p "$out"

bench_tree() { # letter name
    local letter=$1 tree=$work/trees/$2 json=$out/$2.json
    echo
    echo "== tree $2 ($tree)"
    # Warm the cache and leave a saved tree for the fast scan.
    find "$tree" -xdev >/dev/null
    "$scan" "$letter"
    local find_cmd="find $tree -xdev -type f -fprint $out/ALL \\( -empty -o -iname '*.tmp*' -o -name '*~*' -o -name '*@*' \\) -fprint $out/FOUND"
    local fd_cmd="fdfind --hidden --no-ignore --one-file-system --type f . $tree > $out/FDALL"
    hyperfine --warmup 1 --runs "$runs" --style basic --export-json "$json" \
        -n complete "$scan $letter" \
        -n fast "$scan --fast $letter" \
        -n find "$find_cmd" \
        -n fd "$fd_cmd"

    echo "-- counts"
    "$scan" "$letter" | sed 's/^/complete scan: /'
    echo "find: files $(wc -l <"$out/ALL") found $(wc -l <"$out/FOUND"); fd: files $(wc -l <"$out/FDALL")"
    "$scan" --fast "$letter" | sed 's/^/fast scan:     /'

    echo "-- peak memory (KiB, /usr/bin/time %M)"
    local complete fast findmem
    complete=$(/usr/bin/time -f %M "$scan" "$letter" 2>&1 >/dev/null | tail -n 1)
    fast=$(/usr/bin/time -f %M "$scan" --fast "$letter" 2>&1 >/dev/null | tail -n 1)
    findmem=$(/usr/bin/time -f %M bash -c "$find_cmd" 2>&1 >/dev/null | tail -n 1)
    echo "complete $complete  fast $fast  find $findmem"
    echo "complete ${complete} KiB < 65536 KiB: $([[ $complete -lt 65536 && $fast -lt 65536 ]] && echo yes || echo NO)"

    echo "-- ratios (mean wall time)"
    python3 - "$json" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
mean = {name: r["mean"] for name, r in results.items()}
for name in ("complete", "fast", "find", "fd"):
    r = results[name]
    print(f"{name:9s} mean {r['mean']:.3f} s  min {r['min']:.3f} s  max {r['max']:.3f} s")
print(f"complete / find = {mean['complete'] / mean['find']:.2f}   (target <= 1.00)")
print(f"fast / find     = {mean['fast'] / mean['find']:.2f}")
print(f"fast / complete = {mean['fast'] / mean['complete']:.2f}   (target <= 1.00)")
print(f"fd / find       = {mean['fd'] / mean['find']:.2f}")
PY
}

bench_tree D big
bench_tree E wide
