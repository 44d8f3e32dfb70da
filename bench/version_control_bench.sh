#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What finding the working copies costs a scan: the warm complete scan of
# kelvanor-scan beside another build of it (BENCH_BEFORE, required), run
# interleaved (interleave.py), on three trees:
#   - files500000: 500,000 files in 20,000 folders, no working copy
#     (make_tree.py, as scan_bench.sh makes it);
#   - git20: 20 git work trees, 100,000 tracked files in all and the files
#     named like junk untracked beside them (make_tree.py --git-repos 20);
#   - svn20: a home of 20 Subversion working copies of 1,500 versioned files
#     each, checked out of one repository.
# Then, where valgrind is installed, the instructions of one scan of each
# tree by each build (callgrind, --threads 1): a count no other load on the
# machine moves. See bench/README.md.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
work=${BENCH_DIR:-/tmp/kelvanor-bench}
build=${BENCH_BUILD:-$repo/build-bench}
runs=${BENCH_RUNS:-15}
before=${BENCH_BEFORE:?BENCH_BEFORE names the kelvanor-scan to compare with}

for tool in git svn svnadmin python3 cmake /usr/bin/time; do
    command -v "$tool" >/dev/null || {
        echo "missing $tool (scripts/deps.sh --bench)" >&2
        exit 1
    }
done

echo "== building kelvanor-scan (Release) in $build"
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKELVANOR_ENGINE_ONLY=ON >/dev/null
cmake --build "$build" --target kelvanor-scan kelvanor-bench-config -j4 >/dev/null
scan=$build/bin/kelvanor-scan
trees=$work/trees
mkdir -p "$trees"

if [[ ! -e $trees/files500000.made-20000-500000 ]]; then
    echo "== generating files500000"
    rm -rf "$trees/files500000" "$trees"/files500000.made-*
    python3 "$here/make_tree.py" "$trees/files500000" 20000 500000
    touch "$trees/files500000.made-20000-500000"
fi

# A work tree's files: folders four deep, a few *.tmp and ~ names among
# them, as in a source tree.
fill() { # folder files
    python3 - "$1" "$2" <<'PY'
import os
import sys

top, files = sys.argv[1], int(sys.argv[2])
for i in range(files):
    folder = os.path.join(top, f"src{i % 7}", f"mod{i % 23}", f"part{i % 5}")
    os.makedirs(folder, exist_ok=True)
    name = f"file{i}.tmp" if i % 50 == 0 else f"note{i}.txt~" if i % 97 == 0 else f"file{i}.c"
    with open(os.path.join(folder, name), "w") as out:
        out.write(f"line {i}\n")
PY
}

if [[ ! -e $trees/git20.made ]]; then
    echo "== generating git20: 20 work trees, 100,000 tracked files"
    rm -rf "$trees/git20"
    python3 "$here/make_tree.py" --git-repos 20 "$trees/git20" 4000 100000
    touch "$trees/git20.made"
fi

if [[ ! -e $trees/svn20.made ]]; then
    echo "== generating svn20: 20 Subversion working copies of 1,500 files"
    rm -rf "$trees/svn20" "$trees/svn20-repo" "$trees/svn20-import"
    svnadmin create "$trees/svn20-repo"
    mkdir -p "$trees/svn20-import"
    fill "$trees/svn20-import" 1500
    svn import -q -m files "$trees/svn20-import" "file://$trees/svn20-repo/trunk"
    for i in $(seq -w 1 20); do
        svn checkout -q "file://$trees/svn20-repo/trunk" "$trees/svn20/Documents/work$i"
        echo scratch >"$trees/svn20/Documents/work$i/unversioned.tmp"
    done
    touch "$trees/svn20.made"
fi

root=$work/vc-root
rm -rf "$root"
mkdir -p "$root/drives/C/KELVANOR" "$root/drives/C/WINDOWS"
ln -s "$trees/files500000" "$root/drives/F"
ln -s "$trees/git20" "$root/drives/G"
ln -s "$trees/svn20" "$root/drives/H"
"$build/bin/kelvanor-bench-config" "$root"
export KELVANOR_ROOT=$root
out=$work/vc-out
mkdir -p "$out"

echo "== load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for tree in F:files500000 G:git20 H:svn20; do
    letter=${tree%%:*} name=${tree#*:}
    echo "== $name, warm, $runs interleaved rounds"
    python3 "$here/interleave.py" --out "$out/$name.json" --rounds "$runs" --warmup 1 \
        "complete=$scan $letter" "complete-before=$before $letter" |
        tail -n 2
    "$scan" "$letter" | tail -n 1
    "$before" "$letter" | tail -n 1
done
echo "== load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

if command -v valgrind >/dev/null; then
    for tree in F:files500000 G:git20 H:svn20; do
        letter=${tree%%:*} name=${tree#*:}
        for build_name in complete:$scan complete-before:$before; do
            program=${build_name#*:}
            valgrind --tool=callgrind --callgrind-out-file=/dev/null "$program" --threads 1 \
                "$letter" 2>"$out/$name.${build_name%%:*}.callgrind" >/dev/null || true
        done
    done
fi

python3 - "$out" <<'PY'
import json
import re
import sys

out = sys.argv[1]
print()
print("| tree | complete, median s | complete-before, median s | ratio | instructions, complete | instructions, before | ratio |")
print("|---|---|---|---|---|---|---|")
for name in ("files500000", "git20", "svn20"):
    runs = json.load(open(f"{out}/{name}.json"))
    new, old = runs["complete"]["median"], runs["complete-before"]["median"]
    counts = []
    for which in ("complete", "complete-before"):
        try:
            text = open(f"{out}/{name}.{which}.callgrind").read()
            counts.append(int(re.search(r"Collected : (\d+)", text).group(1)))
        except (OSError, AttributeError):
            counts.append(0)
    ratio = f"{counts[0] / counts[1]:.3f}" if counts[1] else "-"
    print(f"| {name} | {new:.3f} | {old:.3f} | {new / old:.3f} | {counts[0]:,} | {counts[1]:,} | {ratio} |")
PY
