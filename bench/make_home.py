#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Generates a Linux developer's home directory, with a manifest of its files.

make_home.py OUT [--uid UID] [--scale N] [--npm-cache N] [--seed S]

Makes OUT/home (OUT must not hold a home yet) and writes beside it
OUT/manifest.tsv: one line per file entry (regular file or symbolic link;
directories, sockets and FIFOs are not listed), sorted by path,
tab-separated:

    path     the path below the home, "/" between the names (UTF-8 bytes)
    bytes    the entry's length (a link: the length of its target text)
    class    cache | trash | junk | keep
    filter   the activated filter value of the initial configuration that
             selects the file, "-" for a keep file
    kind     file | link

The class and the filter of every file are written by hand in the template
below, next to the file, from what the file is to its user, not worked out
by a program:

    cache  a file of a cache folder of the user's programs: ~/.cache, and
           the cache folders of Chromium-based programs' profiles under
           ~/.config (GPUCache, GrShaderCache, ...); filter "cache"
    trash  a file of the user's trash: ~/.local/share/Trash (files, info and
           the rest), ~/.Trash-<uid>, ~/.Trash/<uid>; filter "recycled"
    junk   a leftover of the user's own folders that the initial filters ask
           for: a name holding ".tmp" ("*.tmp"), "~" ("~*.*": editor
           backups, office lock files) or "@" ("@*.*"), or an empty file
           that is no placeholder ("empty")
    keep   everything else: documents, the thesis, photos, names that merely
           hold a keyword (CMakeCache.txt, "Cache Valley trip.odt"),
           empty placeholders (.keep, empty files in Documents, Pictures and
           the other folders of ~/.config/user-dirs.dirs), files git tracks,
           the programs' own folders (~/.mozilla, ~/.config, ~/.npm, ...)
           with their profiles, lock files and empty markers, the trees that
           version control and package managers own, the desktop's MIME
           database, desktop and icon caches, another user's trash, a folder
           ~/Recycled/ and folders only named like the cache or the bin

A junk file's filter is the first that selects it in the matcher's order:
"@*.*" (a name holding "@"), then "empty", then "~*.*", then "*.tmp"; so an
empty run.log is "empty" and notes.tmp~ is "~*.*".

The initial filters should select exactly the cache, trash and junk files
when a scan runs with HOME set to OUT/home and XDG_CACHE_HOME, XDG_DATA_HOME
and XDG_CONFIG_HOME unset. The git work trees are real repositories made
with git (fixed names and dates). The home is the same for the same arguments
(seeded), except for the trash folders named after UID (default: the running
user) and the time stamps git keeps in its index.

--scale N multiplies the number of files of every family (cache entries,
thumbnails, trashed and user files alike); the default 1 makes 590 files
and 27 MB, 10 makes 2,615 files and 135 MB. --npm-cache N adds npm's content
index ~/.npm/_cacache/index-v5/xx/yy with N folders in all (256 xx folders of
256 yy folders each make 65,792), a few of them holding an index file (class
keep: ~/.npm is not the cache folder).
"""
import argparse
import hashlib
import os
import random
import socket
import subprocess
import sys

# A file's label: its class and the filter value that selects it.
CACHE = ("cache", "cache")
TRASH = ("trash", "recycled")
KEEP = ("keep", "-")
JUNK_TMP = ("junk", "*.tmp")
JUNK_TILDE = ("junk", "~*.*")
JUNK_EMPTY = ("junk", "empty")
JUNK_AT = ("junk", "@*.*")
CLASSES = ("cache", "trash", "junk", "keep")

# Paths written into text files (trash info, profiles) name this home, so
# that the contents and lengths do not depend on where the home is made.
HOME_TEXT = "/home/dev"
FIREFOX_PROFILE = "k3x9q2vm.default-release"


class Home:
    """The template being filled: entries by path, in the order added."""

    def __init__(self, seed, scale):
        self.rng = random.Random(seed)
        self.seed = seed
        self.scale = scale
        self.entries = {}  # path -> (kind, bytes or link target, label, tracked)
        self.empty_dirs = []
        self.specials = []  # (path, "fifo" or "socket"): passed over by the walk
        self.repos = {}  # work tree -> Repo
        self.modes = {}  # path (file or folder) -> permission bits
        self.times = {}  # path -> modification time, seconds since 1970

    def _add(self, path, kind, content, label, tracked):
        if path in self.entries:
            raise ValueError(f"{path} twice in the template")
        if label not in (CACHE, TRASH, KEEP, JUNK_TMP, JUNK_TILDE, JUNK_EMPTY, JUNK_AT):
            raise ValueError(f"{path}: unknown label {label}")
        if tracked and label != KEEP:
            raise ValueError(f"{path}: a file git tracks is the user's")
        self.entries[path] = (kind, content, label, tracked)

    def file(self, path, content, label, tracked=False):
        """A regular file: `content` is its bytes, its text, or its length
        (filled with seeded bytes). `tracked`: committed to the git work tree
        that holds it."""
        if isinstance(content, str):
            content = content.encode()
        self._add(path, "file", content, label, tracked)

    def link(self, path, target, label, tracked=False):
        self._add(path, "link", target, label, tracked)

    def dir(self, path):
        """A folder that stays empty."""
        self.empty_dirs.append(path)

    def mode(self, path, bits):
        """Permission bits of a file or folder, set once the home is written."""
        self.modes[path] = bits

    def mtime(self, path, seconds):
        self.times[path] = seconds

    def fifo(self, path):
        self.specials.append((path, "fifo"))

    def socket(self, path):
        self.specials.append((path, "socket"))

    def repo(self, path, date, message, author=("Dev Eloper", "dev@example.org"), submodule_of=None):
        """A git work tree at `path`, one commit of its tracked files made on
        `date` (ISO 8601 with offset) by `author` (name, e-mail). A
        submodule's work tree lies in its superproject's, which tracks its
        .gitmodules; its git folder ends up in the superproject's
        .git/modules, as `git submodule absorbgitdirs` puts it."""
        self.repos[path] = Repo(path, date, message, author, submodule_of)

    def count(self, n):
        """How many files a family of n files at scale 1 gets."""
        return n * self.scale

    def size(self, low, high):
        """A length from low to high, spread evenly on a log scale."""
        return int(round(low * (high / low) ** self.rng.random()))

    def hexname(self, digits, upper=False):
        text = "".join(self.rng.choice("0123456789abcdef") for _ in range(digits))
        return text.upper() if upper else text


class Repo:
    def __init__(self, path, date, message, author, submodule_of):
        self.path, self.date, self.message = path, date, message
        self.author, self.submodule_of = author, submodule_of


def text_of_length(label, length):
    """Plain text of exactly `length` bytes, starting with `label`."""
    line = (label + "\n").encode()
    body = (line * (length // len(line) + 1))[:length]
    return body


def json_padded(text, length):
    """A JSON document padded with blanks to `length` bytes (at least its own)."""
    data = text.encode()
    return data + b" " * max(0, length - len(data))


USER_DIRS = """\
# This file is written by xdg-user-dirs-update
# If you want to change or add directories, just edit the line you're
# interested in. All local changes will be retained on the next run.
# Format is XDG_xxx_DIR="$HOME/yyy", where yyy is a shell-escaped
# homedir-relative path, or XDG_xxx_DIR="/yyy", where /yyy is an
# absolute path. No other format is supported.
# \n"""


def user_dirs(folders):
    """~/.config/user-dirs.dirs as xdg-user-dirs-update writes it."""
    return USER_DIRS + "".join(f'XDG_{key}_DIR="$HOME/{folder}"\n' for key, folder in folders)


# --- The template -------------------------------------------------------------


def dotfiles(h):
    h.file(".bashrc", text_of_length("# ~/.bashrc: executed by bash(1) for non-login shells.", 3771), KEEP)
    h.file(".profile", text_of_length("# ~/.profile: executed by the command interpreter for login shells.", 807), KEEP)
    h.file(".bash_logout", text_of_length("# ~/.bash_logout: executed by bash(1) when login shell exits.", 220), KEEP)
    h.file(".bash_history", text_of_length("git status", 18432), KEEP)
    h.file(".gitconfig", "[user]\n\tname = Dev Eloper\n\temail = dev@example.org\n[pull]\n\trebase = true\n", KEEP)
    h.file(".viminfo", text_of_length("# This viminfo file was generated by Vim 9.0.", 9012), KEEP)
    h.file(".lesshst", ".less-history-file:\n", KEEP)
    h.file(".python_history", text_of_length("import json", 2310), KEEP)
    h.file(".wget-hsts", text_of_length("# HSTS 1.0 Known Hosts database for GNU Wget.", 165), KEEP)
    h.file(".selected_editor", '# Generated by /usr/bin/select-editor\nSELECTED_EDITOR="/usr/bin/vim.basic"\n', KEEP)
    h.file(".npmrc", "fund=false\naudit=false\n", KEEP)
    h.file(".ssh/id_ed25519", 411, KEEP)
    h.file(".ssh/id_ed25519.pub", text_of_length("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIG", 96), KEEP)
    h.file(".ssh/known_hosts", 2262, KEEP)
    h.file(".ssh/config", "Host build\n    HostName build.example.org\n    User dev\n", KEEP)
    h.mode(".ssh/id_ed25519", 0o600)
    h.mode(".ssh", 0o700)
    h.file(".gnupg/pubring.kbx", 2834, KEEP)
    h.file(".gnupg/trustdb.gpg", 1200, KEEP)
    h.file(f".gnupg/private-keys-v1.d/{h.hexname(40, upper=True)}.key", 1190, KEEP)
    h.mode(".gnupg", 0o700)
    h.file(".local/bin/backup.sh", text_of_length("#!/bin/sh\nrsync -a ~/Documents /mnt/backup/", 412), KEEP)
    h.file(".local/state/wireplumber/restore-stream", 1290, KEEP)
    # Junk: the temporary copies vim and bash leave when they are stopped
    # while writing.
    h.file(".viminfo.tmp", text_of_length("# This viminfo file was generated by Vim 9.0.", 8870), JUNK_TMP)
    h.file(".bash_history-04217.tmp", text_of_length("git status", 17003), JUNK_TMP)
    # The marker sudo leaves after the first use: empty, but a dot file the
    # shell reads (it stops the "To run a command as administrator" notice).
    h.file(".sudo_as_admin_successful", 0, KEEP)


def user_files(h):
    docs = "Documents"
    h.file(f"{docs}/CV-2024.pdf", h.size(60_000, 120_000), KEEP)
    h.file(f"{docs}/Meeting notes.docx", 24_117, KEEP)
    h.file(f"{docs}/budget.ods", 35_880, KEEP)
    h.file(f"{docs}/Été 2023/itinéraire.txt", text_of_length("Lyon → Annecy → Chamonix", 2048), KEEP)
    h.file(f"{docs}/taxes/2023/return.pdf", h.size(150_000, 300_000), KEEP)
    h.file(f"{docs}/taxes/2023/receipts.ods", 41_002, KEEP)
    for i in range(h.count(6)):
        h.file(f"{docs}/letters/letter-{i + 1:02d}.odt", h.size(12_000, 40_000), KEEP)
    # Documents whose names hold a keyword of the filters: the user's.
    h.file(f"{docs}/Cache Valley trip.odt", 28_310, KEEP)
    h.file(f"{docs}/recycled-paper-order.pdf", 51_220, KEEP)
    h.file(f"{docs}/shredder warranty.pdf", 90_112, KEEP)
    # Empty files the user keeps: a placeholder to fill in, and a marker
    # that keeps a folder for next year's papers.
    h.file(f"{docs}/todo-empty.txt", 0, KEEP)
    h.file(f"{docs}/taxes/2024/.keep", 0, KEEP)
    # Junk: the owner file Word leaves beside an open document. Keep:
    # LibreOffice's lock file of the spreadsheet it has open, its own while
    # it runs ("~" marks no backup there).
    h.file(f"{docs}/~$eting notes.docx", 162, JUNK_TILDE)
    h.file(f"{docs}/.~lock.budget.ods#", "Dev Eloper,dev,devbox,10.05.2024 09:12,file:///home/dev/.config/libreoffice/4;\n", KEEP)

    pics = "Pictures"
    for i in range(h.count(4)):
        h.file(f"{pics}/Screenshots/Screenshot from 2024-05-{10 + i:02d} 09-12-33.png", h.size(120_000, 320_000), KEEP)
    for i in range(h.count(5)):
        h.file(f"{pics}/Holiday 2023/IMG_{2041 + i}.JPG", h.size(300_000, 700_000), KEEP)
    # The extended-attribute streams a Synology share leaves beside copied
    # files: "@*.*" names a file that begins with "@", not these (a name
    # holding "@" anywhere is as often the user's: icon@2x.png).
    h.file(f"{pics}/Holiday 2023/IMG_2041.JPG@SynoEAStream", 412, KEEP)
    h.file(f"{pics}/Holiday 2023/IMG_2042.JPG@SynoEAStream", 412, KEEP)
    # A download that failed: empty, but in Pictures, where the user put it.
    h.file(f"{pics}/broken-download.jpg", 0, KEEP)

    h.file("Downloads/invoice-2024-03.pdf", 81_330, KEEP)
    h.file("Downloads/setup-devtools.sh", text_of_length("#!/bin/sh\nset -e", 5120), KEEP)
    h.file("Downloads/ubuntu-24.04-desktop-amd64.iso.sha256", "a1b2c3  ubuntu-24.04-desktop-amd64.iso\n", KEEP)
    h.file("Emptying the attic.odt", 19_870, KEEP)
    h.file("Today's plan.txt", "buy cable ties\ncall the plumber\n", KEEP)
    for folder in ("Desktop", "Music", "Public", "Templates", "Videos"):
        h.dir(folder)

    # A thesis in a folder whose name only begins like the recycle bin.
    thesis = "Recycled Materials Project"
    h.file(f"{thesis}/thesis.odt", 452_310, KEEP)
    h.file(f"{thesis}/thesis.pdf", 611_904, KEEP)
    for name, size in (("01-introduction", 61_200), ("02-literature-review", 95_410), ("03-methods", 80_115),
                       ("04-results", 110_870), ("05-conclusion", 40_330)):
        h.file(f"{thesis}/chapters/{name}.odt", size, KEEP)
    h.file(f"{thesis}/figures/fig-01-aggregate-grading.png", 121_004, KEEP)
    h.file(f"{thesis}/figures/fig-02-compressive-strength.png", 139_770, KEEP)
    h.file(f"{thesis}/figures/fig-03-sem-micrograph.tif", 301_212, KEEP)
    h.file(f"{thesis}/references.bib", text_of_length("@article{tam2018, title={Recycled aggregate concrete}}", 30_720), KEEP)
    h.file(f"{thesis}/data/compressive-strength.csv", text_of_length("mix,day,mpa", 12_288), KEEP)
    # LibreOffice's lock file of the open thesis: the running program's.
    h.file(f"{thesis}/.~lock.thesis.odt#", "Dev Eloper,dev,devbox,10.05.2024 14:02,file:///home/dev/.config/libreoffice/4;\n", KEEP)

    for i in range(h.count(3)):
        h.file(f"RecycledPhotos/IMG_{i + 1:04d}.jpg", h.size(500_000, 800_000), KEEP)
    # A folder of the user's named like the recycle bin of a FAT drive; on
    # this home (ext4, tmpfs) it is no bin.
    h.file("Recycled/garden-bench-plans.pdf", 140_332, KEEP)
    h.file("Recycled/pallet-shelf.jpg", 402_117, KEEP)


def firefox(h):
    p = f".mozilla/firefox/{FIREFOX_PROFILE}"
    h.file(".mozilla/firefox/profiles.ini",
           f"[Profile0]\nName=default-release\nIsRelative=1\nPath={FIREFOX_PROFILE}\nDefault=1\n\n"
           "[General]\nStartWithLastProfile=1\nVersion=2\n", KEEP)
    h.file(".mozilla/firefox/installs.ini", f"[4F96D1932A9F858E]\nDefault={FIREFOX_PROFILE}\nLocked=1\n", KEEP)
    for name, size in (("places.sqlite", 524_288), ("places.sqlite-wal", 98_336), ("favicons.sqlite", 262_144),
                       ("cookies.sqlite", 98_304), ("formhistory.sqlite", 65_536), ("permissions.sqlite", 98_304),
                       ("content-prefs.sqlite", 229_376), ("webappsstore.sqlite", 98_304),
                       ("storage.sqlite", 5_120), ("key4.db", 294_912), ("cert9.db", 229_376),
                       ("sessionstore.jsonlz4", 31_887), ("sessionstore-backups/recovery.jsonlz4", 32_412),
                       ("sessionstore-backups/recovery.baklz4", 31_998), ("search.json.mozlz4", 6_210),
                       ("extensions.json", 41_223), ("addons.json", 2_312), ("logins.json", 1_870),
                       ("xulstore.json", 402), ("handlers.json", 219), ("containers.json", 1_024),
                       ("SiteSecurityServiceState.bin", 3_400), ("times.json", 50),
                       ("datareporting/glean/db/data.safe.bin", 10_231)):
        h.file(f"{p}/{name}", size, KEEP)
    h.file(f"{p}/prefs.js", text_of_length('user_pref("browser.startup.page", 3);', 12_104), KEEP)
    h.file(f"{p}/compatibility.ini", "[Compatibility]\nLastVersion=125.0.3_20240430000000/20240430000000\n"
           "LastOSABI=Linux_x86_64-gcc3\n", KEEP)
    # The profile lock while Firefox runs: a link to "address:+pid" (never
    # followed) and the empty .parentlock: the running browser's.
    h.link(f"{p}/lock", "127.0.1.1:+4242", KEEP)
    h.file(f"{p}/.parentlock", 0, KEEP)
    # A site's Cache API storage: sites' data, a folder named "cache"
    # outside the cache folder, its database's name holding "cache".
    site = f"{p}/storage/default/https+++www.example.org"
    h.file(f"{site}/.metadata-v2", 70, KEEP)
    h.file(f"{site}/idb/3870112724rsegmnoittet-es.sqlite", 49_152, KEEP)
    h.file(f"{site}/cache/caches.sqlite", 98_304, KEEP)
    h.file(f"{site}/cache/morgue/115/{{4d1c3f3a-6d0e-4c1b-9a8e-1f7f7f2b7d73}}.final", 12_480, KEEP)
    h.file(f"{site}/cache/morgue/201/{{8f21c9b0-77a2-4d0a-8f5e-2a2b0f6c1e95}}.final", 40_071, KEEP)

    # The cache itself, in ~/.cache.
    c = f".cache/mozilla/firefox/{FIREFOX_PROFILE}"
    for _ in range(h.count(60)):
        h.file(f"{c}/cache2/entries/{h.hexname(40, upper=True)}", h.size(600, 120_000), CACHE)
    h.file(f"{c}/cache2/index", 5_160, CACHE)
    h.file(f"{c}/cache2/ce_{h.hexname(12)}", 0, CACHE)
    h.dir(f"{c}/cache2/doomed")
    h.file(f"{c}/startupCache/startupCache.8.little", 3_112_960 // 8, CACHE)
    h.file(f"{c}/startupCache/scriptCache-child.bin", 210_321, CACHE)
    h.file(f"{c}/startupCache/scriptCache.bin", 1_204_230 // 4, CACHE)
    for _ in range(h.count(4)):
        h.file(f"{c}/thumbnails/{h.hexname(32)}.png", h.size(4_000, 20_000), CACHE)


def chromium(h):
    base = ".config/chromium"
    d = f"{base}/Default"
    h.file(f"{base}/Local State", json_padded('{"browser": {"enabled_labs_experiments": []}, '
                                              '"profile": {"info_cache": {"Default": {"name": "Person 1"}}}}', 4_310), KEEP)
    # Chromium's first-run marker is an empty file; without it the next
    # start shows the first-run page again.
    h.file(f"{base}/First Run", 0, KEEP)
    h.file(f"{base}/Last Version", "124.0.6367.201", KEEP)
    h.link(f"{base}/SingletonLock", "devbox-4242", KEEP)
    h.link(f"{base}/SingletonCookie", "7308254139584230145", KEEP)
    h.link(f"{base}/SingletonSocket", "/tmp/.org.chromium.Chromium.Ab12Cd/SingletonSocket", KEEP)
    h.file(f"{d}/Preferences", json_padded('{"browser": {"window_placement": {"maximized": true}}, '
                                            '"dns_prefetching": {"host_referral_list": []}}', 18_220), KEEP)
    h.file(f"{d}/Secure Preferences", json_padded('{"protection": {"macs": {}}}', 9_331), KEEP)
    for name, size in (("History", 655_360), ("Favicons", 524_288), ("Bookmarks", 18_004),
                       ("Login Data", 40_960), ("Web Data", 147_456), ("Top Sites", 20_480),
                       ("Visited Links", 131_072), ("Shortcuts", 28_672), ("Network/Cookies", 81_920),
                       ("Network/Network Persistent State", 4_411), ("Network/TransportSecurity", 2_106),
                       ("Sessions/Session_13358419215551092", 23_180), ("Sessions/Tabs_13358419216087262", 1_930),
                       ("Local Storage/leveldb/000003.log", 41_233), ("Local Storage/leveldb/CURRENT", 16),
                       ("Local Storage/leveldb/LOG", 305), ("Local Storage/leveldb/MANIFEST-000001", 41),
                       ("Service Worker/Database/000003.log", 6_380), ("Service Worker/Database/CURRENT", 16),
                       ("Service Worker/Database/LOG", 291), ("Service Worker/Database/MANIFEST-000001", 41),
                       ("Service Worker/ScriptCache/index", 24), ("Service Worker/ScriptCache/2cc80dabc69f58b6_0", 14_112),
                       ("Service Worker/CacheStorage/9f1c5a0e/index.txt", 210),
                       ("Service Worker/CacheStorage/9f1c5a0e/0b7a7c3f-54a6-4a11-a3a4-3f5e0e2c1d4b/index", 24),
                       ("Service Worker/CacheStorage/9f1c5a0e/0b7a7c3f-54a6-4a11-a3a4-3f5e0e2c1d4b/4a8d2f1e09b7c311_0", 35_204)):
        h.file(f"{d}/{name}", size, KEEP)
    # SQLite's journal between transactions and leveldb's LOCK files are
    # empty: the running browser's.
    h.file(f"{d}/History-journal", 0, KEEP)
    h.file(f"{d}/Local Storage/leveldb/LOCK", 0, KEEP)
    h.file(f"{d}/Service Worker/Database/LOCK", 0, KEEP)
    # The GPU's shader caches Chromium keeps in the profile (the folder with
    # Preferences) and in the folder with Local State, outside ~/.cache.
    for name, size in (("index", 262_512), ("data_0", 8_192), ("data_1", 270_336), ("data_2", 8_192),
                       ("data_3", 8_192)):
        h.file(f"{d}/GPUCache/{name}", size, CACHE)
    ext = f"{d}/Extensions/cjpalhdlnbpafiamejdnhcphjbkeiagm/1.57.0_0"
    h.file(f"{ext}/manifest.json", json_padded('{"name": "uBlock Origin", "version": "1.57.0"}', 3_870), KEEP)
    h.file(f"{ext}/js/background.js", 120_331, KEEP)
    h.file(f"{ext}/img/icon_128.png", 6_201, KEEP)
    h.file(f"{ext}/_metadata/verified_contents.json", 11_872, KEEP)
    for name in ("index", "data_0", "data_1"):
        h.file(f"{base}/GrShaderCache/{name}", 8_192 if name != "index" else 262_512, CACHE)

    c = ".cache/chromium/Default"
    h.file(f"{c}/Cache/Cache_Data/index", 24_576, CACHE)
    for i, size in enumerate((45_056, 270_336, 1_056_768 // 4, 4_202_496 // 8)):
        h.file(f"{c}/Cache/Cache_Data/data_{i}", size, CACHE)
    for i in range(h.count(30)):
        h.file(f"{c}/Cache/Cache_Data/f_{i + 1:06x}", h.size(17_000, 90_000), CACHE)
    h.file(f"{c}/Code Cache/js/index", 24, CACHE)
    h.file(f"{c}/Code Cache/js/index-dir/the-real-index", 1_008, CACHE)
    for _ in range(h.count(20)):
        h.file(f"{c}/Code Cache/js/{h.hexname(16)}_0", h.size(1_500, 60_000), CACHE)
    h.file(f"{c}/Code Cache/wasm/index", 24, CACHE)
    h.file(f"{c}/Code Cache/wasm/index-dir/the-real-index", 72, CACHE)


def other_caches(h):
    for _ in range(h.count(40)):
        h.file(f".cache/thumbnails/normal/{h.hexname(32)}.png", h.size(5_000, 16_000), CACHE)
    for _ in range(h.count(15)):
        h.file(f".cache/thumbnails/large/{h.hexname(32)}.png", h.size(25_000, 60_000), CACHE)
    for _ in range(3):
        h.file(f".cache/thumbnails/fail/gnome-thumbnail-factory/{h.hexname(32)}.png", h.size(300, 900), CACHE)

    # pip's HTTP cache: the key's hash split into five folder levels, a
    # metadata file and its body.
    for _ in range(h.count(12)):
        key = h.hexname(56)
        folder = "/".join(key[:5])
        h.file(f".cache/pip/http-v2/{folder}/{key}", h.size(900, 2_000), CACHE)
        h.file(f".cache/pip/http-v2/{folder}/{key}.body", h.size(40_000, 400_000), CACHE)
    h.file(f".cache/pip/selfcheck/{h.hexname(56)}.json", 99, CACHE)

    for _ in range(h.count(8)):
        h.file(f".cache/fontconfig/{h.hexname(32)}-le64.cache-9", h.size(200, 40_000), CACHE)
    h.file(".cache/fontconfig/CACHEDIR.TAG", "Signature: 8a477f597d28d172789f06886806bc55\n"
           "# This file is a cache directory tag created by fontconfig.\n", CACHE)

    h.file(".cache/mesa_shader_cache_db/index", 65_536, CACHE)
    h.file(".cache/mesa_shader_cache_db/part0/mesa_cache.db", 190_112, CACHE)
    h.file(".cache/mesa_shader_cache_db/part0/mesa_cache.idx", 2_080, CACHE)
    h.file(".cache/gstreamer-1.0/registry.x86_64.bin", 121_004, CACHE)
    h.file(".cache/tracker3/files/meta.db", 212_992, CACHE)
    h.file(".cache/tracker3/files/meta.db-wal", 41_232, CACHE)
    h.file(".cache/tracker3/files/.meta.isrunning", 0, CACHE)
    h.file(".cache/update-manager-core/meta-release-lts", 7_004, CACHE)
    h.file(".cache/vscode-cpptools/ipch/0f3a9e1c/main.ipch", 2_621_440 // 16, CACHE)
    h.file(".cache/motd.legal-displayed", 0, CACHE)
    # Names the other filters ask for too: still the cache's.
    h.file(f".cache/pip/http-v2/.tmp-{h.hexname(8)}.tmp", 1_024, CACHE)
    h.file(".cache/gnome-software/odrs/ratings.json~", 20_480, CACHE)
    # TypeScript's type acquisition keeps a node_modules tree in the cache:
    # a package manager's tree, never selected, cache folder or not.
    h.file(".cache/typescript/5.4/package.json", '{"private": true, "dependencies": {"types-registry": "^0.1.684"}}\n', CACHE)
    h.file(".cache/typescript/5.4/package-lock.json", 2_930, CACHE)
    h.file(".cache/typescript/5.4/node_modules/types-registry/index.json", 303_114, KEEP)
    h.file(".cache/typescript/5.4/node_modules/types-registry/package.json", 701, KEEP)
    h.file(".cache/typescript/5.4/node_modules/@types/node/index.d.ts", 8_843, KEEP)
    h.file(".cache/typescript/5.4/node_modules/@types/node/package.json", 5_210, KEEP)
    # A folder setting a Windows program brought along: the cache rule leaves
    # desktop.ini wherever it lies.
    h.file(".cache/wine/desktop.ini", "[.ShellClassInfo]\r\nIconResource=C:\\Windows\\System32\\shell32.dll,4\r\n", KEEP)
    h.file(".cache/wine/wine-gecko-2.47.4-x86_64.msi", 1_048_576 // 8, CACHE)


def trash(h, uid, other_uid):
    t = ".local/share/Trash"
    trashed = [("Quarterly report (draft).odt", h.size(150_000, 200_000)),
               ("Screenshot from 2024-03-02 10-14-55.png", h.size(250_000, 350_000)),
               ("IMG_0001 (copy).jpg", h.size(600_000, 900_000))]
    trashed += [(f"scan-{i + 1:03d}.pdf", h.size(80_000, 200_000)) for i in range(h.count(3) - 1)]
    for name, size in trashed:
        h.file(f"{t}/files/{name}", size, TRASH)
    h.file(f"{t}/files/old-project/main.c", text_of_length("#include <stdio.h>", 4_112), TRASH)
    h.file(f"{t}/files/old-project/Makefile", "main: main.c\n\tcc -o main main.c\n", TRASH)
    h.file(f"{t}/files/old-project/README", text_of_length("old project", 1_200), TRASH)
    h.file(f"{t}/files/old-project/data/sample.csv", text_of_length("x,y", 60_000), TRASH)
    for name, _ in trashed + [("old-project", 0)]:
        where = "Documents" if name != "old-project" else "projects"
        h.file(f"{t}/info/{name}.trashinfo",
               f"[Trash Info]\nPath={HOME_TEXT}/{where}/{name.replace(' ', '%20')}\n"
               "DeletionDate=2024-05-02T10:14:55\n", TRASH)
    h.file(f"{t}/directorysizes", "74512 1714637695000 old-project\n", TRASH)
    h.dir(f"{t}/expunged")

    # Trash folders at the drive's root: the user's own, and another user's.
    for top, own in ((f".Trash-{uid}", True), (f".Trash/{uid}", True), (f".Trash-{other_uid}", False)):
        name = "backup-2023.tar.gz" if own else "salaries-2024.ods"
        h.file(f"{top}/files/{name}", h.size(100_000, 200_000), TRASH if own else KEEP)
        h.file(f"{top}/info/{name}.trashinfo",
               f"[Trash Info]\nPath={name}\nDeletionDate=2024-04-18T16:40:02\n", TRASH if own else KEEP)
    # The shared .Trash is sticky, as the freedesktop.org rules want it.
    h.mode(".Trash", 0o1777)


def desktop_databases(h):
    # The MIME database that update-mime-database writes, with a package of
    # the user's own types: its generated files include empty ones.
    m = ".local/share/mime"
    for name, size in (("mime.cache", 14_664), ("aliases", 73), ("subclasses", 230), ("globs", 312),
                       ("globs2", 402), ("magic", 98), ("types", 286), ("generic-icons", 104),
                       ("version", 4), ("treemagic", 22)):
        h.file(f"{m}/{name}", size, KEEP)
    h.file(f"{m}/icons", 0, KEEP)
    h.file(f"{m}/XMLnamespaces", 0, KEEP)
    h.file(f"{m}/packages/user-extension-kicad.xml", 812, KEEP)
    h.file(f"{m}/application/x-kicad-project.xml", 1_102, KEEP)
    h.file(f"{m}/application/x-kicad-schematic.xml", 1_124, KEEP)
    a = ".local/share/applications"
    h.file(f"{a}/mimeinfo.cache", "[MIME Cache]\napplication/x-kicad-project=kicad.desktop;\n", KEEP)
    h.file(f"{a}/mimeapps.list", "[Default Applications]\ntext/plain=org.gnome.TextEditor.desktop\n", KEEP)
    h.file(f"{a}/kicad.desktop", text_of_length("[Desktop Entry]", 602), KEEP)
    i = ".local/share/icons/hicolor"
    h.file(f"{i}/icon-theme.cache", 11_496, KEEP)
    h.file(f"{i}/48x48/apps/kicad.png", 3_211, KEEP)
    h.file(f"{i}/scalable/apps/kicad.svg", 9_870, KEEP)

    s = ".local/share"
    h.file(f"{s}/recently-used.xbel", text_of_length('<?xml version="1.0" encoding="UTF-8"?>', 14_220), KEEP)
    h.file(f"{s}/gvfs-metadata/home", 32_768, KEEP)
    h.file(f"{s}/gvfs-metadata/home-3f6b11a2.log", 32_768, KEEP)
    h.file(f"{s}/keyrings/login.keyring", 1_544, KEEP)
    h.file(f"{s}/keyrings/user.keystore", 105, KEEP)
    h.file(f"{s}/fonts/Inter-Regular.ttf", 310_808, KEEP)
    h.file(f"{s}/nautilus/tags/meta.db", 8_192, KEEP)

    cfg = ".config"
    h.file(f"{cfg}/user-dirs.dirs", user_dirs((("DESKTOP", "Desktop"), ("DOWNLOAD", "Downloads"),
                                               ("TEMPLATES", "Templates"), ("PUBLICSHARE", "Public"),
                                               ("DOCUMENTS", "Documents"), ("MUSIC", "Music"),
                                               ("PICTURES", "Pictures"), ("VIDEOS", "Videos"))), KEEP)
    h.file(f"{cfg}/user-dirs.locale", "en_US\n", KEEP)
    h.file(f"{cfg}/gtk-3.0/bookmarks", "file:///home/dev/projects\nfile:///home/dev/Recycled%20Materials%20Project\n", KEEP)
    h.file(f"{cfg}/gtk-3.0/settings.ini", "[Settings]\ngtk-application-prefer-dark-theme=1\n", KEEP)
    h.file(f"{cfg}/dconf/user", 12_730, KEEP)
    h.file(f"{cfg}/pulse/cookie", 256, KEEP)
    h.file(f"{cfg}/monitors.xml", text_of_length("<monitors version=\"2\">", 1_610), KEEP)
    h.file(f"{cfg}/htop/htoprc", text_of_length("# Beware! This file is rewritten by htop.", 1_488), KEEP)
    h.file(f"{cfg}/Code/User/settings.json", '{\n  "editor.rulers": [100]\n}\n', KEEP)
    h.file(f"{cfg}/libreoffice/4/user/registrymodifications.xcu", 61_202, KEEP)
    h.file(f"{cfg}/libreoffice/4/.lock", "Dev Eloper,dev,devbox,10.05.2024 09:12,file:///home/dev/.config/libreoffice/4;\n", KEEP)
    h.dir(f"{cfg}/autostart")


def projects(h):
    # A git checkout made with git. The repository's own files are git's,
    # with an empty FETCH_HEAD and an LFS download's temporary file.
    r = "projects/kelvin-tools"
    h.repo(r, "2024-05-02T10:14:55+02:00", "Read the limits from the configuration")
    g = f"{r}/.git"
    h.file(f"{g}/description", "Unnamed repository; edit this file 'description' to name the repository.\n", KEEP)
    h.file(f"{g}/FETCH_HEAD", 0, KEEP)
    for hook in ("pre-commit.sample", "pre-push.sample", "commit-msg.sample", "post-update.sample"):
        h.file(f"{g}/hooks/{hook}", text_of_length("#!/bin/sh", h.size(180, 4_800)), KEEP)
    h.file(f"{g}/info/exclude", text_of_length("# git ls-files --others --exclude-from=.git/info/exclude", 240), KEEP)
    h.file(f"{g}/rr-cache/{h.hexname(40)}/preimage", 1_211, KEEP)
    h.file(f"{g}/lfs/tmp/objects-2291.tmp", 65_536, KEEP)

    # The tracked files, the empty package markers and the fixtures named
    # like junk among them: the project's.
    for name, content in (("README.md", text_of_length("# kelvin-tools", 3_210)),
                          ("LICENSE", text_of_length("MIT License", 1_071)),
                          ("pyproject.toml", text_of_length("[project]\nname = \"kelvin-tools\"", 912)),
                          (".gitignore", "__pycache__/\n.pytest_cache/\n*.tmp\n"),
                          ("src/kelvin/__init__.py", 0),
                          ("src/kelvin/core.py", text_of_length("def convert(value):", 6_870)),
                          ("src/kelvin/cli.py", text_of_length("import argparse", 2_114)),
                          ("tests/__init__.py", 0),
                          ("tests/test_core.py", text_of_length("from kelvin.core import convert", 3_320)),
                          ("tests/fixtures/sample.json", '{"kelvin": [0, 273.15, 373.15]}\n'),
                          ("tests/fixtures/interrupted-write.tmp", text_of_length("273.15,", 310)),
                          ("docs/logo@2x.png", 8_114)):
        h.file(f"{r}/{name}", content, KEEP, tracked=True)
    # Ignored by .gitignore: Python's and pytest's caches, named so but no
    # cache folder of the user's, and pytest's cache tag.
    h.file(f"{r}/src/kelvin/__pycache__/core.cpython-311.pyc", 7_341, KEEP)
    h.file(f"{r}/src/kelvin/__pycache__/__init__.cpython-311.pyc", 151, KEEP)
    h.file(f"{r}/.pytest_cache/README.md", text_of_length("# pytest cache directory #", 302), KEEP)
    h.file(f"{r}/.pytest_cache/.gitignore", "# Created by pytest automatically.\n*\n", KEEP)
    h.file(f"{r}/.pytest_cache/CACHEDIR.TAG", "Signature: 8a477f597d28d172789f06886806bc55\n", KEEP)
    h.file(f"{r}/.pytest_cache/v/cache/nodeids", text_of_length('"tests/test_core.py::test_convert",', 1_420), KEEP)
    h.file(f"{r}/.pytest_cache/v/cache/lastfailed", "{}", KEEP)
    h.file(f"{r}/.pytest_cache/v/cache/stepwise", "[]", KEEP)
    # Junk: a build's leftover temporary file (ignored by git, not tracked).
    h.file(f"{r}/build.tmp", text_of_length("running build_py", 12_004), JUNK_TMP)

    # Scratch code outside any work tree, named like the keyword.
    h.file("projects/scratch/cache.py", text_of_length("from functools import lru_cache", 1_402), KEEP)
    # Junk: an empty log a test run left in an output folder.
    h.file("projects/out/run.log", 0, JUNK_EMPTY)
    h.file("projects/out/report.html", text_of_length("<!doctype html>", 8_210), KEEP)

    # A web project with its own .cache folder (Gatsby's) and node_modules.
    w = "projects/webapp"
    h.file(f"{w}/package.json", text_of_length('{"name": "webapp", "private": true}', 1_322), KEEP)
    h.file(f"{w}/package-lock.json", 412_009, KEEP)
    h.file(f"{w}/gatsby-config.js", text_of_length("module.exports = {", 830), KEEP)
    h.file(f"{w}/src/pages/index.js", text_of_length("import * as React from \"react\"", 2_930), KEEP)
    h.file(f"{w}/src/components/layout.js", text_of_length("import * as React from \"react\"", 1_812), KEEP)
    h.file(f"{w}/src/images/logo.svg", 4_180, KEEP)
    h.file(f"{w}/.cache/redux/redux.rest.state", 48_120, KEEP)
    h.file(f"{w}/.cache/json/_404.json", 920, KEEP)
    h.file(f"{w}/.cache/webpack/client-production/0.pack", 2_097_152 // 8, KEEP)
    h.file(f"{w}/.cache/webpack/client-production/index.pack", 60_233, KEEP)
    h.file(f"{w}/.cache/data/datastore/data.mdb", 131_072, KEEP)
    h.file(f"{w}/node_modules/.package-lock.json", 402_118, KEEP)
    h.file(f"{w}/node_modules/react/package.json", 999, KEEP)
    h.file(f"{w}/node_modules/react/index.js", 190, KEEP)
    h.file(f"{w}/node_modules/react/cjs/react.development.js", 87_571, KEEP)
    h.file(f"{w}/node_modules/flat-cache/src/cache.js", 5_402, KEEP)
    h.file(f"{w}/node_modules/.cache/babel-loader/{h.hexname(64)}.json", 3_012, KEEP)
    h.file(f"{w}/node_modules/tmp/lib/tmp.js", 18_433, KEEP)
    h.file(f"{w}/node_modules/node-libs-browser/mock/empty.js", 0, KEEP)
    h.link(f"{w}/node_modules/.bin/gatsby", "../gatsby-cli/cli.js", KEEP)
    # ESLint's cache file and VS Code's folder cache: named so, but no
    # cache folder of the user's.
    h.file(f"{w}/.eslintcache", 12_790, KEEP)
    h.file(f"{w}/.vscode/folderCache.json", '{"folders": ["src"]}\n', KEEP)

    # A CMake build tree: CMake's own cache files are named so (the build's
    # settings); an editor backup beside the source.
    b = "projects/cmake-demo"
    h.file(f"{b}/CMakeLists.txt", "cmake_minimum_required(VERSION 3.25)\nproject(demo CXX)\nadd_executable(demo src/main.cpp)\n", KEEP)
    h.file(f"{b}/src/main.cpp", text_of_length("#include <iostream>", 1_322), KEEP)
    h.file(f"{b}/build/Makefile", text_of_length("# CMAKE generated file: DO NOT EDIT!", 7_880), KEEP)
    h.file(f"{b}/build/cmake_install.cmake", text_of_length("# Install script for directory:", 1_610), KEEP)
    h.file(f"{b}/build/compile_commands.json", text_of_length("[", 412), KEEP)
    h.file(f"{b}/build/demo", 71_208, KEEP)
    h.file(f"{b}/build/CMakeFiles/demo.dir/src/main.cpp.o", 9_032, KEEP)
    h.file(f"{b}/build/CMakeFiles/CMakeConfigureLog.yaml", 41_212, KEEP)
    h.file(f"{b}/build/CMakeCache.txt", text_of_length("# This is the CMakeCache file.", 14_380), KEEP)
    h.file(f"{b}/build/CMakeFiles/cmake.check_cache", "# This file is generated by cmake for dependency checking of the CMakeCache.txt file\n", KEEP)
    h.file(f"{b}/src/main.cpp~", text_of_length("#include <iostream>", 1_290), JUNK_TILDE)


def venv(h):
    # A virtual environment: everything in site-packages is pip's, even the
    # modules named *cache* and the empty REQUESTED markers.
    v = "venv"
    h.file(f"{v}/pyvenv.cfg", "home = /usr/bin\ninclude-system-site-packages = false\nversion = 3.11.2\n", KEEP)
    h.link(f"{v}/bin/python", "python3", KEEP)
    h.link(f"{v}/bin/python3", "/usr/bin/python3", KEEP)
    h.link(f"{v}/bin/python3.11", "python3", KEEP)
    h.link(f"{v}/lib64", "lib", KEEP)
    for name, size in (("pip", 232), ("pip3", 232), ("activate", 2_014), ("activate.fish", 2_110),
                       ("Activate.ps1", 9_033), ("normalizer", 250)):
        h.file(f"{v}/bin/{name}", size, KEEP)
    h.dir(f"{v}/include")
    sp = f"{v}/lib/python3.11/site-packages"
    for name, size in (("distutils-precedence.pth", 151), ("_distutils_hack/__init__.py", 6_128),
                       ("pip/__init__.py", 357), ("pip/_internal/cache.py", 10_369),
                       ("pip/_internal/network/cache.py", 2_065), ("pip/_vendor/cachecontrol/cache.py", 1_953),
                       ("pip/_vendor/cachecontrol/caches/file_cache.py", 5_406),
                       ("requests/__init__.py", 5_165), ("requests/sessions.py", 30_495),
                       ("requests/__pycache__/__init__.cpython-311.pyc", 5_910),
                       ("cachetools/__init__.py", 25_288), ("cachetools/func.py", 3_719),
                       ("cachetools/__pycache__/func.cpython-311.pyc", 6_102),
                       ("requests-2.31.0.dist-info/METADATA", 4_611), ("requests-2.31.0.dist-info/RECORD", 3_802),
                       ("requests-2.31.0.dist-info/WHEEL", 92), ("requests-2.31.0.dist-info/INSTALLER", 4),
                       ("cachetools-5.3.3.dist-info/METADATA", 5_301), ("cachetools-5.3.3.dist-info/RECORD", 828),
                       ("cachetools-5.3.3.dist-info/INSTALLER", 4), ("pip-24.0.dist-info/RECORD", 71_312)):
        h.file(f"{sp}/{name}", size, KEEP)
    h.file(f"{sp}/requests-2.31.0.dist-info/REQUESTED", 0, KEEP)
    h.file(f"{sp}/cachetools-5.3.3.dist-info/REQUESTED", 0, KEEP)
    h.file(f"{sp}/pip/py.typed", 0, KEEP)


def npm(h, folders):
    h.file(".npm/_logs/2024-05-10T09_12_33_456Z-debug-0.log", text_of_length("0 verbose cli /usr/bin/node", 4_880), KEEP)
    h.file(".npm/_update-notifier-last-checked", 0, KEEP)
    if folders <= 0:
        return
    index = ".npm/_cacache/index-v5"
    top = min(256, folders)
    left = folders - top
    for x in range(top):
        h.dir(f"{index}/{x:02x}")
    for x in range(top):
        for y in range(256):
            if left == 0:
                return
            left -= 1
            path = f"{index}/{x:02x}/{y:02x}"
            if y == 0:
                # One index bucket per xx folder: a line of JSON after its hash.
                h.file(f"{path}/{h.hexname(60)}",
                       text_of_length('{"key":"make-fetch-happen:request-cache:https://registry.npmjs.org/react"}', 412), KEEP)
            else:
                h.dir(path)


def build_template(seed, scale, uid, other_uid, npm_folders):
    h = Home(seed, scale)
    dotfiles(h)
    user_files(h)
    firefox(h)
    chromium(h)
    other_caches(h)
    trash(h, uid, other_uid)
    desktop_databases(h)
    projects(h)
    venv(h)
    npm(h, npm_folders)
    return h


# --- Writing ------------------------------------------------------------------


def payload(seed, path, size):
    """Seeded bytes for a file of the template given only as a length."""
    rng = random.Random(hashlib.sha256(f"{seed}\0{path}".encode()).digest())
    return rng.randbytes(size)


def git_env(repo):
    """git run the same everywhere: no system or user configuration, fixed
    names and dates, so the same files make the same objects."""
    env = {k: v for k, v in os.environ.items() if not k.startswith("GIT_")}
    name, email = repo.author
    env.update(GIT_CONFIG_NOSYSTEM="1", GIT_CONFIG_GLOBAL=os.devnull, LC_ALL="C", TZ="UTC",
               GIT_AUTHOR_NAME=name, GIT_AUTHOR_EMAIL=email, GIT_AUTHOR_DATE=repo.date,
               GIT_COMMITTER_NAME=name, GIT_COMMITTER_EMAIL=email, GIT_COMMITTER_DATE=repo.date)
    return env


def git(work_tree, repo, *args, stdin=None):
    command = ["git", "-c", "gc.auto=0", "-c", "maintenance.auto=false", "-c", "core.fsmonitor=false",
               "-c", "advice.addEmbeddedRepo=false", "--literal-pathspecs", "-C", work_tree, *args]
    done = subprocess.run(command, input=stdin, env=git_env(repo), stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE)
    if done.returncode != 0:
        sys.exit(f"{command[0]} {' '.join(args)} in {work_tree} failed:\n"
                 + done.stderr.decode(errors="replace"))


def commit_repo(home, repo, tracked, submodules):
    """git init, add the tracked files (and the submodules' work trees, each
    committed before), commit; a submodule's git folder is then moved into
    the superproject's, as `git submodule absorbgitdirs` does."""
    work_tree = os.path.join(home, repo.path)
    git(work_tree, repo, "init", "-q", "-b", "main", "--template=")
    paths = tracked + [s.path[len(repo.path) + 1:] for s in submodules]
    git(work_tree, repo, "add", "-f", "--pathspec-from-file=-", "--pathspec-file-nul",
        stdin=b"".join(os.fsencode(p) + b"\0" for p in paths))
    git(work_tree, repo, "commit", "-q", "--no-verify", "-m", repo.message)
    if submodules:
        git(work_tree, repo, "submodule", "-q", "init")
        git(work_tree, repo, "submodule", "-q", "absorbgitdirs")


def make_repos(h, home):
    """Makes the template's work trees, innermost first. Returns the git
    folders and files git wrote (their contents are git's: class keep)."""
    def holder(path):
        """The innermost work tree holding `path`, or None."""
        best = None
        for root in h.repos:
            if path.startswith(root + "/") and (best is None or len(root) > len(best)):
                best = root
        return best

    for path, (_, _, _, tracked) in h.entries.items():
        if tracked and holder(path) is None:
            raise ValueError(f"{path} is tracked but lies in no work tree")
    for root in sorted(h.repos, key=lambda r: -r.count("/")):
        repo = h.repos[root]
        tracked = [p[len(root) + 1:] for p, (_, _, _, t) in h.entries.items() if t and holder(p) == root]
        submodules = [r for r in h.repos.values() if r.submodule_of == root]
        commit_repo(home, repo, tracked, submodules)
    return [r for r in h.repos if h.repos[r].submodule_of is None]


def make_special(host, kind):
    os.makedirs(os.path.dirname(host), exist_ok=True)
    if kind == "fifo":
        os.mkfifo(host)
        return
    # A socket's path may be too long for bind(): bind its name in its folder.
    here = os.getcwd()
    os.chdir(os.path.dirname(host))
    try:
        with socket.socket(socket.AF_UNIX) as listener:
            listener.bind(os.path.basename(host))
    finally:
        os.chdir(here)


def row_of(home, path, label, kind):
    host = os.path.join(home, path)
    length = len(os.readlink(host).encode()) if kind == "link" else os.lstat(host).st_size
    return (path.encode(), length, label[0], label[1], kind)


def write_home(h, home):
    """Writes the template into `home`; returns the manifest's rows (path,
    length, class, filter, kind), sorted by path."""
    for path in h.empty_dirs:
        os.makedirs(os.path.join(home, path), exist_ok=True)
    in_git_folder = lambda path: any(path.startswith(r + "/.git/") for r in h.repos)
    later = []
    rows = []
    for path, (kind, content, label, _) in h.entries.items():
        if in_git_folder(path):
            later.append(path)  # written into the git folder once git made it
            continue
        write_entry(h, home, path, kind, content)
        rows.append(row_of(home, path, label, kind))

    git_folders = make_repos(h, home)
    for path in later:
        kind, content, label, _ = h.entries[path]
        write_entry(h, home, path, kind, content)
        rows.append(row_of(home, path, label, kind))
    # Everything git wrote: the git folders, and the .git files it leaves in
    # submodules' work trees.
    known = {r[0] for r in rows}
    for root in list(git_folders) + [r for r in h.repos if h.repos[r].submodule_of]:
        top = os.path.join(home, root, ".git")
        found = [top] if not os.path.isdir(top) else [
            os.path.join(folder, name) for folder, _, names in os.walk(top) for name in names]
        for host in found:
            path = os.path.relpath(host, home)
            if path.encode() not in known:
                rows.append(row_of(home, path, KEEP, "link" if os.path.islink(host) else "file"))

    for path, kind in h.specials:
        make_special(os.path.join(home, path), kind)
    for path, seconds in h.times.items():
        os.utime(os.path.join(home, path), (seconds, seconds), follow_symlinks=False)
    for path in sorted(h.modes, key=lambda p: -p.count("/")):
        os.chmod(os.path.join(home, path), h.modes[path])
    return sorted(rows)


def write_entry(h, home, path, kind, content):
    host = os.path.join(home, path)
    os.makedirs(os.path.dirname(host), exist_ok=True)
    if kind == "link":
        os.symlink(content, host)
        return
    data = payload(h.seed, path, content) if isinstance(content, int) else content
    with open(host, "xb") as out:
        out.write(data)


def write_manifest(out_dir, rows):
    with open(os.path.join(out_dir, "manifest.tsv"), "wb") as out:
        out.write(b"path\tbytes\tclass\tfilter\tkind\n")
        for path, length, cls, filt, kind in rows:
            out.write(b"%s\t%d\t%s\t%s\t%s\n" % (path, length, cls.encode(), filt.encode(), kind.encode()))


def summary(home, rows):
    totals = {}
    for _, length, cls, _, _ in rows:
        files, size = totals.get(cls, (0, 0))
        totals[cls] = (files + 1, size + length)
    return (f"{home}: {len(rows)} files, {sum(r[1] for r in rows)} bytes; " +
            ", ".join(f"{cls} {totals.get(cls, (0, 0))[0]} files {totals.get(cls, (0, 0))[1]} bytes"
                      for cls in CLASSES))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("out", help="folder for home/ and manifest.tsv")
    parser.add_argument("--uid", type=int, default=os.getuid(),
                        help="the user whose top-level trash the home holds (default: the running user)")
    parser.add_argument("--scale", type=int, default=1, help="files of every family times N (default 1)")
    parser.add_argument("--npm-cache", type=int, default=0, metavar="N",
                        help="folders of npm's content index ~/.npm/_cacache/index-v5 (default 0)")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    if args.scale < 1 or args.npm_cache < 0 or args.npm_cache > 65_792:
        sys.exit("make_home.py: --scale must be 1 or more, --npm-cache 0 to 65792")
    home = os.path.join(args.out, "home")
    if os.path.exists(home):
        sys.exit(f"make_home.py: {home} exists already")
    other_uid = 1000 if args.uid != 1000 else 1001

    h = build_template(args.seed, args.scale, args.uid, other_uid, args.npm_cache)
    os.makedirs(home)
    rows = write_home(h, home)
    write_manifest(args.out, rows)
    print(summary(home, rows))


if __name__ == "__main__":
    main()
