// SPDX-License-Identifier: GPL-3.0-or-later
#include "CrashSteps.h"

#include "core/Config.h"
#include "core/InstallLayout.h"
#include "platform/TextFile.h"
#include "results/Cleaning.h"
#include "safearea/SafeArea.h"
#include "scan/FoundList.h"

namespace kelvanor::crash {

// The remainder picks the rewrite, so a caller may count up without end: step 9 gives 9 % 7 = 2,
// the filter entries.
void RunConfigStep(const platform::Host& host, int step) {
    switch (step % kConfigSteps) {
    case 0:
        WriteInitialConfiguration(host, kConfig, "C:\\WINDOWS");
        break;
    case 1:
        AddFilterLine(host, kConfig, "*.crash", true);
        break;
    case 2:
        ApplyFilterEntries(host, kConfig, {"FILTER01=D,*.tmp", "FILTER22=D,*.crash"});
        break;
    case 3:
        MarkInstallDone(host, kConfig);
        break;
    case 4:
        RemoveFilterLine(host, kConfig, "FILTER05=A,@*.*");
        break;
    case 5:
        AddFilterLine(host, kConfig, "*.second", false);
        break;
    // Takes remainder 6, and any negative one, since % keeps the sign of `step`.
    default: {
        const std::vector<std::string>& initial = InitialFilterLines();
        // The range needs at least ten initial lines; with fewer, its end would lie past the
        // vector.
        ReplaceFilterLines(host, kConfig, {initial.begin(), initial.begin() + 10});
        break;
    }
    }
}

// Leaves the host in the state of the last step, from which step 0 follows.
std::vector<std::string> ConfigStates(const platform::Host& host) {
    std::vector<std::string> states;
    for (int step = 0; step < kConfigSteps; ++step) {
        RunConfigStep(host, step);
        // An unreadable file becomes an empty state, which keeps each index equal to its step.
        states.push_back(platform::ReadFileBytes(host, kConfig).value_or(""));
    }
    return states;
}

void SaveFoundFiles(const platform::Host& host, const std::function<void()>& reached) {
    std::vector<std::string> paths;
    // Each path is copied into a string, as the view may not outlive the callback.
    LoadFoundList(host, layout::kFoundList,
                  [&](std::string_view path, long long) { paths.emplace_back(path); });
    SaveThenCleanAll(host, paths, [&](long long) {
        if (reached) {
            reached();
        }
    });
}

void RestoreSafeArea(const platform::Host& host, const std::function<void()>& reached) {
    for (const std::string& name : ListSafeArea(host)) {
        (void)RestoreFromSafeArea(host, name);
        if (reached) {
            reached();
        }
    }
}

} // namespace kelvanor::crash
