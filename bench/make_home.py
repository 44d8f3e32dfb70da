#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Generates a Linux developer's home directory, with a manifest of its files.

make_home.py OUT [--uid UID] [--scale N] [--npm-cache N] [--seed S]

Makes OUT/home (OUT must not hold a home yet) and writes beside it
OUT/manifest.tsv: one line per file entry (regular file or symbolic link;
directories are not listed), sorted by path, tab-separated:

    path     the path below the home, "/" between the names (UTF-8 bytes)
    bytes    the entry's length (a link: the length of its target text)
    class    cache | trash | junk | keep
    kind     file | link

The class of every file is written by hand in the template below, from what
the file is to its user, not worked out by a program:

    cache  a file of the user's cache folder ~/.cache
    trash  a file of the user's trash: ~/.local/share/Trash (files, info and
           the rest), ~/.Trash-<uid>, ~/.Trash/<uid>
    junk   a file outside the cache and the trash that the initial filters ask
           for: a name holding ".tmp", "~", "@", "cache", "recycled" or
           "empty", or an empty file (editor backups, office lock files,
           leftover temporary files, empty markers)
    keep   everything else: documents, the thesis, photos, browser profiles
           and their databases, configuration, code, the trees that version
           control and package managers own, the desktop's MIME database,
           desktop and icon caches, another user's trash, folders that are
           only named like the cache or the bin

The initial filters should select exactly the cache, trash and junk files
when a scan runs with HOME set to OUT/home and XDG_CACHE_HOME and
XDG_DATA_HOME unset. The home is the same for the same arguments (seeded),
except for the trash folders named after UID (default: the running user).

--scale N multiplies the number of files of every family (cache entries,
thumbnails, trashed and user files alike); the default 1 makes 586 files
and 27 MB, 10 makes 2,791 files and 135 MB. --npm-cache N adds npm's content index ~/.npm/_cacache/
index-v5/xx/yy with N folders in all (256 xx folders of 256 yy folders each
make 65,792), a few of them holding an index file (class keep: ~/.npm is not
the cache folder).
"""
import argparse
import hashlib
import os
import random
import sys

CACHE, TRASH, JUNK, KEEP = "cache", "trash", "junk", "keep"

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
        self.entries = {}  # path -> (kind, bytes or link target, class)
        self.empty_dirs = []

    def file(self, path, content, cls):
        """A regular file: `content` is its bytes, its text, or its length
        (filled with seeded bytes)."""
        if path in self.entries:
            raise ValueError(f"{path} twice in the template")
        if isinstance(content, str):
            content = content.encode()
        self.entries[path] = ("file", content, cls)

    def link(self, path, target, cls):
        if path in self.entries:
            raise ValueError(f"{path} twice in the template")
        self.entries[path] = ("link", target, cls)

    def dir(self, path):
        """A folder that stays empty."""
        self.empty_dirs.append(path)

    def count(self, n):
        """How many files a family of n files at scale 1 gets."""
        return n * self.scale

    def size(self, low, high):
        """A length from low to high, spread evenly on a log scale."""
        return int(round(low * (high / low) ** self.rng.random()))

    def hexname(self, digits, upper=False):
        text = "".join(self.rng.choice("0123456789abcdef") for _ in range(digits))
        return text.upper() if upper else text


def text_of_length(label, length):
    """Plain text of exactly `length` bytes, starting with `label`."""
    line = (label + "\n").encode()
    body = (line * (length // len(line) + 1))[:length]
    return body


def json_padded(text, length):
    """A JSON document padded with blanks to `length` bytes (at least its own)."""
    data = text.encode()
    return data + b" " * max(0, length - len(data))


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
    h.file(".gnupg/pubring.kbx", 2834, KEEP)
    h.file(".gnupg/trustdb.gpg", 1200, KEEP)
    h.file(f".gnupg/private-keys-v1.d/{h.hexname(40, upper=True)}.key", 1190, KEEP)
    h.file(".local/bin/backup.sh", text_of_length("#!/bin/sh\nrsync -a ~/Documents /mnt/backup/", 412), KEEP)
    h.file(".local/state/wireplumber/restore-stream", 1290, KEEP)
    # Junk: the temporary copies vim and bash leave when they are stopped
    # while writing; the empty marker sudo leaves after the first use.
    h.file(".viminfo.tmp", text_of_length("# This viminfo file was generated by Vim 9.0.", 8870), JUNK)
    h.file(".bash_history-04217.tmp", text_of_length("git status", 17003), JUNK)
    h.file(".sudo_as_admin_successful", 0, JUNK)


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
    # Junk: the owner file Word leaves beside an open document, and
    # LibreOffice's lock file of an open spreadsheet.
    h.file(f"{docs}/~$eting notes.docx", 162, JUNK)
    h.file(f"{docs}/.~lock.budget.ods#", "Dev Eloper,dev,devbox,10.05.2024 09:12,file:///home/dev/.config/libreoffice/4;\n", JUNK)

    pics = "Pictures"
    for i in range(h.count(4)):
        h.file(f"{pics}/Screenshots/Screenshot from 2024-05-{10 + i:02d} 09-12-33.png", h.size(120_000, 320_000), KEEP)
    for i in range(h.count(5)):
        h.file(f"{pics}/Holiday 2023/IMG_{2041 + i}.JPG", h.size(300_000, 700_000), KEEP)
    # Junk: the extended-attribute streams a Synology share leaves beside
    # copied files.
    h.file(f"{pics}/Holiday 2023/IMG_2041.JPG@SynoEAStream", 412, JUNK)
    h.file(f"{pics}/Holiday 2023/IMG_2042.JPG@SynoEAStream", 412, JUNK)

    h.file("Downloads/invoice-2024-03.pdf", 81_330, KEEP)
    h.file("Downloads/setup-devtools.sh", text_of_length("#!/bin/sh\nset -e", 5120), KEEP)
    h.file("Downloads/ubuntu-24.04-desktop-amd64.iso.sha256", "a1b2c3  ubuntu-24.04-desktop-amd64.iso\n", KEEP)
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
    # Junk: LibreOffice's lock file of the open thesis.
    h.file(f"{thesis}/.~lock.thesis.odt#", "Dev Eloper,dev,devbox,10.05.2024 14:02,file:///home/dev/.config/libreoffice/4;\n", JUNK)

    for i in range(h.count(3)):
        h.file(f"RecycledPhotos/IMG_{i + 1:04d}.jpg", h.size(500_000, 800_000), KEEP)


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
    # followed) and the empty .parentlock. The empty file is what the
    # "empty" filter asks for; Firefox makes it again at its next start.
    h.link(f"{p}/lock", "127.0.1.1:+4242", KEEP)
    h.file(f"{p}/.parentlock", 0, JUNK)
    # A site's Cache API storage: a folder named "cache" outside the cache
    # folder keeps its files, except the one whose own name holds "cache".
    site = f"{p}/storage/default/https+++www.example.org"
    h.file(f"{site}/.metadata-v2", 70, KEEP)
    h.file(f"{site}/idb/3870112724rsegmnoittet-es.sqlite", 49_152, KEEP)
    h.file(f"{site}/cache/caches.sqlite", 98_304, JUNK)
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
    # Chromium's first-run marker is an empty file: the "empty" filter asks
    # for it (the next start shows the first-run page again).
    h.file(f"{base}/First Run", 0, JUNK)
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
                       ("GPUCache/index", 262_512), ("GPUCache/data_0", 8_192), ("GPUCache/data_1", 270_336),
                       ("GPUCache/data_2", 8_192), ("GPUCache/data_3", 8_192),
                       ("Service Worker/Database/000003.log", 6_380), ("Service Worker/Database/CURRENT", 16),
                       ("Service Worker/Database/LOG", 291), ("Service Worker/Database/MANIFEST-000001", 41),
                       ("Service Worker/ScriptCache/index", 24), ("Service Worker/ScriptCache/2cc80dabc69f58b6_0", 14_112),
                       ("Service Worker/CacheStorage/9f1c5a0e/index.txt", 210),
                       ("Service Worker/CacheStorage/9f1c5a0e/0b7a7c3f-54a6-4a11-a3a4-3f5e0e2c1d4b/index", 24),
                       ("Service Worker/CacheStorage/9f1c5a0e/0b7a7c3f-54a6-4a11-a3a4-3f5e0e2c1d4b/4a8d2f1e09b7c311_0", 35_204)):
        h.file(f"{d}/{name}", size, KEEP)
    # SQLite's journal between transactions and leveldb's LOCK files are
    # empty: the "empty" filter asks for them.
    h.file(f"{d}/History-journal", 0, JUNK)
    h.file(f"{d}/Local Storage/leveldb/LOCK", 0, JUNK)
    h.file(f"{d}/Service Worker/Database/LOCK", 0, JUNK)
    ext = f"{d}/Extensions/cjpalhdlnbpafiamejdnhcphjbkeiagm/1.57.0_0"
    h.file(f"{ext}/manifest.json", json_padded('{"name": "uBlock Origin", "version": "1.57.0"}', 3_870), KEEP)
    h.file(f"{ext}/js/background.js", 120_331, KEEP)
    h.file(f"{ext}/img/icon_128.png", 6_201, KEEP)
    h.file(f"{ext}/_metadata/verified_contents.json", 11_872, KEEP)
    for name in ("index", "data_0", "data_1"):
        h.file(f"{base}/GrShaderCache/{name}", 8_192 if name != "index" else 262_512, KEEP)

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
    h.file(f"{cfg}/user-dirs.dirs", text_of_length('XDG_DESKTOP_DIR="$HOME/Desktop"', 633), KEEP)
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
    # A git checkout: the repository's own files are the tool's, including
    # its empty refs and an LFS download's temporary file.
    r = "projects/kelvin-tools"
    g = f"{r}/.git"
    h.file(f"{g}/HEAD", "ref: refs/heads/main\n", KEEP)
    h.file(f"{g}/config", text_of_length("[core]\n\trepositoryformatversion = 0", 262), KEEP)
    h.file(f"{g}/description", "Unnamed repository; edit this file 'description' to name the repository.\n", KEEP)
    h.file(f"{g}/index", 8_312, KEEP)
    h.file(f"{g}/packed-refs", text_of_length("# pack-refs with: peeled fully-peeled sorted", 301), KEEP)
    h.file(f"{g}/COMMIT_EDITMSG", "Read the limits from the configuration\n", KEEP)
    h.file(f"{g}/ORIG_HEAD", f"{h.hexname(40)}\n", KEEP)
    h.file(f"{g}/FETCH_HEAD", 0, KEEP)
    h.file(f"{g}/refs/heads/main", f"{h.hexname(40)}\n", KEEP)
    h.file(f"{g}/refs/remotes/origin/HEAD", "ref: refs/remotes/origin/main\n", KEEP)
    h.file(f"{g}/refs/remotes/origin/main", f"{h.hexname(40)}\n", KEEP)
    h.file(f"{g}/refs/stash", 0, KEEP)
    h.dir(f"{g}/refs/tags")
    h.file(f"{g}/logs/HEAD", text_of_length("0000000 1111111 Dev Eloper <dev@example.org> 1714637695 +0200\tcommit", 2_210), KEEP)
    h.file(f"{g}/logs/refs/heads/main", text_of_length("0000000 1111111 Dev Eloper", 1_030), KEEP)
    h.file(f"{g}/logs/refs/stash", 0, KEEP)
    for hook in ("pre-commit.sample", "pre-push.sample", "commit-msg.sample", "post-update.sample"):
        h.file(f"{g}/hooks/{hook}", text_of_length("#!/bin/sh", h.size(180, 4_800)), KEEP)
    h.file(f"{g}/info/exclude", text_of_length("# git ls-files --others --exclude-from=.git/info/exclude", 240), KEEP)
    pack = h.hexname(40)
    h.file(f"{g}/objects/pack/pack-{pack}.pack", 412_330, KEEP)
    h.file(f"{g}/objects/pack/pack-{pack}.idx", 19_812, KEEP)
    h.file(f"{g}/objects/pack/pack-{pack}.rev", 2_012, KEEP)
    h.file(f"{g}/objects/info/packs", f"P pack-{pack}.pack\n\n", KEEP)
    for _ in range(h.count(20)):
        obj = h.hexname(40)
        h.file(f"{g}/objects/{obj[:2]}/{obj[2:]}", h.size(120, 2_400), KEEP)
    h.file(f"{g}/rr-cache/{h.hexname(40)}/preimage", 1_211, KEEP)
    h.file(f"{g}/lfs/tmp/objects-2291.tmp", 65_536, KEEP)

    h.file(f"{r}/README.md", text_of_length("# kelvin-tools", 3_210), KEEP)
    h.file(f"{r}/LICENSE", text_of_length("MIT License", 1_071), KEEP)
    h.file(f"{r}/pyproject.toml", text_of_length("[project]\nname = \"kelvin-tools\"", 912), KEEP)
    h.file(f"{r}/.gitignore", "__pycache__/\n.pytest_cache/\n*.tmp\n", KEEP)
    h.file(f"{r}/src/kelvin/core.py", text_of_length("def convert(value):", 6_870), KEEP)
    h.file(f"{r}/src/kelvin/cli.py", text_of_length("import argparse", 2_114), KEEP)
    h.file(f"{r}/src/kelvin/__pycache__/core.cpython-311.pyc", 7_341, KEEP)
    h.file(f"{r}/src/kelvin/__pycache__/__init__.cpython-311.pyc", 151, KEEP)
    h.file(f"{r}/tests/test_core.py", text_of_length("from kelvin.core import convert", 3_320), KEEP)
    h.file(f"{r}/tests/fixtures/sample.json", '{"kelvin": [0, 273.15, 373.15]}\n', KEEP)
    h.file(f"{r}/.pytest_cache/README.md", text_of_length("# pytest cache directory #", 302), KEEP)
    h.file(f"{r}/.pytest_cache/.gitignore", "# Created by pytest automatically.\n*\n", KEEP)
    h.file(f"{r}/.pytest_cache/v/cache/nodeids", text_of_length('"tests/test_core.py::test_convert",', 1_420), KEEP)
    h.file(f"{r}/.pytest_cache/v/cache/lastfailed", "{}", KEEP)
    h.file(f"{r}/.pytest_cache/v/cache/stepwise", "[]", KEEP)
    # Junk outside the repository: empty package markers, pytest's cache
    # tag (its name holds "cache"), and a build's leftover temporary file.
    h.file(f"{r}/src/kelvin/__init__.py", 0, JUNK)
    h.file(f"{r}/tests/__init__.py", 0, JUNK)
    h.file(f"{r}/.pytest_cache/CACHEDIR.TAG", "Signature: 8a477f597d28d172789f06886806bc55\n", JUNK)
    h.file(f"{r}/build.tmp", text_of_length("running build_py", 12_004), JUNK)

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
    # Junk: ESLint's cache file, named so.
    h.file(f"{w}/.eslintcache", 12_790, JUNK)

    # A CMake build tree: CMake's own cache files are named so; an editor
    # backup beside the source.
    b = "projects/cmake-demo"
    h.file(f"{b}/CMakeLists.txt", "cmake_minimum_required(VERSION 3.25)\nproject(demo CXX)\nadd_executable(demo src/main.cpp)\n", KEEP)
    h.file(f"{b}/src/main.cpp", text_of_length("#include <iostream>", 1_322), KEEP)
    h.file(f"{b}/build/Makefile", text_of_length("# CMAKE generated file: DO NOT EDIT!", 7_880), KEEP)
    h.file(f"{b}/build/cmake_install.cmake", text_of_length("# Install script for directory:", 1_610), KEEP)
    h.file(f"{b}/build/compile_commands.json", text_of_length("[", 412), KEEP)
    h.file(f"{b}/build/demo", 71_208, KEEP)
    h.file(f"{b}/build/CMakeFiles/demo.dir/src/main.cpp.o", 9_032, KEEP)
    h.file(f"{b}/build/CMakeFiles/CMakeConfigureLog.yaml", 41_212, KEEP)
    h.file(f"{b}/build/CMakeCache.txt", text_of_length("# This is the CMakeCache file.", 14_380), JUNK)
    h.file(f"{b}/build/CMakeFiles/cmake.check_cache", "# This file is generated by cmake for dependency checking of the CMakeCache.txt file\n", JUNK)
    h.file(f"{b}/src/main.cpp~", text_of_length("#include <iostream>", 1_290), JUNK)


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
    h.file(".npm/_update-notifier-last-checked", 0, JUNK)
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


def write_home(h, home):
    for path in h.empty_dirs:
        os.makedirs(os.path.join(home, path), exist_ok=True)
    rows = []
    for path, (kind, content, cls) in h.entries.items():
        host = os.path.join(home, path)
        os.makedirs(os.path.dirname(host), exist_ok=True)
        if kind == "link":
            os.symlink(content, host)
            length = len(os.fsencode(content))
        else:
            data = payload(h.seed, path, content) if isinstance(content, int) else content
            with open(host, "xb") as out:
                out.write(data)
            length = len(data)
        rows.append((path.encode(), length, cls, kind))
    os.chmod(os.path.join(home, ".ssh/id_ed25519"), 0o600)
    os.chmod(os.path.join(home, ".ssh"), 0o700)
    os.chmod(os.path.join(home, ".gnupg"), 0o700)
    return sorted(rows)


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
    with open(os.path.join(args.out, "manifest.tsv"), "wb") as out:
        out.write(b"path\tbytes\tclass\tkind\n")
        for path, length, cls, kind in rows:
            out.write(b"%s\t%d\t%s\t%s\n" % (path, length, cls.encode(), kind.encode()))

    totals = {}
    for _, length, cls, _ in rows:
        files, size = totals.get(cls, (0, 0))
        totals[cls] = (files + 1, size + length)
    print(f"{home}: {len(rows)} files, {sum(r[1] for r in rows)} bytes; " +
          ", ".join(f"{cls} {totals.get(cls, (0, 0))[0]} files {totals.get(cls, (0, 0))[1]} bytes"
                    for cls in (CACHE, TRASH, JUNK, KEEP)))


if __name__ == "__main__":
    main()
