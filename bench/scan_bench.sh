#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Compares kelvanor-scan with the floor walker (kelvanor-floor-walk: each
# folder opened and read once, each file's entry read once, nothing else),
# GNU find, bfs, fd and gdu on generated trees of two shapes (25 files a
# folder, and 5 files a folder in ten times as many folders), warm cache and
# (as root) cold cache: the commands run interleaved, round after round
# (interleave.py), each run's wall time and peak memory taken by
# /usr/bin/time -v. Then it counts the system calls of one warm complete scan
# and of the floor walker per folder (strace -c -f, and perf's counters where
# the kernel lets it count), times a tree of as many folders as files, warm,
# against the floor, bfs and fd, and takes the peak memory of the scan, the
# floor, bfs and gdu on that tree and on one folder of 1,000,000 files.
# Prints the medians, the ratios and the peak memory and writes a summary
# table. See bench/README.md.
#
# Settings (environment): BENCH_DIR (default /tmp/kelvanor-bench; the trees
# take about 25 GB there with the defaults), BENCH_BUILD, BENCH_RUNS (5),
# BENCH_SHAPES, BENCH_COLD (auto, off), BENCH_FOLDERS (2000000, 0: none),
# BENCH_FOLDER_RUNS (3), BENCH_FLAT (files of the one-folder tree, 1000000;
# 0: none), BENCH_MEMORY_RUNS (1; 0: no memory runs), BENCH_BEFORE.
# Packages: scripts/deps.sh --bench (fd-find, bfs, gdu, findutils, time,
# python3), strace; perf (linux-perf) where it works.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
work=${BENCH_DIR:-/tmp/kelvanor-bench}
build=${BENCH_BUILD:-$repo/build-bench}
runs=${BENCH_RUNS:-5}
# The trees, as name:folders:files.
shapes=${BENCH_SHAPES:-"files500000:20000:500000 folders200000:200000:1000000"}
cold=${BENCH_COLD:-auto} # auto: cold runs where the page cache can be dropped
# A tree of as many folders as files (0 leaves it out), warm only.
folders=${BENCH_FOLDERS:-2000000}
folder_runs=${BENCH_FOLDER_RUNS:-3}
# One folder of that many files (0 leaves it out), for the peak memory.
flat=${BENCH_FLAT:-1000000}
memory_runs=${BENCH_MEMORY_RUNS:-1}
# Another kelvanor-scan (an older build) run beside the complete scan.
before=${BENCH_BEFORE:-}

for tool in fdfind bfs find /usr/bin/time python3 cmake strace; do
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

echo "== building kelvanor-scan and kelvanor-floor-walk (Release) in $build"
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKELVANOR_ENGINE_ONLY=ON >/dev/null
cmake --build "$build" --target kelvanor-scan kelvanor-bench-config kelvanor-floor-walk -j4 >/dev/null
scan=$build/bin/kelvanor-scan
floor=$build/bin/kelvanor-floor-walk
cores=$(nproc)

# A tree is generated once and kept for later runs (remove $work to renew it).
make_tree() { # name folders files
    local dir=$work/trees/$1
    local stamp=$dir.made-$2-$3
    if [[ ! -e $stamp ]]; then
        echo "== generating $1: $2 folders, $3 files"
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
for shape in $shapes; do
    IFS=: read -r name dirs files <<<"$shape"
    make_tree "$name" "$dirs" "$files"
    ln -s "$work/trees/$name" "$root/drives/${letters[$index]}"
    trees+=("${letters[$index]}:$name")
    index=$((index + 1))
done
if ((folders > 0)); then
    make_tree "folders$folders" "$folders" "$folders"
    ln -s "$work/trees/folders$folders" "$root/drives/L"
fi
if ((flat > 0)); then
    make_tree "flat$flat" 1 "$flat"
    ln -s "$work/trees/flat$flat" "$root/drives/M"
fi
"$build/bin/kelvanor-bench-config" "$root"
export KELVANOR_ROOT=$root
kelvanor=$root/drives/C/KELVANOR

# The commands compared on a tree; the same-work peers read every file's
# entry as the scan does (find and bfs for -empty, fd for --changed-before,
# gdu for the sizes, where it is installed), fd alone lists names only. The
# floor walker runs on the scan's threads and on one a core.
commands() { # letter tree
    local letter=$1 tree=$2
    local test="\\( \\( -empty ! -name '.*' ! -iname '*lock*' \\) -o -iname '*.tmp' -o -name '*~' -o -name '~\$*' -o -iname '~*.tmp' -o -name '@*' \\)"
    echo "complete=$scan $letter"
    [[ -n $before ]] && echo "complete-before=$before $letter"
    echo "floor=$floor $tree"
    echo "floor-cores=$floor --threads $cores $tree"
    echo "fast=$scan --fast $letter"
    echo "find=find $tree -xdev -type f -fprint $out/ALL $test -fprint $out/FOUND"
    echo "bfs=bfs $tree -xdev -type f -fprint $out/BFSALL $test -fprint $out/BFSFOUND"
    echo "fd=fdfind --hidden --no-ignore --one-file-system --type f . $tree > $out/FDALL"
    echo "fd-stat=fdfind --hidden --no-ignore --one-file-system --type f --changed-before 1d . $tree > $out/FDSTAT"
    if command -v gdu >/dev/null; then
        echo "gdu=gdu --config-file /dev/null -n -p -s -x -c $tree > $out/GDU"
    fi
}

interleave() { # json rounds warmup prepare commands...
    local json=$1 rounds=$2 warmup=$3 prepare=$4
    shift 4
    python3 "$here/interleave.py" --out "$json" --rounds "$rounds" --warmup "$warmup" \
        --prepare "$prepare" "$@"
}

# The system calls of one warm complete scan and of the floor walker, by
# name (strace -c -f, which slows the threads and so adds futex calls), and
# all of them and the futex calls without strace where perf can count the
# kernel's tracepoints. One line a call: NAME COUNT.
count_calls() { # letter tree name
    local letter=$1 tree=$2 name=$3 who counts
    for who in complete floor; do
        counts=$out/$name.$who.calls
        local run=("$scan" "$letter")
        [[ $who == floor ]] && run=("$floor" "$tree")
        strace -f -c -o "$counts.strace" "${run[@]}" >/dev/null
        awk '$4 ~ /^[0-9]+$/ { print ($NF == "total" ? "all" : $NF), $4 }' "$counts.strace" >"$counts"
        if command -v perf >/dev/null && perf stat -x, -o "$counts.perf" \
            -e raw_syscalls:sys_enter,syscalls:sys_enter_futex "${run[@]}" >/dev/null 2>&1; then
            awk -F, '$1 ~ /^[0-9]+$/ { sub(/.*:sys_enter_?/, "", $3); print "perf-" ($3 == "" ? "all" : $3), $1 }' \
                "$counts.perf" >>"$counts"
        fi
        echo "directories $(wc -l <"$kelvanor/SELDIR.XLT")" >>"$counts"
        echo "files $(wc -l <"$kelvanor/SELFIL.XLT")" >>"$counts"
        echo "   $who: $(tr '\n' ' ' <"$counts")"
    done
}

for entry in "${trees[@]}"; do
    letter=${entry%%:*} name=${entry#*:} tree=$work/trees/${entry#*:}
    mapfile -t list < <(commands "$letter" "$tree")
    echo
    echo "== tree $name ($tree), warm cache, $runs rounds after one warm-up round"
    interleave "$out/$name-warm.json" "$runs" 1 "" "${list[@]}"

    echo "-- counts"
    "$scan" "$letter" | sed 's/^/complete scan: /'
    "$scan" --fast "$letter" | sed 's/^/fast scan:     /'
    echo "find: files $(wc -l <"$out/ALL") found $(wc -l <"$out/FOUND")"
    echo "bfs:  files $(wc -l <"$out/BFSALL") found $(wc -l <"$out/BFSFOUND")"
    echo "fd:   files $(wc -l <"$out/FDALL"); fd --changed-before 1d: $(wc -l <"$out/FDSTAT")"
    echo "floor: $("$floor" "$tree")"
    echo "-- the same work files on one thread and on the machine's threads"
    "$scan" --threads 1 "$letter" >/dev/null
    for file in SELDIR SELFIL FNDFIL; do cp "$kelvanor/$file.XLT" "$out/$file.1"; done
    "$scan" "$letter" >/dev/null
    cmp "$kelvanor/SELDIR.XLT" "$out/SELDIR.1" && cmp "$kelvanor/SELFIL.XLT" "$out/SELFIL.1" &&
        cmp "$kelvanor/FNDFIL.XLT" "$out/FNDFIL.1" && echo "directory, file and found list: same bytes"
    echo "-- system calls of one warm complete scan and of the floor walker"
    count_calls "$letter" "$tree" "$name"

    if [[ $cold == on ]]; then
        echo
        echo "== tree $name, cold cache (dropped before every run), $runs rounds"
        interleave "$out/$name-cold.json" "$runs" 0 "$drop_caches" "${list[@]}"
    fi
done

if ((folders > 0)); then
    tree=$work/trees/folders$folders
    echo
    echo "== tree folders$folders ($tree), warm cache, $folder_runs rounds after one warm-up round"
    list=("complete=$scan L")
    [[ -n $before ]] && list+=("complete-before=$before L")
    list+=("floor=$floor $tree" "floor-cores=$floor --threads $cores $tree")
    list+=("$(commands L "$tree" | grep '^bfs=')"
        "fd=fdfind --hidden --no-ignore --one-file-system --type f . $tree > $out/FDALL"
        "fd-stat=fdfind --hidden --no-ignore --one-file-system --type f --changed-before 1d . $tree > $out/FDSTAT")
    interleave "$out/folders$folders-warm.json" "$folder_runs" 1 "" "${list[@]}"
    "$scan" L | sed 's/^/complete scan: /'
    echo "bfs: files $(wc -l <"$out/BFSALL") found $(wc -l <"$out/BFSFOUND"); fd: files $(wc -l <"$out/FDALL")"
    echo "floor: $("$floor" "$tree")"
fi

# Peak memory where the trees are widest: as many folders as files, and one
# folder of $flat files; the scan, the floor, bfs and gdu, warm (one warm-up
# round on the one-folder tree, the other is warm already).
memory_trees=()
((folders > 0)) && memory_trees+=("L:folders$folders")
((flat > 0)) && memory_trees+=("M:flat$flat")
if ((memory_runs > 0)); then
    mkdir -p "$out/memory"
    for entry in "${memory_trees[@]}"; do
        letter=${entry%%:*} name=${entry#*:} tree=$work/trees/${entry#*:}
        echo
        echo "== peak memory on $name ($tree), $memory_runs rounds"
        list=("complete=$scan $letter" "floor=$floor $tree")
        mapfile -t -O 2 list < <(commands "$letter" "$tree" | grep -E '^(bfs|gdu)=')
        warmup=1
        [[ $name == folders* ]] && warmup=0
        interleave "$out/memory/$name.json" "$memory_runs" "$warmup" "" "${list[@]}"
        "$scan" "$letter" | sed 's/^/complete scan: /'
        echo "floor: $("$floor" "$tree")"
    done
fi

echo
echo "== summary (median wall time in seconds, ratios of the medians, largest peak memory in KiB)"
python3 - "$out" "$(nproc)" "$(findmnt -n -o FSTYPE --target "$work/trees")" <<'PY' | tee "$out/summary.md"
import glob, json, os, sys
out, cores, fstype = sys.argv[1], sys.argv[2], sys.argv[3]
print(f"{cores} cores, {fstype}")
print()
tools = ["complete", "complete-before", "fast", "floor", "floor-cores", "find", "bfs", "fd",
         "fd-stat", "gdu"]
same_work = ["find", "bfs", "fd-stat", "gdu"]
rows = []
for path in sorted(glob.glob(os.path.join(out, "*.json"))):
    tree, cache = os.path.basename(path)[:-5].rsplit("-", 1)
    rows.append((tree, cache, json.load(open(path))))
shown = [t for t in tools if any(t in r for _, _, r in rows)]
print("| tree | cache | " + " | ".join(shown) +
      " | complete / floor's best | complete / fastest same-work peer | complete / bfs"
      " | complete / fd | load | peak KiB |")
print("|" + "---|" * (len(shown) + 8))
for tree, cache, r in rows:
    cell = lambda t: f"{r[t]['median']:.3f}" if t in r else "-"
    peers = [t for t in same_work if t in r]
    fastest = min(peers, key=lambda t: r[t]["median"])
    floors = [t for t in ("floor", "floor-cores") if t in r]
    best = min(floors, key=lambda t: r[t]["median"]) if floors else None
    ratio = lambda t: f"{r['complete']['median'] / r[t]['median']:.2f}" if t in r else "-"
    loads = [load for t in shown if t in r for load in r[t].get("loads", [])]
    load = f"{min(loads):.1f} to {max(loads):.1f}" if loads else "-"
    peaks = ", ".join(f"{t} {r[t]['peak_kib']}" for t in shown if t in r)
    print(f"| {tree} | {cache} | " + " | ".join(cell(t) for t in shown) +
          f" | {ratio(best) if best else '-'} ({best}) | {ratio(fastest)} ({fastest})"
          f" | {ratio('bfs')} | {ratio('fd')} | {load} | {peaks} |")
memory = sorted(glob.glob(os.path.join(out, "memory", "*.json")))
if memory:
    print()
    print("Peak memory (KiB, the largest of the runs) and the median wall time:")
    print()
    print("| tree | complete | floor | bfs | gdu |")
    print("|---|---|---|---|---|")
    for path in memory:
        r = json.load(open(path))
        cell = lambda t: f"{r[t]['peak_kib']} ({r[t]['median']:.2f} s)" if t in r else "-"
        print(f"| {os.path.basename(path)[:-5]} | " +
              " | ".join(cell(t) for t in ("complete", "floor", "bfs", "gdu")) + " |")
calls = sorted(glob.glob(os.path.join(out, "*.calls")))
if calls:
    print()
    print("System calls per folder (strace -c -f; perf's counts without strace where it counts):")
    print()
    print("| tree | walker | folders | files | all but the files' statx | perf: all but the files'"
          " statx | openat2 | openat | getdents64 | close | newfstatat | statx beyond one a file"
          " | futex (strace) | futex (perf) | other |")
    print("|" + "---|" * 15)
    named = ("openat2", "openat", "getdents64", "close", "newfstatat", "statx", "futex")
    for path in calls:
        c = {}
        for line in open(path):
            name, value = line.split()
            c[name] = int(value.replace(",", "")) if value.replace(",", "").isdigit() else 0
        d, f = c.get("directories", 1), c.get("files", 0)
        per = lambda n: f"{n / d:.3f}"
        tree, who = os.path.basename(path)[:-6].rsplit(".", 1)
        perf = per(c["perf-all"] - f) if "perf-all" in c else "-"
        futex = per(c["perf-futex"]) if "perf-futex" in c else "-"
        other = c.get("all", 0) - sum(c.get(n, 0) for n in named)
        print(f"| {tree} | {who} | {d} | {f} | {per(c.get('all', 0) - f)} | {perf} | "
              f"{per(c.get('openat2', 0))} | {per(c.get('openat', 0))} | "
              f"{per(c.get('getdents64', 0))} | {per(c.get('close', 0))} | "
              f"{per(c.get('newfstatat', 0))} | {per(c.get('statx', 0) - f)} | "
              f"{per(c.get('futex', 0))} | {futex} | {per(other)} |")
PY
