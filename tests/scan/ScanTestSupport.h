// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Clock.h"
#include "scan/DateCriterion.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor::test {

// The names of a host directory in the order the host's enumeration returns
// them ("." and ".." left out): the order a walk lists them in.
inline std::vector<std::string> HostOrder(const std::string& hostDirectory) {
    std::vector<std::string> names;
    DIR* directory = opendir(hostDirectory.c_str());
    if (directory == nullptr) {
        ADD_FAILURE() << "cannot open " << hostDirectory;
        return names;
    }
    while (const dirent* entry = readdir(directory)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    closedir(directory);
    return names;
}

// `names` (all of which must lie in the host directory) in the host's
// enumeration order.
inline std::vector<std::string> InHostOrder(const std::string& hostDirectory,
                                            std::vector<std::string> names) {
    const std::vector<std::string> order = HostOrder(hostDirectory);
    auto position = [&](const std::string& name) {
        const auto it = std::find(order.begin(), order.end(), name);
        EXPECT_NE(it, order.end()) << name << " is not in " << hostDirectory;
        return it - order.begin();
    };
    std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
        return position(a) < position(b);
    });
    return names;
}

// The lines of a work file (each must end in CR LF).
inline std::vector<std::string> WorkLines(const TempRoot& root, std::string_view drivePath) {
    const std::string bytes = root.Read(drivePath);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos) {
            ADD_FAILURE() << drivePath << " has a line without CR LF";
            break;
        }
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

inline std::string JoinLines(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) {
        bytes += line;
        bytes += "\r\n";
    }
    return bytes;
}

// A clock that always answers the same day.
inline scan::Clock FixedClock(int year, int month, int day) {
    return [=] { return platform::LocalDate{year, month, day}; };
}

// A configuration file with the section, install and Windows directory lines
// and these filter lines.
inline void WriteConfig(const TempRoot& root, const std::vector<std::string>& filterLines) {
    std::vector<std::string> lines = {"[KelvanorEnh]", "INSTALL=X", "WINDIR95=C:\\WINDOWS"};
    lines.insert(lines.end(), filterLines.begin(), filterLines.end());
    root.Write("C:\\KELVANOR\\KELVANOR.INI", JoinLines(lines));
}

} // namespace kelvanor::test
