// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/RecordingPrograms.h"

#include "core/InstallLayout.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace kelvanor::test {

// Stands in for installed programs with shell scripts that append their own base name to one
// shared log, and reads that log back to tell what was started. Scripts must be installed before
// the code under test launches them.
RecordingPrograms::RecordingPrograms(const TempRoot& root)
    : root_(root), log_(root.path() + "/started.log") {}

void RecordingPrograms::Install(std::string_view drivePath) const {
    const std::string path = root_.HostPath(drivePath);
    {
        std::ofstream script(path, std::ios::trunc);
        script << "#!/bin/sh\necho \"$(basename \"$0\")\" >> '" << log_ << "'\n";
    }
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

void RecordingPrograms::InstallNotices() const {
    for (std::string_view name : layout::kNoticeNames) {
        Install(std::string(layout::kInstallDir) + "\\" + std::string(name));
    }
}

std::vector<std::string> RecordingPrograms::Started(std::size_t atLeast, int timeoutMs) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<std::string> names;
    for (;;) {
        // The whole log is read again each round, so names from the last round must go or they
        // would appear twice.
        names.clear();
        std::ifstream in(log_);
        for (std::string line; std::getline(in, line);) {
            names.push_back(line);
        }
        // Tested after reading, so a zero timeout still reads once; on timeout fewer names than
        // `atLeast` may come back.
        if (names.size() >= atLeast || std::chrono::steady_clock::now() >= deadline) {
            return names;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace kelvanor::test
