#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Scans a generated developer's home (bench/make_home.py) as drive D with the
# initial configuration, HOME set to that home and XDG_CACHE_HOME and
# XDG_DATA_HOME unset, and checks the work files against the home's manifest:
# - the file list C:\KELVANOR\SELFIL.XLT names every file of the manifest and
#   nothing else;
# - the found list C:\KELVANOR\FNDFIL.XLT is, byte for byte, the lines of the
#   file list whose files the manifest classes cache, trash or junk, in the
#   file list's order, each ended by CR LF.
# On a difference it prints the files selected that should stay and the files
# of the cache, the trash or the junk that were left, with their classes.
# - the directory list C:\KELVANOR\SELDIR.XLT names every folder of the home
#   (the walk has no folder limit), however many there are.
# Usage: home_scan_test.sh KELVANOR-SCAN KELVANOR-BENCH-CONFIG MAKE_HOME.PY
#        [MAKE_HOME.PY OPTIONS...]   (--npm-cache 65792: a package cache of
#                                     65,792 folders)
set -euo pipefail

scan=$1 config=$2 make_home=$3
shift 3
command -v python3 >/dev/null || { echo "python3 is missing (scripts/deps.sh)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kelvanor-home-XXXXXX")
trap 'rm -rf "$work"' EXIT

python3 "$make_home" "$work" "$@"
root=$work/root
mkdir -p "$root/drives/C/KELVANOR" "$root/drives/C/WINDOWS"
ln -s "$work/home" "$root/drives/D"
"$config" "$root"

status=0
env -u XDG_CACHE_HOME -u XDG_DATA_HOME HOME="$work/home" KELVANOR_ROOT="$root" \
    "$scan" D >"$work/scan.out" 2>"$work/scan.err" || status=$?
cat "$work/scan.out"
if ((status != 0)); then
    echo "FAIL: kelvanor-scan D ended with status $status:" >&2
    cat "$work/scan.err" >&2
    exit 1
fi

python3 - "$work/manifest.tsv" "$root/drives/C/KELVANOR" "$work/scan.out" "$work/home" <<'PY'
import os
import sys

manifest_path, install, scan_out, home = sys.argv[1:]
SELECTED = {"cache", "trash", "junk"}

# The manifest's paths as drive paths of D.
classes = {}
with open(manifest_path, "rb") as manifest:
    next(manifest)
    for row in manifest:
        path, _, cls, _ = row.rstrip(b"\n").split(b"\t")
        classes[b"D:\\" + path.replace(b"/", b"\\")] = cls.decode()

def lines_of(name):
    data = open(f"{install}/{name}", "rb").read()
    if data and not data.endswith(b"\r\n"):
        sys.exit(f"FAIL: {name} does not end with CR LF")
    lines = data.split(b"\r\n")[:-1]
    for line in lines:
        if b"\r" in line or b"\n" in line:
            sys.exit(f"FAIL: {name} has a line not ended by CR LF: {line!r}")
    return data, lines

def show(path):
    return path.decode("utf-8", "backslashreplace")

failures = 0
def fail(title, paths, shown=40):
    global failures
    if paths:
        failures += 1
        print(f"FAIL: {title} ({len(paths)}):")
        for path in paths[:shown]:
            print(f"    {show(path)}  [{classes.get(path, 'not in the manifest')}]")
        if len(paths) > shown:
            print(f"    ... and {len(paths) - shown} more")

_, listed = lines_of("SELFIL.XLT")
found_bytes, found = lines_of("FNDFIL.XLT")

listed_set = set(listed)
fail("files of the home missing from the file list",
     sorted(p for p in classes if p not in listed_set))
fail("file-list lines that are no file of the home",
     [p for p in listed if p not in classes])
if len(listed) != len(listed_set):
    fail("file-list lines listed twice", sorted({p for p in listed if listed.count(p) > 1}))

expected = [p for p in listed if classes.get(p) in SELECTED]
found_set, expected_set = set(found), set(expected)
fail("selected, but the manifest keeps them (keep)",
     [p for p in found if p not in expected_set])
fail("cache, trash or junk that was not selected",
     [p for p in expected if p not in found_set])
if failures == 0 and b"".join(p + b"\r\n" for p in expected) != found_bytes:
    failures += 1
    print("FAIL: the found list holds the right files, but not in the file list's order"
          " or not once each")

printed = open(scan_out).read().splitlines()
last = printed[-1] if printed else ""
want = f"files {len(classes)} found {len(expected)}"
if not last.endswith(want):
    failures += 1
    print(f"FAIL: kelvanor-scan printed {last!r}, expected it to end with {want!r}")

# Every folder of the home, the home itself first, and none reached through a link.
folders = 1
for folder, names, _ in os.walk(home):
    names[:] = [n for n in names if not os.path.islink(os.path.join(folder, n))]
    folders += len(names)
_, directories = lines_of("SELDIR.XLT")
if len(directories) != folders:
    failures += 1
    print(f"FAIL: the directory list names {len(directories)} folders, the home has {folders}")

counts = {cls: sum(1 for c in classes.values() if c == cls) for cls in ("cache", "trash", "junk", "keep")}
print(f"manifest: {len(classes)} files ({', '.join(f'{k} {v}' for k, v in counts.items())}) "
      f"in {folders} folders; "
      f"file list {len(listed)} lines, found list {len(found)} lines, expected {len(expected)}")
if failures:
    sys.exit(1)
print("found list = the cache, trash and junk lines of the file list, byte for byte")
PY
