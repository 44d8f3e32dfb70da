// SPDX-License-Identifier: GPL-3.0-or-later
// kelvanor-inuse-bench [--holders P D] [FILES] [RUNS]: what keeping files in
// use and changed files adds to a cleaning command of FILES found files
// (default 100,000): the files in use read once from /proc (the locks, and
// the descriptors and mappings of every process this one may read), then for
// each found file the check a command makes before its delete: its listed
// identity looked up by path and its device and inode looked up among the
// files in use. The found files are made up (paths and identities, no file
// is written): the delete and its own query are the command's cost already.
// Prints the best and the median of RUNS runs (default 20) and what the
// machine held, and apart the lookups among the files in use alone. With
// --holders, P other processes hold D files open each while it runs.
//
// kelvanor-inuse-bench hold P D FOLDER COMMAND...: runs COMMAND while P other
// processes hold D files each open (files of their own, made in FOLDER), and
// answers its exit status: clean_bench.sh times Clean all so.

#include "platform/FileSystem.h"
#include "platform/FilesInUse.h"
#include "scan/FoundList.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration elapsed) {
    return std::chrono::duration<double, std::milli>(elapsed).count();
}

struct Figures {
    std::vector<double> runs;
    void Add(double ms) { runs.push_back(ms); }
    double Best() const { return *std::min_element(runs.begin(), runs.end()); }
    double Median() const {
        std::vector<double> sorted = runs;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
};

// Other processes, each holding files of its own open, until this one ends
// them (or ends itself: each waits for the end of a pipe whose writing end
// only this process holds).
class Holders {
public:
    Holders(int processes, int descriptors, const std::string& folder) {
        ::mkdir(folder.c_str(), 0700);
        int ready[2];
        int hold[2];
        if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(hold, O_CLOEXEC) != 0) {
            return;
        }
        hold_ = hold[1];
        for (int p = 0; p < processes; ++p) {
            const pid_t child = ::fork();
            if (child == 0) {
                ::close(ready[0]);
                ::close(hold[1]);
                bool held = true;
                for (int d = 0; d < descriptors; ++d) {
                    const std::string name =
                        folder + "/p" + std::to_string(p) + "-" + std::to_string(d);
                    held = held && ::open(name.c_str(), O_RDWR | O_CREAT, 0600) >= 0;
                }
                const char answer = held ? '1' : '0';
                (void)!::write(ready[1], &answer, 1);
                char byte = 0;
                while (::read(hold[0], &byte, 1) < 0 && errno == EINTR) {
                }
                ::_exit(0);
            }
            if (child < 0) {
                break;
            }
            children_.push_back(child);
        }
        ::close(ready[1]);
        ::close(hold[0]);
        int held = 0;
        for (std::size_t i = 0; i < children_.size(); ++i) {
            char answer = 0;
            if (::read(ready[0], &answer, 1) == 1 && answer == '1') {
                ++held;
            }
        }
        ::close(ready[0]);
        ready_ = held == processes;
    }
    ~Holders() {
        ::close(hold_);
        for (const pid_t child : children_) {
            ::waitpid(child, nullptr, 0);
        }
    }
    Holders(const Holders&) = delete;
    Holders& operator=(const Holders&) = delete;

    bool ready() const { return ready_; }

private:
    std::vector<pid_t> children_;
    int hold_ = -1;
    bool ready_ = false;
};

// `hold P D FOLDER COMMAND...`
int RunHeld(int argc, char** argv) {
    if (argc < 6) {
        std::fputs("usage: kelvanor-inuse-bench hold PROCESSES DESCRIPTORS FOLDER COMMAND...\n",
                   stderr);
        return 2;
    }
    const Holders holders(std::atoi(argv[2]), std::atoi(argv[3]), argv[4]);
    if (!holders.ready()) {
        std::fputs("the holders could not hold their files\n", stderr);
        return 2;
    }
    const pid_t command = ::fork();
    if (command == 0) {
        ::execvp(argv[5], argv + 5);
        std::perror(argv[5]);
        ::_exit(127);
    }
    int status = 0;
    if (command < 0 || ::waitpid(command, &status, 0) != command || !WIFEXITED(status)) {
        return 1;
    }
    return WEXITSTATUS(status);
}

} // namespace

int main(int argc, char** argv) {
    using namespace kelvanor;
    if (argc > 1 && std::strcmp(argv[1], "hold") == 0) {
        return RunHeld(argc, argv);
    }
    int holding = 0;
    int holdingDescriptors = 0;
    if (argc > 3 && std::strcmp(argv[1], "--holders") == 0) {
        holding = std::atoi(argv[2]);
        holdingDescriptors = std::atoi(argv[3]);
        argc -= 3;
        argv += 3;
    }
    const long files = argc > 1 ? std::atol(argv[1]) : 100'000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 20;
    if (files <= 0 || runs <= 0 || holding < 0 || holdingDescriptors < 0) {
        std::fputs("usage: kelvanor-inuse-bench [--holders P D] [FILES] [RUNS]\n", stderr);
        return 2;
    }
    std::string holdFolder = "/tmp/kelvanor-inuse-holders-" + std::to_string(::getpid());
    std::unique_ptr<Holders> holders;
    if (holding > 0) {
        holders = std::make_unique<Holders>(holding, holdingDescriptors, holdFolder);
        if (!holders->ready()) {
            std::fputs("the holders could not hold their files\n", stderr);
            return 2;
        }
    }

    // The found list as the results window holds it: 25 files to a folder.
    std::vector<std::string> paths;
    paths.reserve(static_cast<std::size_t>(files));
    for (long i = 0; i < files; ++i) {
        paths.push_back("D:\\FOUND\\DIR" + std::to_string(i / 25) + "\\F" + std::to_string(i) +
                        ".TMP");
    }
    // What the load of the found list adds: one entry of the listing a file.
    ListedFiles listed;
    const auto listingStart = Clock::now();
    listed.Reserve(static_cast<std::size_t>(files)); // the load knows the found count
    for (long i = 0; i < files; ++i) {
        platform::FileIdentity identity;
        identity.device = 0x801;
        identity.inode = 1'000'000 + static_cast<std::uint64_t>(i);
        identity.size = i % 4096;
        identity.modifiedNs = 1'700'000'000'000'000'000LL + i;
        listed.Add(paths[static_cast<std::size_t>(i)], identity);
    }
    const double listingMs = Ms(Clock::now() - listingStart);

    Figures read;
    Figures lookups;
    Figures heldLookups;
    Figures lookedUp;
    Figures total;
    std::size_t held = 0;
    std::size_t processes = 0;
    std::size_t descriptors = 0;
    std::size_t mappings = 0;
    long kept = 0;
    for (int run = 0; run < runs; ++run) {
        const auto start = Clock::now();
        const platform::FilesInUse inUse = platform::FilesInUse::Read();
        const auto readDone = Clock::now();
        // As a command asks: the paths in the order of the list.
        long keptNow = 0;
        ListedFiles::Reader reader(listed);
        for (const std::string& path : paths) {
            const platform::FileCheck check = reader.CheckOf(path, &inUse);
            keptNow += inUse.Holds(check.listed->device, check.listed->inode) ? 1 : 0;
        }
        const auto end = Clock::now();
        read.Add(Ms(readDone - start));
        lookups.Add(Ms(end - readDone));
        total.Add(Ms(end - start));
        // Each path looked up in the listing's map, as for paths in no order.
        const auto lookedUpStart = Clock::now();
        long lookedUpHeld = 0;
        for (const std::string& path : paths) {
            const platform::FileCheck check = listed.CheckOf(path, &inUse);
            lookedUpHeld += inUse.Holds(check.listed->device, check.listed->inode) ? 1 : 0;
        }
        lookedUp.Add(Ms(Clock::now() - lookedUpStart));
        // The lookups among the files in use alone, without the listing's.
        const auto heldStart = Clock::now();
        long heldNow = 0;
        for (long i = 0; i < files; ++i) {
            heldNow += inUse.Holds(0x801, 1'000'000 + static_cast<std::uint64_t>(i)) ? 1 : 0;
        }
        heldLookups.Add(Ms(Clock::now() - heldStart));
        if (heldNow != keptNow || lookedUpHeld != keptNow) {
            std::fputs("the two lookups disagree\n", stderr);
            return 1;
        }
        held = inUse.size();
        processes = inUse.processesRead();
        descriptors = inUse.descriptorsRead();
        mappings = inUse.mappingsRead();
        kept = keptNow;
    }
    std::printf("processes read %zu, descriptors %zu, mappings of %zu, files held %zu; found files "
                "%ld (%ld held)\n",
                processes, descriptors, mappings, held, files, kept);
    std::printf("listing of the load: %7.2f ms (entered once, at the load)\n", listingMs);
    std::printf("files in use read:   best %7.2f ms  median %7.2f ms\n", read.Best(),
                read.Median());
    std::printf("%ld checks, in order: best %7.2f ms  median %7.2f ms\n", files, lookups.Best(),
                lookups.Median());
    std::printf("same, paths looked up: best %5.2f ms  median %7.2f ms\n", lookedUp.Best(),
                lookedUp.Median());
    std::printf("in-use lookups only: best %7.2f ms  median %7.2f ms\n", heldLookups.Best(),
                heldLookups.Median());
    std::printf("together:            best %7.2f ms  median %7.2f ms  (%d runs)\n", total.Best(),
                total.Median(), runs);
    if (holders) {
        holders.reset();
        std::error_code ignored;
        std::filesystem::remove_all(holdFolder, ignored);
    }
    return 0;
}
