#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Scans a generated home (bench/make_home.py, make_desktop_home.py, make_kde_home.py) as
# drive D with the initial configuration, HOME set to that home and
# XDG_CACHE_HOME, XDG_DATA_HOME and XDG_CONFIG_HOME unset, and checks the work
# files and the explanation against the home's manifest:
# - the file list C:\KELVANOR\SELFIL.XLT names every file of the manifest and
#   nothing else (no socket, no FIFO);
# - the found list C:\KELVANOR\FNDFIL.XLT is, byte for byte, the lines of the
#   file list whose files the manifest classes cache, trash or junk, in the
#   file list's order, each ended by CR LF;
# - the directory list C:\KELVANOR\SELDIR.XLT names every folder of the home
#   (the walk has no folder limit), however many there are;
# - `kelvanor-scan --explain D` writes the same found list and prints each
#   found file with the filter value the manifest gives it and a reason, and
#   on standard error the files and bytes on disk of each filter value in the
#   filter table's order, then the closing counts.
# On a difference it prints the files selected that should stay and the files
# of the cache, the trash or the junk that were left, with their classes and
# filters (and, where --explain answered, the filter that selected them).
# Usage: home_scan_test.sh KELVANOR-SCAN KELVANOR-BENCH-CONFIG GENERATOR
#        [GENERATOR OPTIONS...]   (make_home.py --npm-cache 65792: a package
#                                  cache of 65,792 folders)
set -euo pipefail

scan=$1 config=$2 generator=$3
shift 3
command -v python3 >/dev/null || { echo "python3 is missing (scripts/deps.sh)" >&2; exit 1; }
command -v git >/dev/null || { echo "git is missing (scripts/deps.sh)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kelvanor-home-XXXXXX")
trap 'rm -rf "$work"' EXIT

python3 "$generator" "$work" "$@"
root=$work/root
install=$root/drives/C/KELVANOR
mkdir -p "$install" "$root/drives/C/WINDOWS"
ln -s "$work/home" "$root/drives/D"
"$config" "$root"

as_user() {
    env -u XDG_CACHE_HOME -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$work/home" KELVANOR_ROOT="$root" "$@"
}

status=0
as_user "$scan" D >"$work/scan.out" 2>"$work/scan.err" || status=$?
cat "$work/scan.out"
if ((status != 0)); then
    echo "FAIL: kelvanor-scan D ended with status $status:" >&2
    cat "$work/scan.err" >&2
    exit 1
fi
mkdir "$work/plain"
cp "$install/SELFIL.XLT" "$install/FNDFIL.XLT" "$install/SELDIR.XLT" "$work/plain/"

explain_status=0
as_user "$scan" --explain D >"$work/explain.out" 2>"$work/explain.err" || explain_status=$?

python3 - "$work" "$explain_status" <<'PY'
import os
import sys

work, explain_status = sys.argv[1], int(sys.argv[2])
home, plain = f"{work}/home", f"{work}/plain"
install = f"{work}/root/drives/C/KELVANOR"
SELECTED = {"cache", "trash", "junk"}

# The manifest's paths as drive paths of D.
manifest = {}  # drive path -> (class, filter, host path)
with open(f"{work}/manifest.tsv", "rb") as rows:
    header = next(rows).rstrip(b"\n").split(b"\t")
    if header != [b"path", b"bytes", b"class", b"filter", b"kind"]:
        sys.exit(f"FAIL: the manifest's columns are {header}")
    for row in rows:
        path, _, cls, filt, _ = row.rstrip(b"\n").split(b"\t")
        manifest[b"D:\\" + path.replace(b"/", b"\\")] = (cls.decode(), filt.decode(),
                                                          os.path.join(home.encode(), path))

# The filter table: the activated filter lines' values, in file order.
table = []
for line in open(f"{install}/KELVANOR.INI", "rb").read().replace(b"\r\n", b"\n").split(b"\n"):
    if b"FILTER" in line and b"=A," in line and len(line) > 12:
        table.append(line[11:].decode("latin-1"))

def lines_of(folder, name):
    data = open(f"{folder}/{name}", "rb").read()
    if data and not data.endswith(b"\r\n"):
        sys.exit(f"FAIL: {name} does not end with CR LF")
    lines = data.split(b"\r\n")[:-1]
    for line in lines:
        if b"\r" in line or b"\n" in line:
            sys.exit(f"FAIL: {name} has a line not ended by CR LF: {line!r}")
    return data, lines

def show(path):
    return path.decode("utf-8", "backslashreplace")

def label(path):
    cls, filt, _ = manifest.get(path, ("not in the manifest", "-", None))
    return f"{cls}, {filt}" if cls in SELECTED else cls

failures = 0
def fail(title, paths, note=lambda path: "", shown=40):
    global failures
    if paths:
        failures += 1
        print(f"FAIL: {title} ({len(paths)}):")
        for path in paths[:shown]:
            print(f"    {show(path)}  [{label(path)}]{note(path)}")
        if len(paths) > shown:
            print(f"    ... and {len(paths) - shown} more; all {len(paths)} by folder:")
            folders = {}
            for path in paths:
                folder = path.rsplit(b"\\", 1)[0]
                folders[folder] = folders.get(folder, 0) + 1
            for folder, n in sorted(folders.items()):
                print(f"    {n:5d}  {show(folder)}\\")

_, listed = lines_of(plain, "SELFIL.XLT")
found_bytes, found = lines_of(plain, "FNDFIL.XLT")

listed_set = set(listed)
fail("files of the home missing from the file list",
     sorted(p for p in manifest if p not in listed_set))
fail("file-list lines that are no file of the home",
     [p for p in listed if p not in manifest])
if len(listed) != len(listed_set):
    fail("file-list lines listed twice", sorted({p for p in listed if listed.count(p) > 1}))

# What --explain says of each found file, when it answered.
explained = {}  # drive path -> (filter value, reason)
explain_lines = []
if explain_status == 0:
    for line in open(f"{work}/explain.out", "rb").read().split(b"\n")[:-1]:
        fields = line.split(b"\t")
        if len(fields) != 3:
            failures += 1
            print(f"FAIL: --explain printed a line that is not path, filter and reason: {show(line)}")
            continue
        explain_lines.append(fields[0])
        explained[fields[0]] = (fields[1].decode("latin-1"), fields[2].decode("utf-8", "replace"))
by = lambda path: f" selected by {explained[path][0]!r}" if path in explained else ""

expected = [p for p in listed if manifest.get(p, ("",))[0] in SELECTED]
found_set, expected_set = set(found), set(expected)
fail("selected, but the manifest keeps them", [p for p in found if p not in expected_set], by, shown=200)
fail("cache, trash or junk that was not selected", [p for p in expected if p not in found_set])
if failures == 0 and b"".join(p + b"\r\n" for p in expected) != found_bytes:
    failures += 1
    print("FAIL: the found list holds the right files, but not in the file list's order"
          " or not once each")

printed = open(f"{work}/scan.out").read().splitlines()
last = printed[-1] if printed else ""
want = f"files {len(manifest)} found {len(expected)}"
if not last.endswith(want):
    failures += 1
    print(f"FAIL: kelvanor-scan printed {last!r}, expected it to end with {want!r}")

# Every folder of the home, the home itself first, and none reached through a link.
folders = 1
for folder, names, _ in os.walk(home):
    names[:] = [n for n in names if not os.path.islink(os.path.join(folder, n))]
    folders += len(names)
_, directories = lines_of(plain, "SELDIR.XLT")
if len(directories) != folders:
    failures += 1
    print(f"FAIL: the directory list names {len(directories)} folders, the home has {folders}")

# --explain: the same found list, each found file's filter, the totals.
errors = open(f"{work}/explain.err", "rb").read().decode("utf-8", "replace").splitlines()
if explain_status != 0:
    failures += 1
    print(f"FAIL: kelvanor-scan --explain D ended with status {explain_status}:")
    for line in errors[:5]:
        print(f"    {line}")
else:
    if open(f"{install}/FNDFIL.XLT", "rb").read() != found_bytes:
        failures += 1
        print("FAIL: kelvanor-scan --explain D wrote another found list than kelvanor-scan D")
    if explain_lines != found:
        failures += 1
        print(f"FAIL: --explain printed {len(explain_lines)} files, not the found list's "
              f"{len(found)} in its order")
    wrong = [p for p in found if p in explained and manifest.get(p, ("",))[0] in SELECTED
             and explained[p][0] != manifest[p][1]]
    fail("found by another filter than the manifest's", wrong, by)
    fail("explained without a reason", [p for p in found if p in explained and not explained[p][1].strip()])
    files, blocks = {}, {}
    for path in expected:
        filt, host = manifest[path][1], manifest[path][2]
        files[filt] = files.get(filt, 0) + 1
        blocks[filt] = blocks.get(filt, 0) + os.lstat(host).st_blocks * 512
    want_errors = [f"{v}\t{files[v]} {'file' if files[v] == 1 else 'files'}\t{blocks[v]} bytes on disk"
                   for v in table if v in files]
    unknown = sorted(set(files) - set(table))
    if unknown:
        failures += 1
        print(f"FAIL: the manifest names filters that are not activated: {unknown}")
    if errors[:-1] != want_errors:
        failures += 1
        print("FAIL: --explain's totals on standard error are")
        for line in errors[:-1] or ["(none)"]:
            print(f"    {line!r}")
        print("  expected")
        for line in want_errors:
            print(f"    {line!r}")
    if not errors or not errors[-1].endswith(want):
        failures += 1
        print(f"FAIL: --explain's last line is {errors[-1] if errors else ''!r}, expected it to end "
              f"with {want!r}")

counts = {cls: sum(1 for c in manifest.values() if c[0] == cls) for cls in ("cache", "trash", "junk", "keep")}
print(f"manifest: {len(manifest)} files ({', '.join(f'{k} {v}' for k, v in counts.items())}) "
      f"in {folders} folders; "
      f"file list {len(listed)} lines, found list {len(found)} lines, expected {len(expected)}")
if failures:
    sys.exit(1)
print("found list = the cache, trash and junk lines of the file list, byte for byte; "
      "--explain gives every found file's filter")
PY
