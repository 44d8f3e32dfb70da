// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the tests of started programs look at: the file a small script
// writes when it runs, and whether the test process has a child left.
#include "support/TempRoot.h"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <thread>

namespace kelvanor::test {

// Waits up to five seconds for a file that a started program writes: its
// text once it ends with a line end.
inline std::optional<std::string> WaitForMarker(const TempRoot& root, std::string_view drivePath) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        if (root.Exists(drivePath)) {
            std::string text = root.Read(drivePath);
            if (!text.empty() && text.back() == '\n') {
                return text;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

// True once the process has no child left, exited or not, without reaping
// any (waiting up to five seconds for a reaper that is still at it).
inline bool NoChildLeft() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        siginfo_t info{};
        if (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 && errno == ECHILD) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// An executable shell script at a drive path, of the commands `body`.
inline void MakeScript(const TempRoot& root, std::string_view drivePath, std::string_view body) {
    root.Write(drivePath, "#!/bin/sh\n" + std::string(body));
    std::filesystem::permissions(root.HostPath(drivePath), std::filesystem::perms(0755),
                                 std::filesystem::perm_options::replace);
}

} // namespace kelvanor::test
