#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# bench/clean_bench.sh [all|inuse]
#
# all (the default): the Safe Area window's Restore ALL of 100,000 saved
# files against `cp -a SAVED/. D/`, the results window's Save then clean all
# against `cp -a D SAVED && rm -rf D`, and Clean all against `rm -rf D`,
# first with the drive on the Safe Area's file system, then with the drive on
# a second one (the Safe Area and SAVED stay on the first): the six commands
# interleaved (interleave.py), round after round, every run from a fresh copy
# (made before the run, not timed), warm cache; the medians, their ratios and
# the load. Before the rounds one checked run of each engine command: every
# file back with its bytes, mode and modification time, the Safe Area empty;
# every file saved, the drive's files gone.
#
# inuse: Clean all of the same files while 200 other processes hold 50 files
# of their own open each, against Clean all with none, the runs of the two
# interleaved.
#
# Settings (environment):
#   BENCH_DIR          work folder (default /tmp/kelvanor-bench); trees and
#                      copies go there, on its file system
#   BENCH_BUILD        build folder (default build-bench/ of the repo)
#   BENCH_RUNS         rounds (default 5)
#   BENCH_CLEAN_FILES  files of the tree (default 100000, 25 a folder)
#   BENCH_SECOND_FS    where the drive lies for the second half: `loop` (the
#                      default: an ext4 image mounted through a loop device,
#                      needs root), `tmpfs` (needs root), a folder on another
#                      file system than BENCH_DIR, or `off`
#   BENCH_COMMANDS     which pairs to run (default "restore save clean")
#   BENCH_HOLDERS, BENCH_DESCRIPTORS  for inuse (200, 50)
# Packages: scripts/deps.sh --bench (python3, time, hyperfine not needed here);
# e2fsprogs and util-linux's mount for the loop image. See bench/README.md.
set -euo pipefail
what=${1:-all}

here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
work=${BENCH_DIR:-/tmp/kelvanor-bench}
build=${BENCH_BUILD:-$repo/build-bench}
runs=${BENCH_RUNS:-5}
files=${BENCH_CLEAN_FILES:-100000}
second_fs=${BENCH_SECOND_FS:-loop}
pairs=${BENCH_COMMANDS:-"restore save clean"}
dirs=$((files / 25))

for tool in python3 cmake /usr/bin/time; do
    command -v "$tool" >/dev/null || {
        echo "missing $tool (scripts/deps.sh --bench)" >&2
        exit 1
    }
done

echo "== building kelvanor-clean-bench (Release) in $build"
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKELVANOR_ENGINE_ONLY=ON >/dev/null
cmake --build "$build" --target kelvanor-clean-bench kelvanor-inuse-bench -j4 >/dev/null
clean=$build/bin/kelvanor-clean-bench
inuse=$build/bin/kelvanor-inuse-bench

template=$work/trees/clean$files
if [[ ! -e $template.made ]]; then
    echo "== generating $template: $dirs directories, $files files"
    rm -rf "$template"
    python3 "$here/make_tree.py" "$template" "$dirs" "$files"
    touch "$template.made"
fi
found=$work/clean-found.xlt
(cd "$template" && find . -type f -printf '%P\n') |
    sed -e 's|/|\\|g' -e 's|^|D:\\|' -e 's|$|\r|' >"$found"
echo "found list: $(wc -l <"$found") files"

# What a tree holds, to compare two: each folder's path; each file's path,
# type, mode, length, modification time; the checksum of the files' bytes.
describe() { # dir
    (cd "$1" && find . -mindepth 1 \( -type d -printf '%P/\n' \) -o -printf '%P %y %m %s %T@\n' |
        LC_ALL=C sort && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 cat | md5sum)
}

# A system root whose drive D is $1/D; the Safe Area lies in $work.
make_root() { # root drive-folder
    rm -rf "$1"
    mkdir -p "$1/drives/C/KELVANOR" "$2"
    ln -s "$2/D" "$1/drives/D"
}

# The Safe Area that a Save then clean all of the whole tree leaves, and the
# folders it leaves on the drive (every file gone), made once through the
# engine: every restore run starts from a copy of both.
saved=$template.saved
folders=$template.folders
if [[ $pairs == *restore* && ! -e $saved.made ]]; then
    echo "== saving the tree once into a Safe Area ($saved)"
    rm -rf "$saved" "$folders" "$work/clean-once"
    make_root "$work/clean-once/root" "$work/clean-once"
    cp -a "$template" "$work/clean-once/D"
    cp "$found" "$work/clean-once/root/drives/C/KELVANOR/FNDFIL.XLT"
    "$clean" "$work/clean-once/root" save
    [[ -z $(find "$work/clean-once/D" -type f -print -quit) ]] || {
        echo "the save left files on the drive" >&2
        exit 1
    }
    mv "$work/clean-once/root/drives/C/KELVANOR/SaveArea" "$saved"
    mv "$work/clean-once/D" "$folders"
    rm -rf "$work/clean-once"
    touch "$saved.made"
fi

if [[ $what == inuse ]]; then
    root=$work/clean-root
    copy=$work/clean-copy
    make_root "$root" "$copy"
    prepare="rm -rf $copy/D && cp -a $template $copy/D && cp $found $root/drives/C/KELVANOR/FNDFIL.XLT && sync"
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

# The second file system for the drive, mounted under $work/second where the
# benchmark may mount one, and gone again at the end.
mounted=
cleanup() {
    if [[ -n $mounted ]]; then
        umount "$mounted" || true
        rm -f "$work/second.img"
    fi
}
trap cleanup EXIT
second=
case $second_fs in
off) echo "== second file system: off" ;;
loop | tmpfs)
    mkdir -p "$work/second"
    if [[ $(id -u) != 0 ]]; then
        echo "== second file system: skipped (mounting one needs root)"
    elif [[ $second_fs == loop ]]; then
        # Room for the tree twice over, a 4 KiB block a file, and inodes.
        rm -f "$work/second.img"
        truncate -s $((files * 8 + 262144))K "$work/second.img"
        if mkfs.ext4 -q -F -N $((files * 3)) -E lazy_itable_init=0,lazy_journal_init=0 \
            "$work/second.img" && mount -o loop "$work/second.img" "$work/second"; then
            mounted=$work/second second=$work/second
        else
            echo "== second file system: skipped (the loop image could not be made or mounted)"
        fi
    elif mount -t tmpfs -o size=$((files * 8 + 262144))k tmpfs "$work/second"; then
        mounted=$work/second second=$work/second
    else
        echo "== second file system: skipped (the tmpfs could not be mounted)"
    fi
    ;;
*)
    if [[ -d $second_fs && $(stat -c %d "$second_fs") != $(stat -c %d "$work") ]]; then
        second=$second_fs
    else
        echo "== second file system: skipped ($second_fs is no folder on another file system than $work)"
    fi
    ;;
esac

out=$work/clean-out
rm -rf "$out"
mkdir -p "$out"
places=("same:$work/clean-copy")
[[ -n $second ]] && places+=("across:$second/clean-copy")
for place in "${places[@]}"; do
    name=${place%%:*} drive=${place#*:}
    root=$work/clean-root-$name
    make_root "$root" "$drive"
    area=$root/drives/C/KELVANOR/SaveArea
    D=$drive/D SAVED=$work/clean-saved/SAVED
    mkdir -p "$work/clean-saved"
    echo
    echo "== $name: the drive on $(findmnt -n -o FSTYPE --target "$drive") ($drive)," \
        "the Safe Area and SAVED on $(findmnt -n -o FSTYPE --target "$work") ($work)"
    reset="rm -rf $D $SAVED $area"
    full="$reset && cp -a $template $D && cp $found $root/drives/C/KELVANOR/FNDFIL.XLT && sync"
    restore="$reset && cp -a $folders $D && cp -a $saved $area && sync"
    peer_restore="$reset && cp -a $folders $D && cp -a $template $SAVED && sync"
    list=() prepares=()
    for pair in $pairs; do
        case $pair in
        restore)
            echo "-- one checked Restore ALL"
            bash -c "$restore"
            "$clean" "$root" restore
            [[ $(describe "$template") == $(describe "$D") && -z $(ls -A "$area") ]] &&
                echo "every file back (same paths, modes, lengths, times and bytes), the Safe Area empty" || {
                echo "the restored tree differs from the saved one" >&2
                exit 1
            }
            list+=("restore-all=$clean $root restore" "cp-restore=cp -a $SAVED/. $D/")
            prepares+=(--prepare-for "restore-all=$restore" --prepare-for "cp-restore=$peer_restore")
            ;;
        save)
            echo "-- one checked Save then clean all"
            bash -c "$full"
            "$clean" "$root" save
            [[ -z $(find "$D" -type f -print -quit) && $(find "$area" -type f | wc -l) == "$files" ]] &&
                echo "every file saved, the drive's files gone" || {
                echo "the save did not save and delete every file" >&2
                exit 1
            }
            list+=("save-then-clean=$clean $root save" "cp-then-rm=cp -a $D $SAVED && rm -rf $D")
            prepares+=(--prepare-for "save-then-clean=$full" --prepare-for "cp-then-rm=$full")
            ;;
        clean)
            list+=("clean-all=$clean $root clean" "rm-rf=rm -rf $D")
            prepares+=(--prepare-for "clean-all=$full" --prepare-for "rm-rf=$full")
            ;;
        esac
    done
    echo "-- $runs rounds; load at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
    python3 "$here/interleave.py" --out "$out/$name.json" --rounds "$runs" "${prepares[@]}" "${list[@]}"
    bash -c "$reset"
done

echo
echo "== summary (median wall time in seconds, ratios of the medians, the 1-minute load over the runs)"
python3 - "$out" "$files" <<'PY' | tee "$out/summary.md"
import glob, json, os, statistics, sys
out, files = sys.argv[1], sys.argv[2]
pairs = [("restore-all", "cp-restore", "Restore ALL", "cp -a SAVED/. D/"),
         ("save-then-clean", "cp-then-rm", "Save then clean all", "cp -a D SAVED && rm -rf D"),
         ("clean-all", "rm-rf", "Clean all", "rm -rf D")]
print(f"{files} files")
print()
print("| drive | command | median | peer | peer median | command / peer | median of the rounds'"
      " ratios | rounds | load |")
print("|---|---|---|---|---|---|---|---|---|")
for name in ("same", "across"):
    path = os.path.join(out, name + ".json")
    if not os.path.exists(path):
        continue
    r = json.load(open(path))
    for ours, peer, label, peer_label in pairs:
        if ours not in r:
            continue
        loads = r[ours]["loads"] + r[peer]["loads"]
        rounds = statistics.median(a / b for a, b in zip(r[ours]["times"], r[peer]["times"]))
        print(f"| {name} | {label} | {r[ours]['median']:.3f} | `{peer_label}` | "
              f"{r[peer]['median']:.3f} | {r[ours]['median'] / r[peer]['median']:.2f} | "
              f"{rounds:.2f} | {len(r[ours]['times'])} | {min(loads):.1f} to {max(loads):.1f} |")
PY
