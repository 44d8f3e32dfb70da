#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Generates a KDE user's home directory, with a manifest of its files.

make_kde_home.py OUT [--scale N] [--seed S]

The home of someone who writes, games and codes on a KDE desktop: documents
with names that hold "~" (a budget, notes, chapters), the lock LibreOffice
keeps beside an open document, a Rust, a Python and a Node project (git), a
Mercurial and a Subversion working copy with tracked files named like junk
(an old.tmp, empty configuration files), the Subversion repository itself
(its hook templates *.tmpl and empty lock files), a Go site's templates
*.tmpl, Electron programs and VS Code (their Dawn and Graphite caches,
CachedData, CachedExtensionVSIXs, CachedProfilesData), Steam, KDE's own
settings with their lock files, and a trash made as `gio trash` makes it.

Makes OUT/home and OUT/manifest.tsv in make_home.py's format (path, bytes,
class, filter, kind), the class and the filter of every file written by
hand below, next to the file:

    cache  ~/.cache; the cache folders of Chromium-based programs' profiles
           under ~/.config (Cache, Code Cache, GPUCache, DawnCache,
           DawnGraphiteCache, DawnWebGPUCache, GraphiteDawnCache beside the
           profile's Preferences or Local State) and VS Code's CachedData,
           CachedExtensionVSIXs and CachedProfilesData; filter "cache"
    trash  ~/.local/share/Trash; filter "recycled"
    junk   in the user's own folders, not tracked by any version control:
           names matching "*.tmp", what "~" marks (a backup "name~", an
           office owner file "~$name"), empty files that are no placeholder
           nor lock; the first filter that selects it in the matcher's order
    keep   the rest: documents (~budget.ods, Notes ~ March.odt,
           Chapter1~2.md), LibreOffice's .~lock.*#, the files git,
           Mercurial and Subversion track, their trees, the Subversion
           repository, the Go templates, the programs' folders, Steam

The Mercurial and Subversion working copies are made with hg, svnadmin and
svn (Debian's mercurial and subversion), the git work trees with git; their
own folders' files are listed as keep. The same arguments make the same
home, but for the time stamps the clients keep.
"""
import argparse
import os
import subprocess
import sys
from urllib.parse import quote

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_home import (CACHE, JUNK_EMPTY, JUNK_TILDE, JUNK_TMP, KEEP, TRASH, Home,  # noqa: E402
                       json_padded, row_of, summary, text_of_length, user_dirs, write_home,
                       write_manifest)
from make_desktop_home import code_cache, disk_cache, gpu_cache, leveldb  # noqa: E402

USER = "robin"
HOME_TEXT = f"/home/{USER}"
TRASHED = "2024-06-11T19:02:41"
TRASHED_SECONDS = 1718132561
HG_WC = "projects/dice-roller"
SVN_REPO = "projects/svn/novel-repo"
SVN_WC = "Documents/novel"


def dotfiles(h):
    h.file(".bashrc", text_of_length("# ~/.bashrc", 3_771), KEEP)
    h.file(".profile", text_of_length("# ~/.profile", 807), KEEP)
    h.file(".gitconfig", "[user]\n\tname = Robin Vale\n\temail = robin@example.org\n", KEEP)
    h.file(".hgrc", "[ui]\nusername = Robin Vale <robin@example.org>\n", KEEP)
    h.file(".ssh/id_ed25519", 411, KEEP)
    h.file(".ssh/known_hosts", 0, KEEP)
    h.mode(".ssh", 0o700)
    c = ".config"
    h.file(f"{c}/user-dirs.dirs", user_dirs((("DESKTOP", "Desktop"), ("DOWNLOAD", "Downloads"),
                                             ("TEMPLATES", "Templates"), ("PUBLICSHARE", "Public"),
                                             ("DOCUMENTS", "Documents"), ("MUSIC", "Music"),
                                             ("PICTURES", "Pictures"), ("VIDEOS", "Videos"))), KEEP)
    # KDE's settings, with the empty lock files KConfig takes while it writes.
    for name, size in (("kdeglobals", 3_210), ("kwinrc", 1_802), ("plasmashellrc", 2_412),
                       ("plasma-org.kde.plasma.desktop-appletsrc", 9_120), ("dolphinrc", 1_120),
                       ("katerc", 4_030), ("konsolerc", 612), ("kwalletrc", 140)):
        h.file(f"{c}/{name}", size, KEEP)
    h.file(f"{c}/kdeglobals.lock", 0, KEEP)
    h.file(f"{c}/plasmashellrc.lock", 0, KEEP)
    h.file(f"{c}/session/dolphin_dolphin_dolphin", 1_402, KEEP)
    s = ".local/share"
    h.file(f"{s}/baloo/index", 1_048_576, KEEP)
    h.file(f"{s}/baloo/index-lock", 0, KEEP)
    h.file(f"{s}/kwalletd/kdewallet.kwl", 8_240, KEEP)
    h.file(f"{s}/recently-used.xbel", text_of_length('<?xml version="1.0"?>', 12_480), KEEP)
    h.file(f"{s}/user-places.xbel", text_of_length('<?xml version="1.0"?>', 4_102), KEEP)
    h.file(f"{s}/kactivitymanagerd/resources/database", 69_632, KEEP)


def documents(h):
    d = "Documents"
    for name, size in (("report.odt", 48_210), ("Budget 2024.ods", 30_100), ("Letter.odt", 20_400)):
        h.file(f"{d}/{name}", size, KEEP)
    # Names the user chose that hold "~": none of them a backup.
    h.file(f"{d}/~budget.ods", 22_410, KEEP)
    h.file(f"{d}/Notes ~ March.odt", 19_002, KEEP)
    h.file(f"{d}/Chapter1~2.md", text_of_length("# Between the first chapter and the second", 8_820), KEEP)
    # LibreOffice's lock of the report it has open: the running program's.
    h.file(f"{d}/.~lock.report.odt#", f"Robin Vale,{USER},kde-box,11.06.2024 18:40,"
           f"file://{HOME_TEXT}/.config/libreoffice/4;\n", KEEP)
    # Junk: Kate's backup of a note, Word's owner file of an open letter, a
    # temporary file of a save that did not end, an empty log.
    h.file(f"{d}/todo.md", "- finish chapter 3\n", KEEP)
    h.file(f"{d}/todo.md~", "- finish chapter 2\n", JUNK_TILDE)
    h.file(f"{d}/~$tter.docx", 162, JUNK_TILDE)
    h.file(f"{d}/lu4311x2b9.tmp", 30_208, JUNK_TMP)
    h.file(f"{d}/.keep", 0, KEEP)
    h.file(f"{d}/empty-outline.md", 0, KEEP)  # a placeholder in Documents
    for i in range(h.count(6)):
        h.file(f"Pictures/Screenshots/Screenshot_2024061{i % 10}_2{i % 10}1233.png", h.size(120_000, 400_000), KEEP)
    h.file("Pictures/icon@2x.png", 18_004, KEEP)
    for i in range(h.count(3)):
        h.file(f"Music/Soundtracks/{i + 1:02d} - Theme {i + 1}.ogg", h.size(300_000, 900_000), KEEP)
    h.file("Templates/Text File.txt", 0, KEEP)
    h.file("Downloads/rustup-init.sh", text_of_length("#!/bin/sh", 24_410), KEEP)
    h.file("Downloads/game-patch.zip.part", 120_000, KEEP)


def code_projects(h):
    # A Rust project (git): its sources tracked, its build tree untracked,
    # with cargo's empty lock of the build folder.
    r = "projects/ferris-quest"
    h.repo(r, "2024-06-01T20:00:00+00:00", "Move the camera with the player",
           author=("Robin Vale", "robin@example.org"))
    for name, content in (("Cargo.toml", '[package]\nname = "ferris-quest"\nversion = "0.2.0"\n'),
                          ("Cargo.lock", 14_022), ("src/main.rs", text_of_length("fn main() {}", 3_020)),
                          ("src/camera.rs", text_of_length("pub struct Camera;", 2_410)),
                          (".gitignore", "/target\n"), ("assets/tiles.tmp", 2_048)):
        h.file(f"{r}/{name}", content, KEEP, tracked=True)
    h.file(f"{r}/target/debug/.cargo-lock", 0, KEEP)
    h.file(f"{r}/target/debug/ferris-quest", 8_120_004, KEEP)
    h.file(f"{r}/target/debug/build/ferris-quest-1a2b/output", 0, JUNK_EMPTY)
    h.file(f"{r}/target/debug/incremental/ferris_quest-2x/s-gx1-working/dep-graph.part.bin.tmp", 4_096, JUNK_TMP)
    h.file(f"{r}/src/main.rs~", "fn main() { todo!() }\n", JUNK_TILDE)

    # A Python project (git), ignored byte code and a virtual environment.
    p = "projects/scribe"
    h.repo(p, "2024-05-20T08:30:00+00:00", "Count words per chapter", author=("Robin Vale", "robin@example.org"))
    for name, content in (("pyproject.toml", '[project]\nname = "scribe"\n'), ("scribe/__init__.py", 0),
                          ("scribe/count.py", text_of_length("def count(text):", 1_402)),
                          (".gitignore", "__pycache__/\n.venv/\n")):
        h.file(f"{p}/{name}", content, KEEP, tracked=True)
    h.file(f"{p}/scribe/__pycache__/count.cpython-311.pyc", 2_210, KEEP)
    h.file(f"{p}/.venv/lib/python3.11/site-packages/regex/__init__.py", 0, KEEP)
    h.file(f"{p}/.venv/pyvenv.cfg", "home = /usr/bin\n", KEEP)

    # A Node project (git) and a Go site with its templates: *.tmpl are the
    # site's, never "*.tmp".
    n = "projects/wiki"
    h.repo(n, "2024-04-02T18:00:00+00:00", "First page", author=("Robin Vale", "robin@example.org"))
    for name, content in (("package.json", '{"name": "wiki"}\n'), ("main.go", text_of_length("package main", 2_020)),
                          ("templates/layout.tmpl", text_of_length("{{define \"layout\"}}", 1_210)),
                          (".gitignore", "node_modules/\n")):
        h.file(f"{n}/{name}", content, KEEP, tracked=True)
    h.file(f"{n}/templates/index.tmpl", text_of_length("{{template \"layout\" .}}", 912), KEEP)
    h.file(f"{n}/node_modules/marked/package.json", 2_210, KEEP)
    h.file(f"{n}/node_modules/marked/lib/marked.tmp.js", 41_000, KEEP)
    h.file(f"{n}/wiki.tmp", 1_024, JUNK_TMP)


def mercurial(h):
    """A Mercurial working copy: tracked files named like junk, an untracked
    one, an ignored build folder."""
    w = HG_WC
    tracked = [("README.txt", "Rolls dice.\n"), ("dice.py", text_of_length("import random", 1_210)),
               ("old.tmp", "kept as a fixture\n"), ("empty.conf", b""), (".hgignore", "syntax: glob\nbuild/**\n"),
               ("notes~", "tracked on purpose\n")]
    for name, content in tracked:
        h.file(f"{w}/{name}", content, KEEP)
    h.file(f"{w}/scratch.tmp", 2_048, JUNK_TMP)
    h.file(f"{w}/build/out.tmp", 4_096, JUNK_TMP)
    h.file(f"{w}/build/run.log", 0, JUNK_EMPTY)
    return [name for name, _ in tracked]


def subversion(h):
    """A novel kept in Subversion: the working copy in Documents (tracked
    files named like junk, an unversioned one), the repository beside the
    projects."""
    w = SVN_WC
    tracked = [("chapter01.md", text_of_length("# One", 9_120)), ("chapter02.md", text_of_length("# Two", 7_410)),
               ("old.tmp", "a scene cut, kept\n"), ("empty.bib", b""), ("notes/ideas.md", "dragons?\n")]
    for name, content in tracked:
        h.file(f"{w}/{name}", content, KEEP)
    h.file(f"{w}/chapter03.md.tmp", 3_320, JUNK_TMP)
    h.file(f"{w}/notes/ideas.md~", "dragons\n", JUNK_TILDE)
    return [name for name, _ in tracked]


def electron(h):
    # VS Code beside its Preferences: its caches, CachedData and the
    # extensions' and profiles' caches; the user's settings.
    c = ".config/Code"
    h.file(f"{c}/Preferences", json_padded('{"spellcheck": {"dictionaries": ["en-GB"]}}', 1_210), KEEP)
    disk_cache(h, f"{c}/Cache/Cache_Data", h.count(8), CACHE)
    code_cache(h, f"{c}/Code Cache", h.count(6), CACHE)
    gpu_cache(h, f"{c}/GPUCache", CACHE)
    gpu_cache(h, f"{c}/DawnGraphiteCache", CACHE)
    gpu_cache(h, f"{c}/DawnWebGPUCache", CACHE)
    for i in range(h.count(6)):
        h.file(f"{c}/CachedData/1e790d77f81672c49be070e04474901747115651/chrome/js/{h.hexname(16)}",
               h.size(200_000, 1_400_000), CACHE)
    for name in ("rust-lang.rust-analyzer-0.3.1992", "ms-python.python-2024.8.0", "golang.go-0.41.4"):
        h.file(f"{c}/CachedExtensionVSIXs/{name}", h.size(2_000_000, 6_000_000), CACHE)
    h.file(f"{c}/CachedProfilesData/__default__profile__/extensions.user.cache", 48_220, CACHE)
    leveldb(h, f"{c}/Local Storage/leveldb")
    h.file(f"{c}/User/settings.json", '{\n  "editor.fontSize": 14\n}\n', KEEP)
    h.file(f"{c}/User/globalStorage/state.vscdb", 98_304, KEEP)
    h.file(f"{c}/code.lock", "4410", KEEP)
    # Discord and Element (Electron): Local State beside their caches.
    for program, files in (("discord", 10), ("Element", 6)):
        e = f".config/{program}"
        h.file(f"{e}/Local State", json_padded('{"os_crypt": {}}', 2_210), KEEP)
        disk_cache(h, f"{e}/Cache/Cache_Data", h.count(files), CACHE)
        gpu_cache(h, f"{e}/GPUCache", CACHE)
        gpu_cache(h, f"{e}/DawnGraphiteCache", CACHE)
        gpu_cache(h, f"{e}/DawnWebGPUCache", CACHE)
        gpu_cache(h, f"{e}/GraphiteDawnCache", CACHE)
        leveldb(h, f"{e}/Local Storage/leveldb")
        h.file(f"{e}/settings.json", '{"BACKGROUND_COLOR": "#202225"}\n', KEEP)


def steam(h):
    # Steam's own folder: its programs, the games and their shader caches
    # are Steam's, kept in a program's folder of the home.
    s = ".local/share/Steam"
    h.file(f"{s}/steam.sh", text_of_length("#!/bin/bash", 30_120), KEEP)
    h.file(f"{s}/config/config.vdf", text_of_length('"InstallConfigStore"', 8_210), KEEP)
    h.file(f"{s}/steamapps/appmanifest_620.acf", text_of_length('"AppState"', 1_020), KEEP)
    h.file(f"{s}/steamapps/common/Portal 2/portal2.sh", 2_210, KEEP)
    h.file(f"{s}/steamapps/shadercache/620/fozpipelinesv6/steamapprun_pipeline_cache.foz", 2_410_000, KEEP)
    h.file(f"{s}/logs/connection_log.txt", text_of_length("[2024-06-11 18:00:00] Connect", 12_210), KEEP)
    h.file(f"{s}/.crash", 0, KEEP)
    h.link(".steam/steam", f"{HOME_TEXT}/.local/share/Steam", KEEP)
    h.file(".steam/steam.pid", "4410", KEEP)


def caches(h):
    c = ".cache"
    for _ in range(h.count(20)):
        h.file(f"{c}/thumbnails/normal/{h.hexname(32)}.png", h.size(5_000, 16_000), CACHE)
    h.file(f"{c}/ksycoca6_en_1a2b3c4d5e", 2_104_320, CACHE)
    for _ in range(h.count(6)):
        h.file(f"{c}/plasmashell/qmlcache/{h.hexname(40)}.qmlc", h.size(2_000, 40_000), CACHE)
    h.file(f"{c}/kioexec/krun/4410_0/notes.txt", 210, CACHE)
    for _ in range(h.count(4)):
        h.file(f"{c}/pip/http-v2/{h.hexname(2)}/{h.hexname(40)}", h.size(10_000, 200_000), CACHE)
    h.file(f"{c}/go-build/README", "This directory holds cached build artifacts from the Go build system.\n", CACHE)
    h.file(f"{c}/go-build/trim.txt", "1718132561\n", CACHE)
    h.file(f"{c}/mesa_shader_cache/index", 331_830, CACHE)


def trash(h):
    """The home trash as gio trash leaves it."""
    t = ".local/share/Trash"
    entries = [("draft chapter 4.md", "Documents/draft chapter 4.md", 12_210),
               ("Screenshot_20240601.png", "Pictures/Screenshots/Screenshot_20240601.png", 220_412),
               ("old-save.tmp", "Documents/old-save.tmp", 8_192),
               ("notes~", "Documents/notes~", 120)]
    for name, _, size in entries:
        h.file(f"{t}/files/{name}", size, TRASH)
    folder = [("main.rs", 2_210), ("Cargo.toml", 120), ("target/.cargo-lock", 0)]
    for name, size in folder:
        h.file(f"{t}/files/old-game/{name}", size, TRASH)
    entries.append(("old-game", "projects/old-game", None))
    for name, original, _ in entries:
        info = f"{t}/info/{name}.trashinfo"
        h.file(info, f"[Trash Info]\nPath={quote(f'{HOME_TEXT}/{original}', safe='/')}\n"
               f"DeletionDate={TRASHED}\n", TRASH)
        h.mtime(info, TRASHED_SECONDS)
    h.file(f"{t}/directorysizes", f"{sum(size for _, size in folder)} {TRASHED_SECONDS} old-game\n", TRASH)
    for folder_path in (t, f"{t}/files", f"{t}/info"):
        h.mode(folder_path, 0o700)


def build_template(seed, scale):
    h = Home(seed, scale)
    dotfiles(h)
    documents(h)
    code_projects(h)
    hg_tracked = mercurial(h)
    svn_tracked = subversion(h)
    electron(h)
    steam(h)
    caches(h)
    trash(h)
    return h, hg_tracked, svn_tracked


def run(folder, *command, env=None):
    done = subprocess.run(command, cwd=folder, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if done.returncode != 0:
        sys.exit(f"{' '.join(command)} in {folder} failed:\n" + done.stderr.decode(errors="replace"))


def make_working_copies(home, hg_tracked, svn_tracked):
    """The Mercurial working copy and the Subversion repository and working
    copy, made by their clients; returns the folders whose files the
    clients wrote."""
    env = {k: v for k, v in os.environ.items() if not k.startswith(("HG", "SVN"))}
    env.update(HGRCPATH="", HGUSER="Robin Vale <robin@example.org>", HOME=home, LC_ALL="C", TZ="UTC")
    wc = os.path.join(home, HG_WC)
    run(wc, "hg", "init", env=env)
    run(wc, "hg", "add", "-q", *hg_tracked, env=env)
    run(wc, "hg", "commit", "-q", "-d", "2024-05-30 20:00 +0000", "-m", "First roll", env=env)

    repo = os.path.join(home, SVN_REPO)
    os.makedirs(os.path.dirname(repo), exist_ok=True)
    run(home, "svnadmin", "create", repo, env=env)
    svn = ["svn", "--non-interactive", "--config-dir", os.path.join(home, ".subversion")]
    work = os.path.join(home, SVN_WC)
    run(home, *svn, "checkout", "-q", "--force", "file://" + quote(repo), work, env=env)
    run(work, *svn, "add", "-q", "--parents", *svn_tracked, env=env)
    run(work, *svn, "commit", "-q", "-m", "The first chapters", env=env)
    return [os.path.join(HG_WC, ".hg"), os.path.join(SVN_WC, ".svn"), SVN_REPO, ".subversion"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("out", help="folder for home/ and manifest.tsv")
    parser.add_argument("--scale", type=int, default=1, help="files of every family times N (default 1)")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    if args.scale < 1:
        sys.exit("make_kde_home.py: --scale must be 1 or more")
    for client in ("hg", "svn", "svnadmin", "git"):
        if subprocess.run(["sh", "-c", f"command -v {client}"], stdout=subprocess.DEVNULL).returncode != 0:
            sys.exit(f"make_kde_home.py: {client} is missing (scripts/deps.sh)")
    home = os.path.join(args.out, "home")
    if os.path.exists(home):
        sys.exit(f"make_kde_home.py: {home} exists already")
    h, hg_tracked, svn_tracked = build_template(args.seed, args.scale)
    os.makedirs(home)
    rows = write_home(h, home)
    # Everything the clients wrote in their folders is theirs: keep.
    known = {r[0] for r in rows}
    for folder in make_working_copies(home, hg_tracked, svn_tracked):
        for top, _, names in os.walk(os.path.join(home, folder)):
            for name in names:
                host = os.path.join(top, name)
                path = os.path.relpath(host, home)
                if path.encode() not in known:
                    rows.append(row_of(home, path, KEEP, "link" if os.path.islink(host) else "file"))
    rows.sort()
    write_manifest(args.out, rows)
    print(summary(home, rows))


if __name__ == "__main__":
    main()
