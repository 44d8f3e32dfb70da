// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/TempRoot.h"

#include <string>
#include <string_view>
#include <vector>

namespace kelvanor::test {

// Puts small shell scripts at the given drive paths that, when started, append
// their own file name to a log in the temporary root. Lets a test see which
// programs were started, in which order.
class RecordingPrograms {
public:
    explicit RecordingPrograms(const TempRoot& root);

    // One recording script at a drive path (`C:\KELVANOR\ERR20.EXE`).
    void Install(std::string_view drivePath) const;
    // Scripts for every notice program of the install directory.
    void InstallNotices() const;

    // The names recorded so far, waiting up to `timeoutMs` until at least
    // `atLeast` names are there.
    std::vector<std::string> Started(std::size_t atLeast = 0, int timeoutMs = 3000) const;

private:
    const TempRoot& root_;
    std::string log_;
};

} // namespace kelvanor::test
