// SPDX-License-Identifier: GPL-3.0-or-later
// kelvanor-statx-bench: what it costs to read the entry (statx) of every file
// of a tree, the way the matcher reads them (from the directory's descriptor,
// one name at a time, no link followed), in four ways:
//
//   calls-1     one thread, one statx call a file
//   calls-N     N threads, each taking the next group of directories
//   uring-1     one thread submitting the statx of a group through io_uring
//   uring-N     N threads, each with its own ring
//
//   kelvanor-statx-bench [--threads N] [--runs R] [--depth D] DIRECTORY
//
// The names are listed first (not timed); each way is run R times and its
// best time printed, with the number of empty files it saw as a check that
// every way read the same entries.

#include <liburing.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Walks a directory tree once, then times how fast the entries of its files can be read by plain
// calls and through io_uring, on one thread and on several. List fills a Tree that stays unchanged
// afterwards, so the threads read it without locks. For each run, Run cuts it into groups of
// neighbouring directories and starts threads on Calls or Uring. These take groups through a
// shared atomic counter, open the directories relative to one root descriptor and count the
// entries of size zero. main repeats this for each way and prints the best time.
constexpr unsigned kStatxMask = STATX_BASIC_STATS | STATX_BTIME;
constexpr std::size_t kGroupFiles = 256; // files a group of directories holds at least

struct Directory {
    std::string path;               // from the tree's root
    std::vector<std::string> files; // plain names
};

struct Tree {
    std::string root;
    std::vector<Directory> directories;
    std::size_t files = 0;
};

// Adds one directory to the tree, then calls itself for those below it. A directory that can't be
// opened is left out with everything under it, and no error is reported.
void List(const std::string& root, const std::string& relative, Tree& tree) {
    const std::string path = relative.empty() ? root : root + "/" + relative;
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    DIR* dir = ::fdopendir(fd);
    // Once fdopendir succeeds, the stream owns the descriptor and closedir closes it. Only on
    // failure must it be closed by hand.
    if (dir == nullptr) {
        ::close(fd);
        return;
    }
    // The root is stored as ".", so OpenGroup can pass every stored path to openat in the same
    // way.
    Directory directory{relative.empty() ? "." : relative, {}};
    std::vector<std::string> below;
    while (dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
            continue;
        }
        // Everything not marked as a directory goes into the files, symbolic links included. Links
        // are therefore never descended into and can't lead the walk in a circle.
        if (entry->d_type == DT_DIR) {
            below.push_back(relative.empty() ? name : relative + "/" + name);
        } else {
            directory.files.emplace_back(name);
        }
    }
    ::closedir(dir);
    tree.files += directory.files.size();
    tree.directories.push_back(std::move(directory));
    // The walk goes deeper only after closedir, so it holds one descriptor at a time however deep
    // the tree is.
    for (const std::string& next : below) {
        List(root, next, tree);
    }
}

// Directories handed out in groups of at least kGroupFiles files.
struct Groups {
    std::vector<std::pair<std::size_t, std::size_t>> ranges; // [first, last)
    // Index of the next range to hand out. It only grows, so a used Groups has no work left and
    // each run needs a new one.
    std::atomic<std::size_t> next{0};
};

// Closes a group as soon as its files reach kGroupFiles, without splitting a directory.
// Directories of 100, 100, 100 and 10 files give the ranges [0, 3) with 300 files and [3, 4) with
// 10: the last group takes what remains, even if it is small.
void MakeGroups(const Tree& tree, Groups& groups) {
    std::size_t first = 0;
    std::size_t files = 0;
    for (std::size_t i = 0; i < tree.directories.size(); ++i) {
        files += tree.directories[i].files.size();
        if (files >= kGroupFiles || i + 1 == tree.directories.size()) {
            groups.ranges.emplace_back(first, i + 1);
            first = i + 1;
            files = 0;
        }
    }
}

// Returns one descriptor for each directory of the range, in order. A failed open keeps its place
// as -1, because the callers find the directory of fds[d] at range.first + d.
std::vector<int> OpenGroup(const Tree& tree, int rootFd,
                           std::pair<std::size_t, std::size_t> range) {
    std::vector<int> fds;
    for (std::size_t i = range.first; i < range.second; ++i) {
        fds.push_back(::openat(rootFd, tree.directories[i].path.c_str(),
                               O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return fds;
}

void CloseGroup(std::vector<int>& fds) {
    for (int fd : fds) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    fds.clear();
}

long Calls(const Tree& tree, int rootFd, Groups& groups) {
    long empty = 0;
    struct statx sx {};
    // fetch_add gives each index to exactly one thread. A thread stops at the first index past the
    // end, which also ends the loop at once when there are no groups.
    for (std::size_t g; (g = groups.next.fetch_add(1)) < groups.ranges.size();) {
        std::vector<int> fds = OpenGroup(tree, rootFd, groups.ranges[g]);
        for (std::size_t d = 0; d < fds.size(); ++d) {
            for (const std::string& name : tree.directories[groups.ranges[g].first + d].files) {
                // The name is looked up from its directory's descriptor. Where that is -1 the call
                // fails, so the files of a directory that did not open are skipped and not
                // counted.
                if (::statx(fds[d], name.c_str(), AT_SYMLINK_NOFOLLOW, kStatxMask, &sx) == 0) {
                    empty += sx.stx_size == 0;
                }
            }
        }
        CloseGroup(fds);
    }
    return empty;
}

// Does the work of Calls in batches of up to depth requests. Each thread that runs it has its own
// ring and result buffers, so only the group counter is shared.
long Uring(const Tree& tree, int rootFd, Groups& groups, unsigned depth) {
    io_uring ring{};
    // liburing returns the error as a negative number and does not set errno, hence
    // strerror(-error). A failure here ends the whole program.
    if (int error = io_uring_queue_init(depth, &ring, 0); error < 0) {
        std::fprintf(stderr, "io_uring_queue_init: %s\n", std::strerror(-error));
        std::exit(1);
    }
    // One buffer for each request in flight. The kernel writes into them until the completion
    // arrives, so the vector must not be resized or a slot reused before reap has run.
    std::vector<struct statx> results(depth);
    long empty = 0;
    for (std::size_t g; (g = groups.next.fetch_add(1)) < groups.ranges.size();) {
        std::vector<int> fds = OpenGroup(tree, rootFd, groups.ranges[g]);
        unsigned queued = 0;
        // Submits what is queued, takes exactly that many completions and sets queued back to
        // zero, which frees all the slots. With nothing queued it does no harm.
        auto reap = [&] {
            io_uring_submit_and_wait(&ring, queued);
            for (unsigned seen = 0; seen < queued; ++seen) {
                io_uring_cqe* cqe = nullptr;
                io_uring_wait_cqe(&ring, &cqe);
                if (cqe->res == 0) {
                    // Completions can arrive in any order, so user_data tells which slot holds the
                    // result.
                    empty += results[cqe->user_data].stx_size == 0;
                }
                io_uring_cqe_seen(&ring, cqe);
            }
            queued = 0;
        };
        for (std::size_t d = 0; d < fds.size(); ++d) {
            for (const std::string& name : tree.directories[groups.ranges[g].first + d].files) {
                // A full batch is reaped before the next request is prepared. With a depth of 256,
                // a group of 300 files goes out as 256 requests and then 44.
                if (queued == depth) {
                    reap();
                }
                io_uring_sqe* sqe = io_uring_get_sqe(&ring);
                // The request keeps pointers to the name and to the result slot. Both stay valid
                // because the tree doesn't change and the slot is not reused before reap.
                io_uring_prep_statx(sqe, fds[d], name.c_str(), AT_SYMLINK_NOFOLLOW, kStatxMask,
                                    &results[queued]);
                io_uring_sqe_set_data64(sqe, queued);
                ++queued;
            }
        }
        // The rest must complete before CloseGroup, since queued requests still refer to the
        // group's descriptors.
        reap();
        CloseGroup(fds);
    }
    io_uring_queue_exit(&ring);
    return empty;
}

// Runs `work` on `threads` threads over fresh groups; returns the seconds and
// the empty files seen.
std::pair<double, long> Run(const Tree& tree, int threads,
                            const std::function<long(Groups&)>& work) {
    Groups groups;
    MakeGroups(tree, groups);
    std::atomic<long> empty{0};
    // The groups are made before the clock starts. Starting and joining the threads, opening the
    // directories and setting up the rings are part of the measured time.
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&] { empty += work(groups); });
    }
    // The threads use groups and empty by reference, so all must be joined before the total is
    // read and these locals go away.
    for (std::thread& thread : pool) {
        thread.join();
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return {took.count(), empty.load()};
}

} // namespace

int main(int argc, char** argv) {
    // hardware_concurrency may return 0 when the number is not known, so at least one thread is
    // used.
    int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    int runs = 5;
    unsigned depth = 256;
    const char* directory = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--threads" || arg == "--runs" || arg == "--depth") && i + 1 < argc) {
            const int value = std::atoi(argv[++i]);
            // atoi gives 0 for text that is not a number, so this range check refuses that too.
            if (value < 1 || value > 4096) {
                std::fprintf(stderr, "kelvanor-statx-bench: %s wants 1 to 4096\n", arg.c_str());
                return 2;
            }
            if (arg == "--threads") {
                threads = value;
            } else if (arg == "--runs") {
                runs = value;
            } else {
                depth = static_cast<unsigned>(value);
            }
        } else if (directory == nullptr && !arg.starts_with("--")) {
            directory = argv[i];
        } else {
            std::fprintf(stderr,
                         "usage: kelvanor-statx-bench [--threads N] [--runs R] [--depth D] DIR\n");
            return 2;
        }
    }
    if (directory == nullptr) {
        std::fprintf(stderr,
                     "usage: kelvanor-statx-bench [--threads N] [--runs R] [--depth D] DIR\n");
        return 2;
    }

    Tree tree;
    tree.root = directory;
    List(tree.root, "", tree);
    const int rootFd = ::open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) {
        std::perror(directory);
        return 1;
    }
    std::printf("%zu directories, %zu files; best of %d runs\n", tree.directories.size(),
                tree.files, runs);
    std::printf("| way | threads | seconds | empty files |\n|---|---|---|---|\n");

    struct Way {
        const char* name;
        int threads;
        std::function<long(Groups&)> work;
    };
    const Way ways[] = {
        {"calls", 1, [&](Groups& g) { return Calls(tree, rootFd, g); }},
        {"calls", threads, [&](Groups& g) { return Calls(tree, rootFd, g); }},
        {"io_uring", 1, [&](Groups& g) { return Uring(tree, rootFd, g, depth); }},
        {"io_uring", threads, [&](Groups& g) { return Uring(tree, rootFd, g, depth); }},
    };
    for (const Way& way : ways) {
        double best = 1e9;
        long empty = 0;
        // The result is dropped, so the timed runs of each way start after the same entries have
        // just been read.
        Run(tree, way.threads, way.work); // warm-up
        for (int run = 0; run < runs; ++run) {
            const auto [seconds, seen] = Run(tree, way.threads, way.work);
            best = std::min(best, seconds);
            empty = seen;
        }
        std::printf("| %s | %d | %.3f | %ld |\n", way.name, way.threads, best, empty);
    }
    ::close(rootFd);
    return 0;
}
