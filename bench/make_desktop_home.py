#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Generates a Linux desktop user's home directory, with a manifest of its files.

make_desktop_home.py OUT [--scale N] [--seed S]

The home of someone who uses the desktop a year: documents and pictures
(names holding each keyword of the filters, empty placeholders, .keep files,
a folder Recycled/), Flatpak and snap applications, Chromium, Google Chrome
and two Electron programs (VS Code, Discord) with their profiles under
~/.config, Firefox, keys, a systemd user service template, a git project
(with a submodule, node_modules and a virtual environment) and a trash made
the way `gio trash` makes it.

Makes OUT/home and OUT/manifest.tsv in make_home.py's format: path, bytes,
class (cache, trash, junk, keep), filter (the activated filter value of the
initial configuration that selects the file, "-" for keep) and kind, one line
per regular file or symbolic link, sorted by path. The class and the filter
of every file are written by hand in the template below, next to the file:

    cache  the user's cache folders: ~/.cache; Flatpak applications'
           ~/.var/app/<id>/cache/; snaps' ~/snap/<name>/<revision>/.cache/
           and ~/snap/<name>/common/.cache/; the folders Cache, Code Cache,
           GPUCache, ShaderCache, GrShaderCache and DawnCache directly in a
           Chromium-based program's profile under ~/.config (the folder
           holding its Preferences or Local State); filter "cache"
    trash  ~/.local/share/Trash: files/, info/ and directorysizes; filter
           "recycled"
    junk   in the user's own folders (not in a program's hidden folder in
           the home nor in ~/snap; not tracked by git): names holding ".tmp"
           ("*.tmp"), "~" ("~*.*") or "@" ("@*.*"), and empty files that are
           no placeholder ("empty": not named .something, not in the folders
           of ~/.config/user-dirs.dirs); the first of "@*.*", "empty", "~*.*",
           "*.tmp" that holds
    keep   the rest: documents, photos, names that merely hold a keyword,
           empty placeholders, the programs' folders (profiles, their locks
           and sites' data: Service Worker, Local Storage, IndexedDB), keys,
           files git tracks, node_modules, site-packages, ~/Recycled/

The initial filters should select exactly the cache, trash and junk files
when a scan runs with HOME set to OUT/home and XDG_CACHE_HOME, XDG_DATA_HOME
and XDG_CONFIG_HOME unset. The user's music folder is ~/Media/Music (as
user-dirs.dirs says), not ~/Music. The home also holds two sockets and a FIFO,
which no file list may name. The git work trees are real repositories made
with git, with fixed names and dates. The same arguments make the same home
(seeded), but for the time stamps git keeps in its index.

--scale N multiplies the number of files of every family; the default 1 makes
907 files and 76 MB, 10 makes 3,589 files and 312 MB.
"""
import argparse
import os
import sys
from urllib.parse import quote

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_home import (CACHE, JUNK_AT, JUNK_EMPTY, JUNK_TILDE, JUNK_TMP, KEEP, TRASH, Home,  # noqa: E402
                       json_padded, summary, text_of_length, user_dirs, write_home, write_manifest)

USER = "alex"
HOME_TEXT = f"/home/{USER}"
FIREFOX_PROFILE = "x8c2m1qa.default-release"
SNAP_FIREFOX_PROFILE = "p4n7t3wd.default"
# The day the trash was last used: 2024-05-02T10:14:55 local time.
TRASHED = "2024-05-02T10:14:55"
TRASHED_SECONDS = 1714644895


# --- Keys, settings, services ---------------------------------------------------


def dotfiles(h):
    h.file(".bashrc", text_of_length("# ~/.bashrc: executed by bash(1) for non-login shells.", 3771), KEEP)
    h.file(".profile", text_of_length("# ~/.profile: executed by the command interpreter for login shells.", 807), KEEP)
    h.file(".bash_logout", text_of_length("# ~/.bash_logout: executed by bash(1) when login shell exits.", 220), KEEP)
    h.file(".bash_history", text_of_length("flatpak update", 6_120), KEEP)
    h.file(".face", 18_330, KEEP)
    h.link(".face.icon", ".face", KEEP)
    # Empty, and the shell's: it stops sudo's first-use notice.
    h.file(".sudo_as_admin_successful", 0, KEEP)

    # Keys: an ssh key pair, known_hosts before the first connection
    # (empty), gpg's keyring with its lock and the backup gpg keeps of it,
    # the agent's sockets, the login keyring and an empty user.keystore.
    h.file(".ssh/id_ed25519", 411, KEEP)
    h.file(".ssh/id_ed25519.pub", text_of_length("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIB", 96), KEEP)
    h.file(".ssh/known_hosts", 0, KEEP)
    h.file(".ssh/authorized_keys", text_of_length("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIC", 96), KEEP)
    h.mode(".ssh/id_ed25519", 0o600)
    h.mode(".ssh", 0o700)
    h.file(".gnupg/pubring.kbx", 3_912, KEEP)
    h.file(".gnupg/pubring.kbx~", 2_834, KEEP)
    h.file(".gnupg/trustdb.gpg", 1_280, KEEP)
    h.file(".gnupg/random_seed", 600, KEEP)
    h.file(".gnupg/common.conf", "use-keyboxd\n", KEEP)
    h.file(f".gnupg/private-keys-v1.d/{h.hexname(40, upper=True)}.key", 1_190, KEEP)
    h.file(".gnupg/.#lk0x000055d1c3a2b4c0.alex-desktop.2211", "      2211\n", KEEP)
    h.socket(".gnupg/S.gpg-agent")
    h.socket(".gnupg/S.gpg-agent.ssh")
    h.mode(".gnupg", 0o700)
    k = ".local/share/keyrings"
    h.file(f"{k}/login.keyring", 2_107, KEEP)
    h.file(f"{k}/user.keystore", 0, KEEP)

    c = ".config"
    h.file(f"{c}/user-dirs.dirs", user_dirs((("DESKTOP", "Desktop"), ("DOWNLOAD", "Downloads"),
                                             ("TEMPLATES", "Templates"), ("PUBLICSHARE", "Public"),
                                             ("DOCUMENTS", "Documents"), ("MUSIC", "Media/Music"),
                                             ("PICTURES", "Pictures"), ("VIDEOS", "Videos"))), KEEP)
    h.file(f"{c}/user-dirs.locale", "en_GB\n", KEEP)
    h.file(f"{c}/mimeapps.list", "[Default Applications]\nimage/jpeg=org.gnome.eog.desktop\n", KEEP)
    h.file(f"{c}/monitors.xml", text_of_length('<monitors version="2">', 1_902), KEEP)
    h.file(f"{c}/dconf/user", 21_004, KEEP)
    h.file(f"{c}/pulse/cookie", 256, KEEP)
    h.file(f"{c}/gtk-3.0/bookmarks", f"file://{HOME_TEXT}/Documents/tax\nfile://{HOME_TEXT}/Recycled\n", KEEP)
    h.file(f"{c}/goa-1.0/accounts.conf", "[Account account_1714000000_0]\nProvider=google\n", KEEP)
    h.file(f"{c}/evolution/sources/system-proxy.source", text_of_length("[Data Source]", 412), KEEP)
    # A service template and its instance (a link), as systemctl --user
    # enable makes them: names holding "@".
    u = f"{c}/systemd/user"
    h.file(f"{u}/sync@.service", "[Unit]\nDescription=Sync %I to the NAS\n\n[Service]\nType=oneshot\n"
           "ExecStart=/usr/bin/rsync -a %h/%I nas:backup/\n\n[Install]\nWantedBy=default.target\n", KEEP)
    h.link(f"{u}/default.target.wants/sync@Documents.service", "../sync@.service", KEEP)
    h.file(f"{u}/sync@.timer", "[Timer]\nOnCalendar=daily\n", KEEP)
    # Qt's settings lock file, empty between writes.
    h.file(f"{c}/QtProject.conf", "[FileDialog]\nlastVisited=file:///home/alex/Pictures\n", KEEP)
    h.file(f"{c}/QtProject.conf.lock", 0, KEEP)

    s = ".local/share"
    h.file(f"{s}/recently-used.xbel", text_of_length('<?xml version="1.0" encoding="UTF-8"?>', 22_480), KEEP)
    h.file(f"{s}/gvfs-metadata/home", 32_768, KEEP)
    h.file(f"{s}/gvfs-metadata/home-a81b6c4e.log", 32_768, KEEP)
    h.file(f"{s}/gnome-shell/application_state", text_of_length("<?xml version=\"1.0\"?>", 902), KEEP)
    h.file(f"{s}/nautilus/tags/meta.db", 8_192, KEEP)
    h.file(f"{s}/applications/mimeinfo.cache", "[MIME Cache]\nimage/jpeg=org.gnome.eog.desktop;\n", KEEP)
    h.file(f"{s}/icons/hicolor/icon-theme.cache", 7_204, KEEP)
    h.file(f"{s}/evolution/addressbook/system/contacts.db", 65_536, KEEP)
    h.fifo(".local/state/mpv/ipc-fifo")
    h.file(".local/state/wireplumber/default-nodes", "[default-nodes]\n", KEEP)


# --- Documents and pictures ------------------------------------------------------


def documents(h):
    d = "Documents"
    for name, size in (("Letter to the landlord.odt", 24_220), ("Recipes.odt", 61_040), ("Budget 2024.ods", 35_300),
                       ("CV Alex Martin.pdf", 88_120), ("Car insurance 2024.pdf", 140_882),
                       ("tax/2024/return.pdf", 210_400), ("tax/2023/return.pdf", 201_300)):
        h.file(f"{d}/{name}", size, KEEP)
    for i in range(h.count(4)):
        h.file(f"{d}/tax/2024/receipts/receipt-{i + 1:02d}.pdf", h.size(40_000, 120_000), KEEP)
    # Names that hold a keyword of the filters: the user's documents.
    for name, size in (("cache-plan.odt", 18_900), ("Cache Valley trip.odt", 31_008),
                       ("Emptying the attic.odt", 22_190), ("recycled-paper-order.pdf", 50_310),
                       ("Today's shopping.txt", 212), ("shrub planting guide.pdf", 1_204_112)):
        h.file(f"{d}/{name}", size, KEEP)
    # Empty files the user made: a list to fill in, a note not yet written,
    # markers that keep next years' folders.
    h.file(f"{d}/todo-empty.txt", 0, KEEP)
    h.file(f"{d}/Notes/ideas.md", 0, KEEP)
    h.file(f"{d}/tax/2024/.keep", 0, KEEP)
    h.file(f"{d}/tax/2025/.keep", 0, KEEP)
    # LibreOffice's lock of the open spreadsheet (the running program's);
    # junk: its temporary file of a save that did not end, gedit's backup,
    # and an empty temporary file (the folder's, so "empty" leaves it, "*.tmp" does not).
    h.file(f"{d}/.~lock.Budget 2024.ods#", f"Alex Martin,{USER},alex-desktop,02.05.2024 09:40,"
           f"file://{HOME_TEXT}/.config/libreoffice/4;\n", KEEP)
    h.file(f"{d}/lu2211k8a3q.tmp", 33_792, JUNK_TMP)
    h.file(f"{d}/Notes/shopping.txt", "milk\neggs\n", KEEP)
    h.file(f"{d}/Notes/shopping.txt~", "milk\n", JUNK_TILDE)
    h.file(f"{d}/report.tmp", 0, JUNK_TMP)

    p = "Pictures"
    for i in range(h.count(10)):
        h.file(f"{p}/Camera/2024/IMG_202404{10 + i:02d}_1{i % 10}3012.jpg", h.size(600_000, 1_500_000), KEEP)
    for i in range(h.count(3)):
        h.file(f"{p}/Screenshots/Screenshot from 2024-04-{12 + i:02d} 18-22-0{i % 10}.png",
               h.size(150_000, 400_000), KEEP)
    h.file(f"{p}/shrine at dusk.jpg", 2_410_033, KEEP)
    h.file(f"{p}/Wallpapers/.keep", 0, KEEP)
    # A download that failed, left empty where the user saved it.
    h.file(f"{p}/broken-download.jpg", 0, KEEP)
    h.file(f"{p}/Camera/.nomedia", 0, KEEP)
    # The extended-attribute stream a NAS copy brought along: its name does
    # not begin with "@".
    h.file(f"{p}/Camera/2024/IMG_20240410_103012.jpg@SynoEAStream", 412, KEEP)

    h.file("Downloads/flathub.flatpakrepo", text_of_length("[Flatpak Repo]", 2_213), KEEP)
    h.file("Downloads/bank-statement-2024-04.pdf", 73_110, KEEP)
    # A download in progress: Firefox's empty placeholder and its part file.
    h.file("Downloads/bank-statement-2024-05.pdf", 0, KEEP)
    h.file("Downloads/bank-statement-2024-05.pdf.part", 12_288, KEEP)
    h.file("Desktop/phone numbers.txt", "plumber 0161 496 0000\n", KEEP)
    h.file("Desktop/empty note.txt", 0, KEEP)
    # Nautilus's "New Document" template: empty, and named so.
    h.file("Templates/Empty Document", 0, KEEP)
    h.file("Templates/Letter.ott", 11_902, KEEP)
    for i in range(h.count(4)):
        h.file(f"Media/Music/Field Notes/Quiet Hours/{i + 1:02d} - Track {i + 1}.flac", h.size(400_000, 1_000_000), KEEP)
    h.file("Media/Music/playlists/road trip.m3u", 0, KEEP)
    h.file("Videos/birthday.mp4", 2_120_300, KEEP)
    h.dir("Public")
    # A folder of the user's, named like the recycle bin of a FAT drive.
    h.file("Recycled/bottle-cap mosaic.jpg", 1_302_118, KEEP)
    h.file("Recycled/denim bag pattern.pdf", 341_900, KEEP)


# --- Browsers and Electron programs ----------------------------------------------


def disk_cache(h, folder, files, label):
    """Chromium's disk cache: an index, four block files, separate entries."""
    h.file(f"{folder}/index", 24_576, label)
    for i, size in enumerate((45_056, 270_336, 1_056_768 // 4, 4_202_496 // 8)):
        h.file(f"{folder}/data_{i}", size, label)
    for i in range(files):
        h.file(f"{folder}/f_{i + 1:06x}", h.size(8_000, 90_000), label)


def code_cache(h, folder, files, label):
    """V8's code cache: js/ and wasm/ with their indexes."""
    h.file(f"{folder}/js/index", 24, label)
    h.file(f"{folder}/js/index-dir/the-real-index", 1_008, label)
    for _ in range(files):
        h.file(f"{folder}/js/{h.hexname(16)}_0", h.size(1_500, 60_000), label)
    h.file(f"{folder}/wasm/index", 24, label)
    h.file(f"{folder}/wasm/index-dir/the-real-index", 72, label)


def gpu_cache(h, folder, label):
    """GPUCache, ShaderCache, GrShaderCache, DawnCache: a small disk cache."""
    h.file(f"{folder}/index", 262_512, label)
    for i in range(4):
        h.file(f"{folder}/data_{i}", 8_192 if i != 1 else 270_336, label)


def leveldb(h, folder):
    """A leveldb database (sites' data) with its empty LOCK."""
    h.file(f"{folder}/000003.log", h.size(800, 60_000), KEEP)
    h.file(f"{folder}/CURRENT", "MANIFEST-000001\n", KEEP)
    h.file(f"{folder}/LOG", text_of_length("2024/05/02-09:12:33.102 3f1 Reusing MANIFEST", 305), KEEP)
    h.file(f"{folder}/MANIFEST-000001", 41, KEEP)
    h.file(f"{folder}/LOCK", 0, KEEP)


def chromium_profile(h, folder):
    """A Chromium profile's own files: keep, locks and journals included."""
    h.file(f"{folder}/Preferences", json_padded('{"browser": {"window_placement": {"maximized": true}}}', 14_220), KEEP)
    h.file(f"{folder}/Secure Preferences", json_padded('{"protection": {"macs": {}}}', 9_331), KEEP)
    for name, size in (("History", 491_520), ("Favicons", 393_216), ("Bookmarks", 9_004), ("Login Data", 40_960),
                       ("Web Data", 131_072), ("Top Sites", 20_480), ("Visited Links", 131_072),
                       ("Network/Cookies", 65_536), ("Network/Network Persistent State", 3_912),
                       ("Network/TransportSecurity", 1_806), ("Sessions/Session_13358419215551092", 18_802)):
        h.file(f"{folder}/{name}", size, KEEP)
    h.file(f"{folder}/History-journal", 0, KEEP)
    h.file(f"{folder}/Network/Cookies-journal", 0, KEEP)
    # Sites' data: service workers (their scripts and Cache API storage),
    # local storage and IndexedDB. No caches, whatever they are named.
    sw = f"{folder}/Service Worker"
    leveldb(h, f"{sw}/Database")
    h.file(f"{sw}/ScriptCache/index", 24, KEEP)
    h.file(f"{sw}/ScriptCache/2cc80dabc69f58b6_0", 14_112, KEEP)
    h.file(f"{sw}/CacheStorage/9f1c5a0e/index.txt", 210, KEEP)
    h.file(f"{sw}/CacheStorage/9f1c5a0e/0b7a7c3f-54a6-4a11-a3a4-3f5e0e2c1d4b/4a8d2f1e09b7c311_0", 35_204, KEEP)
    leveldb(h, f"{folder}/Local Storage/leveldb")
    leveldb(h, f"{folder}/IndexedDB/https_mail.example.org_0.indexeddb.leveldb")
    leveldb(h, f"{folder}/Session Storage")


def chromium(h):
    base = ".config/chromium"
    h.file(f"{base}/Local State", json_padded('{"browser": {"enabled_labs_experiments": []}, '
                                              '"profile": {"info_cache": {"Default": {"name": "Alex"}}}}', 5_120), KEEP)
    h.file(f"{base}/First Run", 0, KEEP)
    h.file(f"{base}/Last Version", "124.0.6367.201", KEEP)
    h.file(f"{base}/Variations", 12_410, KEEP)
    h.link(f"{base}/SingletonLock", "alex-desktop-3120", KEEP)
    h.link(f"{base}/SingletonCookie", "7308254139584230145", KEEP)
    h.link(f"{base}/SingletonSocket", "/tmp/.org.chromium.Chromium.Ab12Cd/SingletonSocket", KEEP)
    # The shader caches beside Local State, and the GPU and WebGPU caches in
    # the profile, beside Preferences: kept under ~/.config, but caches.
    gpu_cache(h, f"{base}/ShaderCache", CACHE)
    gpu_cache(h, f"{base}/GrShaderCache", CACHE)
    d = f"{base}/Default"
    chromium_profile(h, d)
    gpu_cache(h, f"{d}/GPUCache", CACHE)
    gpu_cache(h, f"{d}/DawnCache", CACHE)
    ext = f"{d}/Extensions/cjpalhdlnbpafiamejdnhcphjbkeiagm/1.57.0_0"
    h.file(f"{ext}/manifest.json", json_padded('{"name": "uBlock Origin", "version": "1.57.0"}', 3_870), KEEP)
    h.file(f"{ext}/js/background.js", 120_331, KEEP)
    # The web cache and the code cache, in ~/.cache on Linux.
    disk_cache(h, ".cache/chromium/Default/Cache/Cache_Data", h.count(25), CACHE)
    code_cache(h, ".cache/chromium/Default/Code Cache", h.count(12), CACHE)


def google_chrome(h):
    # Two profiles: Default and "Profile 1".
    base = ".config/google-chrome"
    h.file(f"{base}/Local State", json_padded('{"profile": {"info_cache": {"Default": {}, "Profile 1": {}}}}', 6_310), KEEP)
    h.file(f"{base}/First Run", 0, KEEP)
    h.file(f"{base}/Last Version", "124.0.6367.207", KEEP)
    h.file(f"{base}/Safe Browsing/ChromeExtMalware.store.32_13358419215551092", 42_310, KEEP)
    gpu_cache(h, f"{base}/GrShaderCache", CACHE)
    for profile in ("Default", "Profile 1"):
        p = f"{base}/{profile}"
        chromium_profile(h, p)
        gpu_cache(h, f"{p}/GPUCache", CACHE)
        disk_cache(h, f".cache/google-chrome/{profile}/Cache/Cache_Data", h.count(10), CACHE)
        code_cache(h, f".cache/google-chrome/{profile}/Code Cache", h.count(5), CACHE)


def electron(h):
    # VS Code keeps everything in ~/.config/Code: its Preferences, the web
    # cache, the code cache, the GPU caches, and the user's settings.
    c = ".config/Code"
    h.file(f"{c}/Preferences", json_padded('{"spellcheck": {"dictionaries": ["en-GB"]}}', 1_210), KEEP)
    disk_cache(h, f"{c}/Cache/Cache_Data", h.count(8), CACHE)
    code_cache(h, f"{c}/Code Cache", h.count(10), CACHE)
    gpu_cache(h, f"{c}/GPUCache", CACHE)
    gpu_cache(h, f"{c}/DawnCache", CACHE)
    leveldb(h, f"{c}/Local Storage/leveldb")
    leveldb(h, f"{c}/Session Storage")
    h.file(f"{c}/Cookies", 20_480, KEEP)
    h.file(f"{c}/Cookies-journal", 0, KEEP)
    h.file(f"{c}/Network Persistent State", 1_204, KEEP)
    h.file(f"{c}/machineid", "0d5c1f3a-2b7e-4f6a-9c1d-8e3b2a7f6c40", KEEP)
    h.file(f"{c}/languagepacks.json", "{}", KEEP)
    h.file(f"{c}/User/settings.json", '{\n  "editor.fontSize": 14,\n  "files.autoSave": "afterDelay"\n}\n', KEEP)
    h.file(f"{c}/User/globalStorage/storage.json", json_padded('{"windowsState": {}}', 4_210), KEEP)
    h.file(f"{c}/User/workspaceStorage/4f1e2d3c5b6a79808f7e6d5c4b3a2910/state.vscdb", 49_152, KEEP)
    h.file(f"{c}/User/workspaceStorage/4f1e2d3c5b6a79808f7e6d5c4b3a2910/workspace.json",
           f'{{"folder": "file://{HOME_TEXT}/projects/photo-sorter"}}', KEEP)
    h.file(f"{c}/logs/20240502T091233/main.log", text_of_length("[info] update#setState idle", 4_310), KEEP)
    h.file(f"{c}/code.lock", "3288", KEEP)
    # Discord: Local State (no Preferences) beside its caches.
    d = ".config/discord"
    h.file(f"{d}/Local State", json_padded('{"os_crypt": {"encrypted_key": "RFBBUEk="}}', 412), KEEP)
    h.file(f"{d}/settings.json", '{"IS_MAXIMIZED": false, "IS_MINIMIZED": true}\n', KEEP)
    disk_cache(h, f"{d}/Cache/Cache_Data", h.count(15), CACHE)
    code_cache(h, f"{d}/Code Cache", h.count(6), CACHE)
    gpu_cache(h, f"{d}/GPUCache", CACHE)
    leveldb(h, f"{d}/Local Storage/leveldb")
    h.file(f"{d}/Network Persistent State", 2_041, KEEP)
    h.file(f"{d}/0.0.309/modules/discord_desktop_core/index.js", 104, KEEP)
    h.file(f"{d}/0.0.309/modules/discord_desktop_core/core.asar", 1_442_301, KEEP)


def firefox(h):
    base = ".mozilla/firefox"
    p = f"{base}/{FIREFOX_PROFILE}"
    h.file(f"{base}/profiles.ini", f"[Profile0]\nName=default-release\nIsRelative=1\nPath={FIREFOX_PROFILE}\n"
           "Default=1\n\n[General]\nStartWithLastProfile=1\nVersion=2\n", KEEP)
    h.file(f"{base}/installs.ini", f"[4F96D1932A9F858E]\nDefault={FIREFOX_PROFILE}\nLocked=1\n", KEEP)
    h.file(f"{base}/Crash Reports/InstallTime20240430000000", "1714471000", KEEP)
    firefox_profile(h, p)
    c = f".cache/mozilla/firefox/{FIREFOX_PROFILE}"
    for _ in range(h.count(40)):
        h.file(f"{c}/cache2/entries/{h.hexname(40, upper=True)}", h.size(600, 120_000), CACHE)
    h.file(f"{c}/cache2/index", 4_120, CACHE)
    h.file(f"{c}/cache2/ce_{h.hexname(12)}", 0, CACHE)
    h.file(f"{c}/startupCache/startupCache.8.little", 389_120, CACHE)
    h.file(f"{c}/startupCache/scriptCache.bin", 301_057, CACHE)
    for _ in range(h.count(3)):
        h.file(f"{c}/thumbnails/{h.hexname(32)}.png", h.size(4_000, 20_000), CACHE)


def firefox_profile(h, p):
    for name, size in (("places.sqlite", 1_048_576), ("places.sqlite-wal", 98_336), ("favicons.sqlite", 524_288),
                       ("cookies.sqlite", 524_288), ("formhistory.sqlite", 65_536), ("key4.db", 294_912),
                       ("cert9.db", 229_376), ("permissions.sqlite", 98_304), ("storage.sqlite", 5_120),
                       ("sessionstore-backups/recovery.jsonlz4", 41_220),
                       ("sessionstore-backups/recovery.baklz4", 40_998), ("extensions.json", 31_223),
                       ("logins.json", 1_870), ("xulstore.json", 402), ("times.json", 50)):
        h.file(f"{p}/{name}", size, KEEP)
    h.file(f"{p}/prefs.js", text_of_length('user_pref("browser.startup.page", 3);', 11_902), KEEP)
    # The running browser's: its lock (a link and the empty .parentlock) and
    # the session file it is writing.
    h.link(f"{p}/lock", "127.0.1.1:+3306", KEEP)
    h.file(f"{p}/.parentlock", 0, KEEP)
    h.file(f"{p}/sessionstore-backups/recovery.jsonlz4.tmp", 20_480, KEEP)
    site = f"{p}/storage/default/https+++mail.example.org"
    h.file(f"{site}/.metadata-v2", 70, KEEP)
    h.file(f"{site}/cache/caches.sqlite", 98_304, KEEP)
    h.file(f"{site}/cache/morgue/115/{{4d1c3f3a-6d0e-4c1b-9a8e-1f7f7f2b7d73}}.final", 12_480, KEEP)


# --- Sandboxed applications --------------------------------------------------------


def flatpak(h):
    v = ".var/app"
    # GIMP: its settings, data and cache (fonts, thumbnails, a temporary
    # folder).
    g = f"{v}/org.gimp.GIMP"
    for name, size in (("gimprc", 1_204), ("sessionrc", 3_310), ("devicerc", 2_890), ("menurc", 10_021),
                       ("templaterc", 4_330), ("tool-options/gimp-crop-tool", 1_102)):
        h.file(f"{g}/config/GIMP/2.10/{name}", size, KEEP)
    h.file(f"{g}/config/GIMP/2.10/pluginrc", 211_004, KEEP)
    h.file(f"{g}/config/GIMP/2.10/brushes/.keep", 0, KEEP)
    h.file(f"{g}/data/gimp/2.10/recently-used.xbel", 1_812, KEEP)
    for _ in range(h.count(4)):
        h.file(f"{g}/cache/fontconfig/{h.hexname(32)}-le64.cache-9", h.size(200, 40_000), CACHE)
    h.file(f"{g}/cache/fontconfig/CACHEDIR.TAG", "Signature: 8a477f597d28d172789f06886806bc55\n", CACHE)
    for _ in range(h.count(6)):
        h.file(f"{g}/cache/thumbnails/normal/{h.hexname(32)}.png", h.size(5_000, 16_000), CACHE)
    h.file(f"{g}/cache/tmp/gimp/2.10/gimp-temp-2211-0.xcf", 412_330, CACHE)
    # Spotify: its streaming cache (large), its browser's cache, settings.
    s = f"{v}/com.spotify.Client"
    h.file(f"{s}/config/spotify/prefs", text_of_length('audio.sync_bitrate_enumeration=4', 1_402), KEEP)
    h.file(f"{s}/config/spotify/Users/alexm-user/prefs", text_of_length('ui.hardware_acceleration=true', 2_012), KEEP)
    h.file(f"{s}/config/spotify/Users/alexm-user/local-files.bnk", 0, KEEP)
    for _ in range(h.count(12)):
        key = h.hexname(40)
        h.file(f"{s}/cache/spotify/Data/{key[:2]}/{key}.file", h.size(100_000, 600_000), CACHE)
    h.file(f"{s}/cache/spotify/Data/index.dat", 0, CACHE)
    disk_cache(h, f"{s}/cache/spotify/Browser/Cache/Cache_Data", h.count(4), CACHE)
    h.file(f"{s}/cache/spotify/Storage/offline.bnk", 4_096, CACHE)
    # VLC: Qt's settings, their empty lock, the media library, album art.
    c = f"{v}/org.videolan.VLC"
    h.file(f"{c}/config/vlc/vlcrc", text_of_length("###", 44_102), KEEP)
    h.file(f"{c}/config/vlc/vlc-qt-interface.conf", text_of_length("[General]", 3_210), KEEP)
    h.file(f"{c}/config/vlc/vlc-qt-interface.conf.lock", 0, KEEP)
    h.file(f"{c}/data/vlc/ml.xspf", text_of_length("<?xml version=\"1.0\"?>", 2_220), KEEP)
    for i in range(h.count(3)):
        h.file(f"{c}/cache/vlc/art/artistalbum/Field Notes/Quiet Hours {i}/art.jpg", h.size(20_000, 90_000), CACHE)

    # The user's Flatpak installation: the applications and the repository
    # are flatpak's, with its empty markers and lock.
    f = ".local/share/flatpak"
    h.file(f"{f}/repo/config", "[core]\nrepo_version=1\nmode=bare-user-only\n", KEEP)
    h.file(f"{f}/repo/.lock", 0, KEEP)
    h.file(f"{f}/.changed", 0, KEEP)
    for _ in range(h.count(6)):
        obj = h.hexname(64)
        h.file(f"{f}/repo/objects/{obj[:2]}/{obj[2:]}.file", h.size(2_000, 400_000), KEEP)
    active = h.hexname(64)
    for app in ("org.gimp.GIMP", "com.spotify.Client", "org.videolan.VLC"):
        h.link(f"{f}/app/{app}/current", "x86_64/stable", KEEP)
        h.link(f"{f}/app/{app}/x86_64/stable/active", active, KEEP)
        h.file(f"{f}/app/{app}/x86_64/stable/{active}/metadata", f"[Application]\nname={app}\n", KEEP)
        h.file(f"{f}/app/{app}/x86_64/stable/{active}/files/manifest.json", 4_022, KEEP)
    h.file(f"{f}/overrides/global", "[Context]\nfilesystems=xdg-documents\n", KEEP)
    # flatpak's own cache of the remote's summary, in ~/.cache.
    h.file(".cache/flatpak/system-cache/summaries/flathub.idx", 412_330, CACHE)
    h.file(".cache/flatpak/system-cache/summaries/flathub-x86_64.sub", 1_904_112, CACHE)


def snaps(h):
    # Firefox from the snap: its profile in common/.mozilla (the profile's
    # files, its locks and the session file being written are the
    # browser's), its cache in common/.cache.
    f = "snap/firefox"
    h.link(f"{f}/current", "4173", KEEP)
    h.file(f"{f}/4173/.config/ibus/bus/3c0d2b1a0f9e8d7c6b5a4f3e2d1c0b9a-unix-wayland-0", 180, KEEP)
    h.file(f"{f}/4173/.local/share/applications/mimeapps.list", "[Default Applications]\n", KEEP)
    h.file(f"{f}/4090/.config/ibus/bus/3c0d2b1a0f9e8d7c6b5a4f3e2d1c0b9a-unix-wayland-0", 180, KEEP)
    base = f"{f}/common/.mozilla/firefox"
    h.file(f"{base}/profiles.ini", f"[Profile0]\nName=default\nIsRelative=1\nPath={SNAP_FIREFOX_PROFILE}\n", KEEP)
    firefox_profile(h, f"{base}/{SNAP_FIREFOX_PROFILE}")
    c = f"{f}/common/.cache/mozilla/firefox/{SNAP_FIREFOX_PROFILE}"
    for _ in range(h.count(20)):
        h.file(f"{c}/cache2/entries/{h.hexname(40, upper=True)}", h.size(600, 120_000), CACHE)
    h.file(f"{c}/cache2/index", 2_060, CACHE)
    h.file(f"{c}/startupCache/startupCache.8.little", 290_816, CACHE)
    for _ in range(h.count(2)):
        h.file(f"{f}/common/.cache/fontconfig/{h.hexname(32)}-le64.cache-9", h.size(200, 40_000), CACHE)
    # Telegram from the snap: the revision's own .cache, this revision's and
    # the one before, and its data (the chats) beside them.
    t = "snap/telegram-desktop"
    h.link(f"{t}/current", "6084", KEEP)
    h.dir(f"{t}/common")
    for rev, files in (("6084", h.count(5)), ("6062", 2)):
        for _ in range(files):
            h.file(f"{t}/{rev}/.cache/qtshadercache-x86_64-little_endian-lp64/{h.hexname(40)}",
                   h.size(3_000, 30_000), CACHE)
        h.file(f"{t}/{rev}/.cache/mesa_shader_cache/index", 1_327_320 // 4, CACHE)
        h.file(f"{t}/{rev}/.local/share/TelegramDesktop/tdata/key_datas", 388, KEEP)
        h.file(f"{t}/{rev}/.local/share/TelegramDesktop/tdata/settingss", 1_212, KEEP)
        h.file(f"{t}/{rev}/.local/share/TelegramDesktop/tdata/D877F783D5D3EF8C/maps", 4_410, KEEP)
        h.file(f"{t}/{rev}/.local/share/TelegramDesktop/tdata/working", 0, KEEP)
    # snapd's desktop helper keeps its own copy of user-dirs.dirs.
    i = "snap/snapd-desktop-integration"
    h.link(f"{i}/current", "157", KEEP)
    h.file(f"{i}/157/.config/user-dirs.dirs", user_dirs((("DESKTOP", "Desktop"), ("DOWNLOAD", "Downloads"))), KEEP)
    h.file(f"{i}/157/.config/user-dirs.locale", "en_GB\n", KEEP)
    h.file(f"{i}/157/.local/state/snapd-desktop-integration/lock", 0, KEEP)


# --- The user's cache and trash ----------------------------------------------------


def caches(h):
    c = ".cache"
    for _ in range(h.count(30)):
        h.file(f"{c}/thumbnails/normal/{h.hexname(32)}.png", h.size(5_000, 16_000), CACHE)
    for _ in range(h.count(12)):
        h.file(f"{c}/thumbnails/large/{h.hexname(32)}.png", h.size(25_000, 60_000), CACHE)
    for _ in range(h.count(4)):
        h.file(f"{c}/thumbnails/x-large/{h.hexname(32)}.png", h.size(60_000, 140_000), CACHE)
    for _ in range(h.count(6)):
        h.file(f"{c}/fontconfig/{h.hexname(32)}-le64.cache-9", h.size(200, 40_000), CACHE)
    h.file(f"{c}/fontconfig/CACHEDIR.TAG", "Signature: 8a477f597d28d172789f06886806bc55\n", CACHE)
    for _ in range(h.count(8)):
        key = h.hexname(40)
        h.file(f"{c}/mesa_shader_cache/{key[:2]}/{key[2:]}", h.size(1_000, 30_000), CACHE)
    h.file(f"{c}/mesa_shader_cache/index", 1_327_320 // 4, CACHE)
    h.file(f"{c}/tracker3/files/meta.db", 1_212_416, CACHE)
    h.file(f"{c}/tracker3/files/meta.db-wal", 41_232, CACHE)
    h.file(f"{c}/tracker3/files/.meta.isrunning", 0, CACHE)
    h.file(f"{c}/gnome-software/odrs/ratings.json", 2_204_010, CACHE)
    h.file(f"{c}/gnome-software/icons/f2b1a3c4d5e6-org.gimp.GIMP@2x.png", 18_112, CACHE)
    h.file(f"{c}/gstreamer-1.0/registry.x86_64.bin", 121_004, CACHE)
    h.file(f"{c}/evolution/mail/trash/.keep", 0, CACHE)
    h.file(f"{c}/event-sound-cache.tdb.8e3b2a7f6c400d5c1f3a2b7e4f6a9c1d.x86_64-pc-linux-gnu", 12_288, CACHE)
    h.file(f"{c}/ibus/bus/registry", 41_002, CACHE)
    h.file(f"{c}/motd.legal-displayed", 0, CACHE)
    h.file(f"{c}/ubuntu-report/ubuntu.24.04", '{"Version": "24.04"}', CACHE)
    h.file(f"{c}/gnome-software/shell-extensions/gnome.json.tmp", 4_096, CACHE)
    h.file(f"{c}/gnome-software/shell-extensions/gnome.json~", 40_960, CACHE)


def trash(h):
    """The home trash as gio trash leaves it: files/ with the trashed files
    and folders (a second file of the same name gets ".2" before its
    extension), info/ with a .trashinfo each (the original path
    percent-encoded, the local deletion time), and directorysizes for the
    trashed folders (size, the .trashinfo's time, the encoded name)."""
    t = ".local/share/Trash"
    entries = [
        ("report final.odt", "Documents/report final.odt", 61_230),
        ("report final.2.odt", "Desktop/report final.odt", 58_112),
        ("Été 2023 notes.txt", "Documents/Été 2023 notes.txt", 4_402),
        ("Holiday video (rough cut).mp4", "Videos/Holiday video (rough cut).mp4", h.size(1_000_000, 2_000_000)),
        ("cache-notes.txt", "Documents/cache-notes.txt", 1_210),
        ("empty.txt", "Desktop/empty.txt", 0),
        ("draft.tmp", "Documents/draft.tmp", 9_012),
        ("~$ticket.docx", "Documents/~$ticket.docx", 162),
        (".hidden-notes", "Documents/.hidden-notes", 120),
    ]
    entries += [(f"IMG_2023{i:04d}.jpg", f"Pictures/Camera/2023/IMG_2023{i:04d}.jpg", h.size(600_000, 1_200_000))
                for i in range(h.count(3))]
    for name, _, size in entries:
        h.file(f"{t}/files/{name}", size, TRASH)
    folder = [("IMG_0001.jpg", 901_044), ("IMG_0002.jpg", 788_311), ("captions.txt", 402),
              ("edits/IMG_0001-crop.jpg", 802_112), ("edits/.nomedia", 0)]
    for name, size in folder:
        h.file(f"{t}/files/Old photos/{name}", size, TRASH)
    entries.append(("Old photos", "Pictures/Old photos", None))
    for name, original, _ in entries:
        info = f"{t}/info/{name}.trashinfo"
        h.file(info, f"[Trash Info]\nPath={quote(f'{HOME_TEXT}/{original}', safe='/')}\n"
               f"DeletionDate={TRASHED}\n", TRASH)
        h.mtime(info, TRASHED_SECONDS)
    h.file(f"{t}/directorysizes",
           f"{sum(size for _, size in folder)} {TRASHED_SECONDS} {quote('Old photos', safe='')}\n", TRASH)
    h.dir(f"{t}/expunged")
    for folder_path in (t, f"{t}/files", f"{t}/info", f"{t}/expunged"):
        h.mode(folder_path, 0o700)


# --- A git project --------------------------------------------------------------


def project(h):
    r = "projects/photo-sorter"
    h.repo(r, "2024-04-28T21:03:11+01:00", "Sort by the camera's date, not the file's",
           author=("Alex Martin", "alex@example.org"))
    # Tracked: the code (src/utils/cache.py among it), empty package
    # markers, build/.gitkeep, and test fixtures named and made like junk.
    for name, content in (("README.md", text_of_length("# photo-sorter", 2_410)),
                          ("pyproject.toml", text_of_length('[project]\nname = "photo-sorter"', 640)),
                          (".gitignore", "__pycache__/\n*.log\n/dist/\n/venv/\nnode_modules/\n"),
                          (".gitmodules", '[submodule "vendor/exif-lite"]\n\tpath = vendor/exif-lite\n'
                                          "\turl = https://example.org/exif-lite.git\n"),
                          ("package.json", '{"name": "photo-sorter-web", "private": true}\n'),
                          ("package-lock.json", 48_220),
                          ("src/__init__.py", 0),
                          ("src/sorter.py", text_of_length("from .utils.cache import load_index", 5_120)),
                          ("src/cli.py", text_of_length("import argparse", 1_802)),
                          ("src/utils/__init__.py", 0),
                          ("src/utils/cache.py", text_of_length("class ThumbnailCache:", 3_340)),
                          ("src/utils/exif.py", text_of_length("from exif_lite import read", 2_002)),
                          ("web/index.js", text_of_length("import sharp from 'sharp'", 1_210)),
                          ("build/.gitkeep", 0),
                          ("tests/__init__.py", 0),
                          ("tests/test_sorter.py", text_of_length("from src.sorter import sort", 4_010)),
                          ("tests/fixtures/empty.jpg", 0),
                          ("tests/fixtures/half-written.tmp", 2_048),
                          ("tests/fixtures/IMG_0001.JPG@SynoEAStream", 412),
                          ("tests/fixtures/caption~old.txt", "A dog on a beach\n"),
                          ("docs/screenshot@2x.png", 84_120)):
        h.file(f"{r}/{name}", content, KEEP, tracked=True)
    # Untracked: a build's leftovers (junk) and a build product (keep).
    h.file(f"{r}/build/out.tmp", 4_096, JUNK_TMP)
    h.file(f"{r}/build/stamp", 0, JUNK_EMPTY)
    h.file(f"{r}/build/lock.tmp", 0, JUNK_TMP)  # an empty lock is no "empty" file
    h.file(f"{r}/build/thumbnail-cache.json", '{"version": 2, "entries": {}}\n', KEEP)
    h.file(f"{r}/build/photo-sorter", 1_204_880, KEEP)
    h.file(f"{r}/notes.txt~", "try pillow-simd\n", JUNK_TILDE)
    # Ignored (.gitignore): a log and the packages built (keep), a wheel
    # build's temporary file (junk), Python's byte code.
    h.file(f"{r}/server.log", text_of_length("INFO sorted 212 photos", 30_120), KEEP)
    h.file(f"{r}/dist/photo_sorter-0.3.0.tar.gz", 22_310, KEEP)
    h.file(f"{r}/dist/photo_sorter-0.3.0-py3-none-any.whl", 14_002, KEEP)
    h.file(f"{r}/dist/.wheel-build-8812.tmp", 8_192, JUNK_TMP)
    h.file(f"{r}/src/__pycache__/sorter.cpython-311.pyc", 6_120, KEEP)
    h.file(f"{r}/src/utils/__pycache__/cache.cpython-311.pyc", 3_880, KEEP)

    # A submodule: its files are tracked by its own index, in the
    # superproject's .git/modules.
    m = f"{r}/vendor/exif-lite"
    h.repo(m, "2024-03-10T12:00:00+00:00", "Read the orientation tag", author=("Sam Lee", "sam@example.org"),
           submodule_of=r)
    for name, content in (("README.md", text_of_length("# exif-lite", 810)), ("LICENSE", text_of_length("MIT License", 1_071)),
                          ("exif_lite/__init__.py", 0), ("exif_lite/reader.py", text_of_length("def read(path):", 4_410)),
                          ("tests/data/empty.jpg", 0)):
        h.file(f"{m}/{name}", content, KEEP, tracked=True)

    # node_modules (npm's) and a virtual environment's site-packages (pip's),
    # with names and empty files the filters would ask for elsewhere.
    n = f"{r}/node_modules"
    for name, size in ((".package-lock.json", 41_220), ("sharp/package.json", 5_210), ("sharp/lib/index.js", 1_211),
                       ("sharp/lib/sharp.js", 3_480), (".cache/esbuild/cache.json", 2_048),
                       ("tmp/lib/tmp.js", 18_433), ("empty/index.js", 0), ("flat-cache/src/cache.js", 5_402)):
        h.file(f"{n}/{name}", size, KEEP)
    h.link(f"{n}/.bin/sharp", "../sharp/bin/sharp.js", KEEP)
    v = f"{r}/venv"
    h.file(f"{v}/pyvenv.cfg", "home = /usr/bin\ninclude-system-site-packages = false\nversion = 3.11.2\n", KEEP)
    h.link(f"{v}/bin/python", "python3", KEEP)
    h.link(f"{v}/bin/python3", "/usr/bin/python3", KEEP)
    h.link(f"{v}/lib64", "lib", KEEP)
    h.file(f"{v}/bin/activate", 2_014, KEEP)
    h.file(f"{v}/bin/pip", 232, KEEP)
    sp = f"{v}/lib/python3.11/site-packages"
    for name, size in (("PIL/__init__.py", 3_380), ("PIL/Image.py", 128_010), ("pip/_internal/cache.py", 10_369),
                       ("pip/_vendor/cachecontrol/caches/file_cache.py", 5_406),
                       ("pillow-10.3.0.dist-info/RECORD", 12_044), ("pillow-10.3.0.dist-info/REQUESTED", 0),
                       ("pip/py.typed", 0), ("~ip-24.0.dist-info/RECORD", 71_312)):
        h.file(f"{sp}/{name}", size, KEEP)


def build_template(seed, scale):
    h = Home(seed, scale)
    dotfiles(h)
    documents(h)
    chromium(h)
    google_chrome(h)
    electron(h)
    firefox(h)
    flatpak(h)
    snaps(h)
    caches(h)
    trash(h)
    project(h)
    return h


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("out", help="folder for home/ and manifest.tsv")
    parser.add_argument("--scale", type=int, default=1, help="files of every family times N (default 1)")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    if args.scale < 1:
        sys.exit("make_desktop_home.py: --scale must be 1 or more")
    home = os.path.join(args.out, "home")
    if os.path.exists(home):
        sys.exit(f"make_desktop_home.py: {home} exists already")
    h = build_template(args.seed, args.scale)
    os.makedirs(home)
    rows = write_home(h, home)
    write_manifest(args.out, rows)
    print(summary(home, rows))


if __name__ == "__main__":
    main()
