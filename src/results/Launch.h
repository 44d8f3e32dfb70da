// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace kelvanor {

// What Launch does with a found file.
struct LaunchAction {
    // Started as a program, the path its whole command line; else opened as
    // a document with the desktop's program for it.
    bool asProgram = false;
    // The working directory of a document: its folder, the path up to its
    // last backslash (the whole path when it has none).
    std::string documentFolder;
};

// A path whose last three characters are "EXE" or "COM", in any letter case,
// is a program (RUN.exe, and COMPLEXE, which has no extension); any other
// path a document (SETUP.EXE.BAK).
LaunchAction LaunchActionOf(std::string_view path);

} // namespace kelvanor
