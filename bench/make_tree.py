#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Generates a directory tree for the scan benchmark.

make_tree.py DIR DIRECTORIES FILES [SEED]
make_tree.py --git-repos N DIR DIRECTORIES FILES [SEED]

Makes DIRECTORIES directories (DIR itself included, twelve subdirectories to
a directory, breadth-first) and FILES files spread over them at random, with
a mix of names like a user's drive: mostly documents, sources and pictures,
about 2% *.tmp (and *.tmp.old), 1% names beginning with ~, 0.5% names
beginning with @, 1% hidden files and 3% empty files. No name holds a
keyword of the filters (empty, cache, recycled, today, shr), so what the
initial filters find is exactly what
  find \( -empty ! -name '.*' ! -iname '*lock*' \) -o -iname '*.tmp'
       -o -name '*~' -o -name '~$*' -o -iname '~*.tmp' -o -name '@*'
finds (a pattern matches the whole name: "~report1.txt" and "a.tmp.old"
are not found). Prints the numbers of files and of such files.

--git-repos N: the directories below DIR are N git work trees, DIR/repo-001
to DIR/repo-N (each its share of the directories, twelve to a directory
below its root), made with git, committed and packed (fixed names and dates,
so the same arguments make the same commits). FILES is then the number of files
the work trees track, in all: every file of the mix but those named like
junk (*.tmp, ~ and @ names), which are drawn on top of FILES and left
untracked, like a build's leftovers. Empty and hidden files are tracked.
Prints the numbers of files, of tracked files, of files the find expression
finds, and of those among them that are untracked.
"""
import os
import random
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_home import Repo, git  # noqa: E402

WORDS = ["report", "notes", "invoice", "photo", "letter", "budget", "draft", "main",
         "index", "module", "setup", "readme", "config", "image", "song", "backup",
         "project", "summary", "Program Files", "Documents", "src", "lib", "data",
         "Música", "Fotos", "Été 2023", "build", "assets", "include", "vendor"]
EXTENSIONS = ["txt", "doc", "docx", "pdf", "jpg", "png", "c", "h", "cpp", "py", "html",
              "css", "js", "json", "xml", "mp3", "zip", "dll", "exe", "ini", "log", "dat"]
FANOUT = 12


def file_name(rng, i):
    """A file name, its size, and whether the initial filters find it."""
    roll = rng.random()
    word = rng.choice(WORDS)
    ext = rng.choice(EXTENSIONS)
    size = rng.randrange(1, 400)
    if roll < 0.020:
        name = f"{word}{i}.{rng.choice(['tmp', 'TMP', 'tmp.old'])}"
        found = not name.endswith(".old")  # "*.tmp" matches the whole name
    elif roll < 0.030:
        name, found = f"~{word}{i}.{ext}", False  # "~" marks no backup here
    elif roll < 0.035:
        name, found = f"@{word}{i}.{ext}", True
    elif roll < 0.045:
        name, found = f".{word}{i}.{ext}", False
    else:
        name, found = f"{word}{i}.{ext}", False
    if rng.random() < 0.03:
        size, found = 0, not name.startswith(".")  # an empty hidden file is a placeholder
    return name, size, found


def junk_name(name):
    """Whether the name alone makes the initial filters find the file."""
    return ".tmp" in name.lower() or "~" in name or "@" in name


def write_files(paths, per_directory):
    payload = b"x" * 400
    flags = os.O_WRONLY | os.O_CREAT | os.O_EXCL
    for path, entries in zip(paths, per_directory):
        fd = os.open(path, os.O_RDONLY | os.O_DIRECTORY)
        try:
            for name, size in entries:
                out = os.open(name, flags, 0o644, dir_fd=fd)
                if size:
                    os.write(out, payload[:size])
                os.close(out)
        finally:
            os.close(fd)


def make_repos(top, repos, directories, tracked_files, rng):
    """N work trees below `top`, each tracking its share of the files."""
    if repos < 1 or directories < repos + 1:
        sys.exit("make_tree.py: --git-repos N needs N >= 1 and at least N + 1 directories")
    roots = [os.path.join(top, f"repo-{k + 1:03d}") for k in range(repos)]
    paths, owner = [], []  # every directory below top, and its work tree
    for k, root in enumerate(roots):
        share = (directories - 1) // repos + (1 if k < (directories - 1) % repos else 0)
        own = [root]
        os.mkdir(root)
        for i in range(1, share):
            own.append(os.path.join(own[(i - 1) // FANOUT], f"{rng.choice(WORDS)} {i}"))
            os.mkdir(own[-1])
        paths += own
        owner += [k] * len(own)

    per_directory = [[] for _ in paths]
    tracked = [[] for _ in roots]
    found = untracked_found = i = 0
    while sum(len(t) for t in tracked) < tracked_files:
        name, size, selected = file_name(rng, i)
        i += 1
        d = rng.randrange(len(paths))
        per_directory[d].append((name, size))
        found += selected
        if junk_name(name):
            untracked_found += selected
        else:
            tracked[owner[d]].append(os.path.relpath(os.path.join(paths[d], name), roots[owner[d]]))
    write_files(paths, per_directory)
    for k, root in enumerate(roots):
        repo = Repo(root, "2024-05-02T10:14:55+02:00", "Import", ("Dev Eloper", "dev@example.org"), None)
        git(root, repo, "init", "-q", "-b", "main", "--template=")
        git(root, repo, "add", "-f", "--pathspec-from-file=-", "--pathspec-file-nul",
            stdin=b"".join(os.fsencode(p) + b"\0" for p in tracked[k]))
        git(root, repo, "commit", "-q", "--no-verify", "-m", repo.message)
        # Packed, as git gc leaves a repository: a pack, not a file per object.
        git(root, repo, "-c", "pack.threads=1", "repack", "-a", "-d", "-q")
    print(f"{i} files in {repos} git work trees, {tracked_files} tracked; {found} found by the "
          f"find expression, {untracked_found} of them untracked")


def main():
    args = sys.argv[1:]
    repos = None
    if args[:1] == ["--git-repos"] and len(args) > 1:
        repos, args = int(args[1]), args[2:]
    if len(args) not in (3, 4):
        sys.exit(__doc__)
    top, directories, files = args[0], int(args[1]), int(args[2])
    rng = random.Random(int(args[3]) if len(args) == 4 else 1)
    os.makedirs(top, exist_ok=True)
    if repos is not None:
        make_repos(top, repos, directories, files, rng)
        return

    # Directory i (i >= 1) lies in directory (i - 1) // FANOUT.
    paths = [top]
    for i in range(1, directories):
        parent = paths[(i - 1) // FANOUT]
        paths.append(os.path.join(parent, f"{rng.choice(WORDS)} {i}"))
        os.mkdir(paths[-1])

    per_directory = [[] for _ in range(directories)]
    found = 0
    for i in range(files):
        name, size, selected = file_name(rng, i)
        per_directory[rng.randrange(directories)].append((name, size))
        found += selected
    write_files(paths, per_directory)
    print(f"{files} files, {found} found by the initial filters")


if __name__ == "__main__":
    main()
