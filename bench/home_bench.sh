#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What a scan of a user's home offers, beside BleachBit, on three generated
# homes with hand-labelled manifests (cache, trash, junk and keep files):
# a developer's (make_home.py), a desktop user's (make_desktop_home.py) and a
# KDE user's who writes, games and codes (make_kde_home.py). With
# BENCH_BEFORE naming another build of kelvanor-scan, that one is run too.
# Each home is scanned as drive D with the initial configuration and
# previewed with BleachBit's cache and trash cleaners; the script prints for
# each tool the share of the cache and trash bytes offered, the cache, trash
# and junk files offered, and the keep files offered (with their paths).
# See bench/README.md.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
base=${BENCH_DIR:-/tmp/kelvanor-bench}
build=${BENCH_BUILD:-$repo/build-bench}
scale=${HOME_SCALE:-1}
# BleachBit 4.4.2's cleaners of caches and trashes that such a home has:
# the system's, thumbnails, Firefox, the Chromium family (Chromium, Chrome,
# Brave, Opera) and the Electron programs it knows (Discord, Slack). It has
# none for Flatpak or snap applications.
cleaners=(system.cache system.trash thumbnails.cache firefox.cache chromium.cache google_chrome.cache
    brave.cache opera.cache discord.cache slack.cache)

for tool in bleachbit python3 cmake git hg svn svnadmin; do
    command -v "$tool" >/dev/null || {
        echo "missing $tool (scripts/deps.sh --bench)" >&2
        exit 1
    }
done

echo "== building kelvanor-scan (Release) in $build"
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKELVANOR_ENGINE_ONLY=ON >/dev/null
cmake --build "$build" --target kelvanor-scan kelvanor-bench-config -j2 >/dev/null
scan=$build/bin/kelvanor-scan
explain=()
"$scan" --help 2>&1 | grep -q -- --explain && explain=(--explain)

run_home() {
    local name=$1 generator=$2
    local work=$base/$name
    # A fresh home every run: the generators are seeded, so it is the same home.
    echo "== generating the $name home (scale $scale) in $work"
    rm -rf "$work"
    mkdir -p "$work"
    python3 "$here/$generator" --scale "$scale" "$work"
    local home=$work/home root=$work/root
    mkdir -p "$root/drives/C/KELVANOR" "$root/drives/C/WINDOWS"
    ln -s "$home" "$root/drives/D"
    "$build/bin/kelvanor-bench-config" "$root"

    # Both run as the home's user would: HOME is the home, the XDG folders
    # are their defaults below it.
    as_user() { env -u XDG_CACHE_HOME -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$home" "$@"; }

    echo "== kelvanor-scan ${explain[*]:+${explain[*]} }D"
    as_user KELVANOR_ROOT="$root" "$scan" "${explain[@]}" D >"$work/kelvanor.out" 2>"$work/kelvanor.err"
    if ((${#explain[@]})); then tail -n 1 "$work/kelvanor.err"; else tail -n 1 "$work/kelvanor.out"; fi
    cp "$root/drives/C/KELVANOR/FNDFIL.XLT" "$work/kelvanor.found"
    rm -f "$work/before.found"
    if [ -n "${BENCH_BEFORE:-}" ]; then
        echo "== $BENCH_BEFORE D"
        as_user KELVANOR_ROOT="$root" "$BENCH_BEFORE" D >"$work/before.out" 2>&1
        tail -n 1 "$work/before.out"
        cp "$root/drives/C/KELVANOR/FNDFIL.XLT" "$work/before.found"
    fi

    # BleachBit's CLI needs no display (GTK only warns); its settings go to a
    # folder of their own instead of the home's ~/.config/bleachbit. It runs
    # the same as root or as a user.
    echo "== bleachbit --preview ${cleaners[*]}"
    as_user env -u DISPLAY -u WAYLAND_DISPLAY BLEACHBIT_TEST_OPTIONS_DIR="$work/bleachbit-options" \
        bleachbit --preview "${cleaners[@]}" >"$work/bleachbit.preview" 2>"$work/bleachbit.err"
    tail -n 3 "$work/bleachbit.preview"
}

run_home developer make_home.py
run_home desktop make_desktop_home.py
run_home kde make_kde_home.py

echo
echo "== summary"
python3 - "$base" "$scale" "${#cleaners[@]}" <<'PY' | tee "$base/home-summary.md"
import os
import sys

base, scale, cleaner_count = sys.argv[1:]
SELECTED = ("cache", "trash", "junk")

def load(name):
    work = f"{base}/{name}"
    home = f"{work}/home"
    files = {}  # relative path (bytes) -> (length, class, filter)
    with open(f"{work}/manifest.tsv", "rb") as manifest:
        next(manifest)
        for row in manifest:
            path, length, cls, filt, _ = row.rstrip(b"\n").split(b"\t")
            files[path] = (int(length), cls.decode(), filt.decode())
    # kelvanor-scan: the found list's lines, D:\ and "\" for the home and "/".
    found = lambda name: {line[3:].replace(b"\\", b"/")
                          for line in open(f"{work}/{name}", "rb").read().split(b"\r\n") if line}
    kelvanor = found("kelvanor.found")
    # BleachBit: "Delete <size> <path>" per file or folder it would delete,
    # "Clean file <size> <path>" per file it would rewrite. Two cleaners may
    # name the same path (system.cache and thumbnails.cache).
    bleachbit, others, rewritten = set(), set(), set()
    prefix = home.encode() + b"/"
    for line in open(f"{work}/bleachbit.preview", "rb").read().split(b"\n"):
        if line.startswith(b"Delete "):
            path = line.split(b" ", 2)[2]
            rel = path[len(prefix):] if path.startswith(prefix) else path
            (bleachbit if rel in files else others).add(rel)
        elif line.startswith(b"Clean file "):
            rewritten.add(line.split(b" ", 3)[3][len(prefix):])
    folders = sum(1 for p in others if os.path.isdir(prefix + p) and not os.path.islink(prefix + p))
    totals = [line for line in open(f"{work}/kelvanor.err", errors="replace").read().splitlines()[:-1]
              if "\t" in line]
    tools = {"kelvanor-scan D (initial filters)": kelvanor}
    if os.path.exists(f"{work}/before.found"):
        tools["kelvanor-scan D, before"] = found("before.found")
    tools[f"bleachbit --preview ({cleaner_count} cleaners)"] = bleachbit
    return files, tools, \
        (len(others) - folders, folders, rewritten), totals

mb = lambda n: f"{n / 1e6:.1f} MB"

def figures(files, selected):
    count = lambda cls: sum(1 for _, c, _ in files.values() if c == cls)
    picked = lambda cls: [p for p in selected if files[p][1] == cls]
    wanted = sum(length for length, c, _ in files.values() if c in ("cache", "trash"))
    share = sum(files[p][0] for p in selected if files[p][1] in ("cache", "trash")) / wanted
    keep = sorted(picked("keep"))
    return [f"{100 * share:.1f}%", f"{len(picked('cache'))} of {count('cache')}",
            f"{len(picked('trash'))} of {count('trash')}", f"{len(picked('junk'))} of {count('junk')}",
            f"{len(keep)} ({sum(files[p][0] for p in keep):,} bytes)"], keep

def by_folder(paths, depth=4):
    """Paths counted by their first `depth` folders."""
    groups = {}
    for path in paths:
        folder = b"/".join(path.split(b"/")[:-1][:depth]) or b"."
        groups[folder] = groups.get(folder, 0) + 1
    return sorted(groups.items())

print(f"scale {scale}")
print()
print("| home | tool | cache+trash bytes offered | cache files | trash files | junk files | keep files offered |")
print("|---|---|---|---|---|---|---|")
details = []
for name in ("developer", "desktop", "kde"):
    files, tools, (other_paths, other_folders, rewritten), totals = load(name)
    size = lambda cls: sum(length for length, c, _ in files.values() if c in cls)
    count = lambda cls: sum(1 for _, c, _ in files.values() if c == cls)
    title = (f"{name}: {len(files)} files, {mb(size(SELECTED + ('keep',)))} (cache {count('cache')} files "
             f"{mb(size(('cache',)))}, trash {count('trash')} files {mb(size(('trash',)))}, junk "
             f"{count('junk')}, keep {count('keep')} files {mb(size(('keep',)))})")
    first = True
    for tool, selected in tools.items():
        cells, keep = figures(files, selected)
        print(f"| {title if first else ''} | {tool} | " + " | ".join(cells) + " |")
        first = False
        left = sorted(p for p, (_, c, _) in files.items() if c in SELECTED and p not in selected)
        details.append((name, tool, keep, left))
    details.append((name, "bleachbit", None,
                    f"{other_paths} other paths and {other_folders} folders deleted; {len(rewritten)} "
                    "files rewritten: " + ", ".join(sorted(p.decode() for p in rewritten))))
    if totals:
        details.append((name, "kelvanor-scan --explain", None, "totals: " + "; ".join(totals)))
print()
for name, tool, keep, left in details:
    if keep is None:
        print(f"{name}, {tool}: {left}")
        continue
    print(f"{name}, keep files offered by {tool}: {len(keep)}")
    for path in keep:
        print(f"    {path.decode()}")
    print(f"{name}, cache, trash and junk left by {tool}: {len(left)}, by folder:")
    for folder, n in by_folder(left):
        print(f"    {n:5d}  {folder.decode()}/")
PY
