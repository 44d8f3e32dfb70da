#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Generates a directory tree for the scan benchmark.

make_tree.py DIR DIRECTORIES FILES [SEED]

Makes DIRECTORIES directories (DIR itself included, twelve subdirectories to
a directory, breadth-first) and FILES files spread over them at random, with
a mix of names like a user's drive: mostly documents, sources and pictures,
about 2% *.tmp, 1% ~ names, 0.5% @ names, 1% hidden files and 3% empty
files. No name holds a keyword of the filters (empty, cache, recycled,
today, shr), so what the initial filters find is exactly what
  find -empty -o -iname '*.tmp*' -o -name '*~*' -o -name '*@*'
finds. Prints the numbers of files and of such files.
"""
import os
import random
import sys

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
        name, found = f"{word}{i}.{rng.choice(['tmp', 'TMP', 'tmp.old'])}", True
    elif roll < 0.030:
        name, found = f"~{word}{i}.{ext}", True
    elif roll < 0.035:
        name, found = f"@{word}{i}.{ext}", True
    elif roll < 0.045:
        name, found = f".{word}{i}.{ext}", False
    else:
        name, found = f"{word}{i}.{ext}", False
    if rng.random() < 0.03:
        size, found = 0, True
    return name, size, found


def main():
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__)
    top, directories, files = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    rng = random.Random(int(sys.argv[4]) if len(sys.argv) == 5 else 1)
    os.makedirs(top, exist_ok=True)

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
    print(f"{files} files, {found} found by the initial filters")


if __name__ == "__main__":
    main()
