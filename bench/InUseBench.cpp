// SPDX-License-Identifier: GPL-3.0-or-later
// kelvanor-inuse-bench [FILES] [RUNS]: what keeping files in use and changed
// files adds to a cleaning command of FILES found files (default 100,000):
// the files in use read once from /proc (the locks and the descriptors of
// every process this one may read), then for each found file the check a
// command makes before its delete: its listed identity looked up by path and
// its device and inode looked up among the files in use. The found files
// are made up (paths and identities, no file is written): the delete and
// its own query are the command's cost already. Prints the best and the
// median of RUNS runs (default 20) and what the machine held, and apart the
// lookups among the files in use alone.

#include "platform/FileSystem.h"
#include "platform/FilesInUse.h"
#include "scan/FoundList.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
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

} // namespace

int main(int argc, char** argv) {
    using namespace kelvanor;
    const long files = argc > 1 ? std::atol(argv[1]) : 100'000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 20;
    if (files <= 0 || runs <= 0) {
        std::fputs("usage: kelvanor-inuse-bench [FILES] [RUNS]\n", stderr);
        return 2;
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
        kept = keptNow;
    }
    std::printf("processes read %zu, descriptors %zu, files held %zu; found files %ld (%ld held)\n",
                processes, descriptors, held, files, kept);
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
    return 0;
}
