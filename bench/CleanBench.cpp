// SPDX-License-Identifier: GPL-3.0-or-later
// kelvanor-clean-bench ROOT clean|save|restore: runs Clean all, or Save then
// clean all, over the found list C:\KELVANOR\FNDFIL.XLT of the system root
// ROOT, as the results window's buttons do, or Restore ALL of the Safe Area
// window over every saved copy, and prints the counts and the time the
// command took (its files read from the found list, or the Safe Area listed
// as the window lists it when it opens, beforehand). Exits 0 when every file
// was deleted, or restored.

#include "core/InstallLayout.h"
#include "platform/Host.h"
#include "platform/TextFile.h"
#include "results/Cleaning.h"
#include "safearea/SafeArea.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

// What the Safe Area window does: completes an interrupted restore and lists
// the saved names when it opens, then Restore ALL restores them one by one.
int RestoreAll(const kelvanor::platform::Host& host) {
    using namespace kelvanor;
    FinishInterruptedRestores(host);
    const std::vector<std::string> names = ListSafeArea(host);
    const auto start = std::chrono::steady_clock::now();
    std::size_t restored = 0;
    for (const std::string& name : names) {
        restored += RestoreFromSafeArea(host, name) ? 1 : 0;
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("saved %zu restored %zu left %zu seconds %.3f\n", names.size(), restored,
                ListSafeArea(host).size(), took.count());
    return restored == names.size() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc == 3 ? argv[2] : "";
    if (mode != "clean" && mode != "save" && mode != "restore") {
        std::fputs("usage: kelvanor-clean-bench SYSTEM-ROOT clean|save|restore\n", stderr);
        return 2;
    }
    using namespace kelvanor;
    const platform::Host host(argv[1]);
    if (mode == "restore") {
        return RestoreAll(host);
    }
    std::vector<std::string> paths;
    platform::LineReader foundList(host, layout::kFoundList);
    std::string_view line;
    while (foundList.Next(line)) {
        paths.emplace_back(line);
    }
    long long bytes = 0;
    const CountOut countOut = [&bytes](long long size) { bytes += size; };
    const auto start = std::chrono::steady_clock::now();
    const CleanCounts counts =
        mode == "clean" ? CleanAll(host, paths, countOut) : SaveThenCleanAll(host, paths, countOut);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("listed %zu saved %d deleted %d bytes %lld seconds %.3f\n", paths.size(),
                counts.saved, counts.deleted, bytes, took.count());
    return counts.deleted == static_cast<int>(paths.size()) ? 0 : 1;
}
