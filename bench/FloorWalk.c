// SPDX-License-Identifier: GPL-3.0-or-later
// kelvanor-floor-walk [--threads N] DIR
//
// The system calls a complete scan of DIR cannot do without, and nothing
// else: each folder opened once relative to its parent's descriptor
// (openat2, O_DIRECTORY | O_NOFOLLOW, no link followed, no mount crossed),
// its names read with getdents64 until the end, each file's entry read with
// one statx (AT_SYMLINK_NOFOLLOW, the basic fields and the birth time, as the
// scan reads them), the folder closed. Nothing is written, nothing matched,
// nothing kept but the subfolders still to open. N threads (default: twice
// the processors online, as kelvanor-scan takes them, at most 64) share one
// stack of folders, deepest first, so the descriptors and names held stay
// few however large the tree. Prints the counts:
//   directories D files F bytes B [passed over: M mounts, U unreadable]
// where D counts DIR itself and F the regular files and symbolic links, as
// kelvanor-scan counts them.
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

enum { kListingBytes = 64 * 1024, kMostThreads = 64 };

// A folder that has been read, with the names of its subfolders that are
// still to be opened. Its descriptor stays open until the last of them is.
struct Folder {
    int fd;
    atomic_int unopened; // names handed out but not yet opened, and names not handed out
    size_t next;         // offset of the next name to hand out
    size_t used;         // bytes of names, each ended by '\0'
    size_t room;
    char* names;
    struct Folder* below; // the next folder on the stack
};

struct Counts {
    long long directories, files, bytes, mounts, unreadable;
};

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t work = PTHREAD_COND_INITIALIZER;
static struct Folder* top;  // under `lock`
static int busy;            // threads working on a name they took, under `lock`
static int waiting;         // threads asleep on `work`, under `lock`
static int haveOpenat2 = 1; // cleared where the kernel has no openat2
static dev_t rootDevice;    // for the fallback without openat2

static void* Allocate(size_t bytes) {
    void* memory = malloc(bytes);
    if (memory == NULL) {
        fputs("kelvanor-floor-walk: out of memory\n", stderr);
        exit(1);
    }
    return memory;
}

static void AddName(struct Folder* folder, const char* name) {
    const size_t length = strlen(name) + 1;
    if (folder->used + length > folder->room) {
        folder->room = (folder->used + length) * 2 + 256;
        folder->names = realloc(folder->names, folder->room);
        if (folder->names == NULL) {
            fputs("kelvanor-floor-walk: out of memory\n", stderr);
            exit(1);
        }
    }
    memcpy(folder->names + folder->used, name, length);
    folder->used += length;
}

// Opens the folder `name` of the folder `parent`: no link followed on the
// way or at the end, no mount crossed. -1 (with errno) when it cannot be.
static int OpenFolder(int parent, const char* name) {
    if (haveOpenat2) {
        struct open_how how = {
            .flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC,
            .resolve = RESOLVE_NO_XDEV | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS,
        };
        return (int)syscall(SYS_openat2, parent, name, &how, sizeof how);
    }
    const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (fd >= 0 && (fstat(fd, &st) != 0 || st.st_dev != rootDevice)) {
        close(fd);
        errno = EXDEV;
        return -1;
    }
    return fd;
}

// Reads every entry of the open folder `fd`: statx of each file, the names
// of the subfolders gathered in a new Folder (NULL when it has none, and
// `fd` is then closed).
static struct Folder* ReadFolder(int fd, char* listing, struct Counts* counts) {
    struct Folder* folder = NULL;
    ++counts->directories;
    for (;;) {
        const ssize_t got = getdents64(fd, listing, kListingBytes);
        if (got <= 0) {
            if (got < 0) {
                ++counts->unreadable;
            }
            break;
        }
        for (ssize_t at = 0; at < got;) {
            const struct dirent64* entry = (const struct dirent64*)(listing + at);
            at += entry->d_reclen;
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
                continue;
            }
            unsigned char type = entry->d_type;
            if (type == DT_REG || type == DT_LNK || type == DT_UNKNOWN) {
                struct statx sx;
                if (statx(fd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                          STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
                    continue; // gone since the listing
                }
                if (S_ISREG(sx.stx_mode) || S_ISLNK(sx.stx_mode)) {
                    ++counts->files;
                    counts->bytes += (long long)sx.stx_size;
                    continue;
                }
                type = S_ISDIR(sx.stx_mode) ? DT_DIR : DT_UNKNOWN;
            }
            if (type != DT_DIR) {
                continue; // sockets, FIFOs and devices are no entries
            }
            if (folder == NULL) {
                folder = Allocate(sizeof *folder);
                *folder = (struct Folder){.fd = fd};
            }
            AddName(folder, name);
            atomic_fetch_add_explicit(&folder->unopened, 1, memory_order_relaxed);
        }
    }
    if (folder == NULL) {
        close(fd);
    }
    return folder;
}

// Puts a folder with subfolders to open on the stack and wakes a sleeper.
static void Push(struct Folder* folder) {
    pthread_mutex_lock(&lock);
    folder->below = top;
    top = folder;
    if (waiting > 0) {
        pthread_cond_signal(&work);
    }
    pthread_mutex_unlock(&lock);
}

struct Worker {
    pthread_t thread;
    struct Counts counts;
};

static void* Work(void* argument) {
    struct Worker* worker = argument;
    char* listing = Allocate(kListingBytes);
    pthread_mutex_lock(&lock);
    for (;;) {
        while (top == NULL && busy > 0) {
            ++waiting;
            pthread_cond_wait(&work, &lock);
            --waiting;
        }
        if (top == NULL) {
            break; // nothing left and nobody who could add any
        }
        struct Folder* parent = top;
        const char* name = parent->names + parent->next;
        parent->next += strlen(name) + 1;
        if (parent->next == parent->used) {
            top = parent->below; // every name handed out
        } else if (waiting > 0) {
            pthread_cond_signal(&work); // more names to take here
        }
        ++busy;
        pthread_mutex_unlock(&lock);

        const int fd = OpenFolder(parent->fd, name);
        const int error = errno;
        if (atomic_fetch_sub_explicit(&parent->unopened, 1, memory_order_acq_rel) == 1) {
            close(parent->fd);
            free(parent->names);
            free(parent);
        }
        if (fd >= 0) {
            struct Folder* folder = ReadFolder(fd, listing, &worker->counts);
            if (folder != NULL) {
                Push(folder);
            }
        } else if (error == EXDEV) {
            ++worker->counts.mounts;
        } else {
            ++worker->counts.unreadable;
        }

        pthread_mutex_lock(&lock);
        --busy;
    }
    pthread_cond_broadcast(&work);
    pthread_mutex_unlock(&lock);
    free(listing);
    return NULL;
}

static int Usage(void) {
    fputs("usage: kelvanor-floor-walk [--threads N] DIR\n", stderr);
    return 2;
}

int main(int argc, char** argv) {
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    int threads = online < 1 ? 1 : (int)(2 * online > kMostThreads ? kMostThreads : 2 * online);
    const char* root = NULL;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
            char* end = NULL;
            const long value = strtol(argv[++i], &end, 10);
            if (*end != '\0' || value < 1 || value > kMostThreads) {
                fprintf(stderr, "kelvanor-floor-walk: --threads needs 1 to %d\n", kMostThreads);
                return 2;
            }
            threads = (int)value;
        } else if (root == NULL && argv[i][0] != '-') {
            root = argv[i];
        } else {
            return Usage();
        }
    }
    if (root == NULL) {
        return Usage();
    }

    // The root is opened as named (a link to it followed, as a drive's is).
    struct open_how how = {.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC};
    int fd = (int)syscall(SYS_openat2, AT_FDCWD, root, &how, sizeof how);
    if (fd < 0 && errno == ENOSYS) {
        haveOpenat2 = 0;
        fd = open(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        fprintf(stderr, "kelvanor-floor-walk: %s: %s\n", root, strerror(errno));
        return 1;
    }
    rootDevice = st.st_dev;

    struct Worker* workers = Allocate(sizeof *workers * (size_t)threads);
    memset(workers, 0, sizeof *workers * (size_t)threads);
    char* listing = Allocate(kListingBytes);
    struct Folder* first = ReadFolder(fd, listing, &workers[0].counts);
    free(listing);
    if (first != NULL) {
        top = first;
    }
    for (int i = 1; i < threads; ++i) {
        if (pthread_create(&workers[i].thread, NULL, Work, &workers[i]) != 0) {
            fputs("kelvanor-floor-walk: cannot start a thread\n", stderr);
            return 1;
        }
    }
    Work(&workers[0]);
    struct Counts all = {0};
    for (int i = 0; i < threads; ++i) {
        if (i > 0) {
            pthread_join(workers[i].thread, NULL);
        }
        all.directories += workers[i].counts.directories;
        all.files += workers[i].counts.files;
        all.bytes += workers[i].counts.bytes;
        all.mounts += workers[i].counts.mounts;
        all.unreadable += workers[i].counts.unreadable;
    }
    free(workers);
    printf("directories %lld files %lld bytes %lld", all.directories, all.files, all.bytes);
    if (all.mounts > 0 || all.unreadable > 0) {
        printf(" passed over: %lld mounts, %lld unreadable", all.mounts, all.unreadable);
    }
    putchar('\n');
    return 0;
}
