// SPDX-License-Identifier: GPL-3.0-or-later
// The filter matcher's reading of filter values, through MatchFiles on a
// scratch root: a fuzzed configuration file (its filter lines are the values)
// and a fuzzed file list. Whatever they hold, the found list is the selected
// lines of the file list in their order, never a line of the skip list or a
// directory, its count is what MatchFiles returns, and one thread writes the
// same bytes as several.
// Input: the configuration file's bytes up to a byte 0x1E, then the file list.
#include "FuzzSupport.h"
#include "core/InstallLayout.h"
#include "core/Text.h"
#include "platform/TextFile.h"
#include "scan/Matcher.h"

#include <cstddef>
#include <cstdint>

using namespace kelvanor;

namespace {

constexpr std::string_view kFileList = "C:\\KELVANOR\\SELFIL.XLT";

// Real files for the rules that read the file itself (empty, shr, today).
void PlaceFiles(const platform::Host& host) {
    (void)platform::WriteFileBytes(host, "D:\\EMPTY.TMP", "");
    (void)platform::WriteFileBytes(host, "D:\\FULL.TXT", "bytes");
    (void)platform::WriteFileBytes(host, "D:\\.HIDDEN", "bytes");
}

std::string Match(const platform::Host& host, int threads, int& count) {
    scan::MatchSettings settings;
    settings.windowsDir = "C:\\WINDOWS";
    settings.fileCount = 100;
    settings.threads = threads;
    scan::ScanProgress progress;
    const scan::Clock clock = [] { return platform::LocalDate{2024, 5, 17}; };
    count = scan::MatchFiles(host, kFileList, settings, progress, clock);
    return platform::ReadFileBytes(host, layout::kFoundList).value_or("");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::ScratchRoot root;
    static const bool placed = (PlaceFiles(root.host()), true);
    (void)placed;
    const auto parts = fuzz::SplitInput(data, size, '\x1E', 2);
    const platform::Host& host = root.host();
    fuzz::Check(platform::WriteFileBytes(host, layout::kIniPath, parts[0]) == 0, "config written");
    fuzz::Check(platform::WriteFileBytes(host, kFileList, parts[1]) == 0, "file list written");

    int count = 0;
    const std::string found = Match(host, 1, count);
    const std::vector<std::string> listed = fuzz::ReferenceLines(parts[1]);
    const std::vector<std::string> selected = fuzz::ReferenceLines(found);
    fuzz::Check(
        found ==
            [&] {
                std::string joined;
                for (const std::string& line : selected) {
                    joined += line + "\r\n";
                }
                return joined;
            }(),
        "the found list is lines ended by CR LF", found);
    fuzz::Check(count == static_cast<int>(selected.size()), "the count is the found lines");

    std::size_t next = 0;
    for (const std::string& line : selected) {
        while (next < listed.size() && listed[next] != line) {
            ++next;
        }
        fuzz::Check(next < listed.size(), "found lines are file-list lines in order", line);
        ++next;
        fuzz::Check(!line.ends_with('\\'), "a directory is never found", line);
        for (const scan::SkipFragment& skip : scan::kSkipList) {
            fuzz::Check(!ContainsNoCase(line, skip.fragment), "a skip-list path is never found",
                        line);
        }
    }

    // Helper threads cost their start on every call: a quarter of the inputs.
    if (size % 4 != 0) {
        return 0;
    }
    int threadedCount = 0;
    const std::string threaded = Match(host, 3, threadedCount);
    fuzz::Check(threaded == found && threadedCount == count,
                "helper threads write the same found list", threaded);
    return 0;
}
