#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What a scan of a developer's home selects, beside BleachBit: generates the
# home with make_home.py (hand-labelled manifest of cache, trash, junk and
# keep files), scans it as drive D with the initial configuration, previews
# BleachBit's cache and trash cleaners on the same home, and prints for each
# the share of the cache and trash bytes selected, the cache, trash and junk
# files found and the keep files selected (with their paths). See
# bench/README.md.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
work=${BENCH_DIR:-/tmp/kelvanor-bench}/home
build=${BENCH_BUILD:-$repo/build-bench}
scale=${HOME_SCALE:-1}
cleaners=(system.cache system.trash thumbnails.cache firefox.cache chromium.cache)

for tool in bleachbit python3 cmake; do
    command -v "$tool" >/dev/null || {
        echo "missing $tool (scripts/deps.sh --bench)" >&2
        exit 1
    }
done

echo "== building kelvanor-scan (Release) in $build"
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKELVANOR_ENGINE_ONLY=ON >/dev/null
cmake --build "$build" --target kelvanor-scan kelvanor-bench-config -j2 >/dev/null
scan=$build/bin/kelvanor-scan

# A fresh home every run: the generator is seeded, so it is the same home.
echo "== generating the home (scale $scale) in $work"
rm -rf "$work"
mkdir -p "$work"
python3 "$here/make_home.py" --scale "$scale" "$work"
home=$work/home

# The system root: the initial configuration, drive D linked to the home.
root=$work/root
mkdir -p "$root/drives/C/KELVANOR" "$root/drives/C/WINDOWS"
ln -s "$home" "$root/drives/D"
"$build/bin/kelvanor-bench-config" "$root"

# Both run as the home's user would: HOME is the home, the XDG folders are
# their defaults below it.
as_user() { env -u XDG_CACHE_HOME -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$home" "$@"; }

echo "== kelvanor-scan D"
as_user KELVANOR_ROOT="$root" "$scan" D | tail -n 1
cp "$root/drives/C/KELVANOR/FNDFIL.XLT" "$work/kelvanor.found"

# BleachBit's CLI needs no display (GTK only warns); its settings go to a
# folder of their own instead of the home's ~/.config/bleachbit. It runs the
# same as root or as a user.
echo "== bleachbit --preview ${cleaners[*]}"
as_user env -u DISPLAY -u WAYLAND_DISPLAY BLEACHBIT_TEST_OPTIONS_DIR="$work/bleachbit-options" \
    bleachbit --preview "${cleaners[@]}" >"$work/bleachbit.preview" 2>"$work/bleachbit.err"
tail -n 3 "$work/bleachbit.preview"

echo
echo "== summary"
python3 - "$work/manifest.tsv" "$home" "$work/kelvanor.found" "$work/bleachbit.preview" \
    "$scale" <<'PY' | tee "$work/summary.md"
import os
import sys

manifest_path, home, found_path, preview_path, scale = sys.argv[1:]
files = {}  # relative path (bytes) -> (length, class)
with open(manifest_path, "rb") as manifest:
    next(manifest)
    for row in manifest:
        path, length, cls, _, _ = row.rstrip(b"\n").split(b"\t")
        files[path] = (int(length), cls.decode())

# kelvanor-scan: the found list's lines, D:\ and "\" for the home and "/".
kelvanor = set()
for line in open(found_path, "rb").read().split(b"\r\n"):
    if line:
        kelvanor.add(line[3:].replace(b"\\", b"/"))

# BleachBit: "Delete <size> <path>" per file or folder it would delete,
# "Clean file <size> <path>" per file it would rewrite.
# Two cleaners may name the same path (system.cache and thumbnails.cache).
bleachbit, others, rewritten, lines = set(), set(), set(), 0
prefix = home.encode() + b"/"
for line in open(preview_path, "rb").read().split(b"\n"):
    if line.startswith(b"Delete "):
        lines += 1
        path = line.split(b" ", 2)[2]
        rel = path[len(prefix):] if path.startswith(prefix) else path
        (bleachbit if rel in files else others).add(rel)
    elif line.startswith(b"Clean file "):
        rewritten.add(line.split(b" ", 3)[3][len(prefix):])

def total(cls):
    return sum(length for length, c in files.values() if c in cls)

def count(cls):
    return sum(1 for _, c in files.values() if c == cls)

def figures(selected):
    picked = lambda cls: [p for p in selected if files[p][1] == cls]
    share = sum(files[p][0] for p in selected if files[p][1] in ("cache", "trash")) / total(("cache", "trash"))
    keep = picked("keep")
    return [f"{100 * share:.1f}%",
            f"{len(picked('cache'))} of {count('cache')}",
            f"{len(picked('trash'))} of {count('trash')}",
            f"{len(keep)} ({sum(files[p][0] for p in keep):,} bytes)",
            f"{len(picked('junk'))} of {count('junk')}"], sorted(keep)

mb = lambda n: f"{n / 1e6:.1f} MB"
print(f"home: scale {scale}, {len(files)} files, {mb(total(('cache', 'trash', 'junk', 'keep')))}; "
      f"cache {count('cache')} files {mb(total(('cache',)))}, trash {count('trash')} files "
      f"{mb(total(('trash',)))}, junk {count('junk')} files {mb(total(('junk',)))}, "
      f"keep {count('keep')} files {mb(total(('keep',)))}")
print()
print("| tool | cache+trash bytes selected | cache files | trash files | keep files selected | junk found |")
print("|---|---|---|---|---|---|")
rows = {"kelvanor-scan D (initial filters)": kelvanor,
        "bleachbit --preview (5 cleaners)": bleachbit}
keeps = {}
for name, selected in rows.items():
    cells, keeps[name] = figures(selected)
    print(f"| {name} | " + " | ".join(cells) + " |")
print()
for name, keep in keeps.items():
    print(f"keep files selected by {name}: {len(keep)}")
    for path in keep:
        print(f"    {path.decode()}")
missed = lambda selected: sorted(p for p, (_, c) in files.items() if c in ("cache", "trash") and p not in selected)
for name, selected in rows.items():
    left = missed(selected)
    print(f"cache and trash files left by {name}: {len(left)}")
    for path in left:
        print(f"    {path.decode()}")
folders = sum(1 for p in others if os.path.isdir(prefix + p) and not os.path.islink(prefix + p))
print(f"bleachbit: {lines} Delete lines naming {len(bleachbit)} files of the home, {folders} "
      f"folders and {len(others) - folders} other paths; {len(rewritten)} files rewritten: "
      + ", ".join(sorted(p.decode() for p in rewritten)))
PY
