// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Host.h"

#include <span>
#include <string>
#include <string_view>

// The messages of the notice programs. One program is installed under every
// notice name of the install directory (ERR20.EXE, err47.exe, ...); the name
// it was started under chooses its message from this table.

namespace kelvanor::notice {

enum class NoticeIcon { Warning, Information };

// One row of the notice table.
struct NoticeEntry {
    std::string_view name; // installed file name, as in the install directory
    NoticeIcon icon;
    std::string_view message;
};

// What a notice window shows.
struct Notice {
    std::string title;
    std::string message;
    NoticeIcon icon = NoticeIcon::Warning;
};

// The title of every notice window.
inline constexpr std::string_view kNoticeTitle = "ZR Kelvanor";

// Every notice program with its message, in the order of the install layout.
std::span<const NoticeEntry> NoticeTable();

// The last component of a program path as the program was started
// ("/x/drives/C/KELVANOR/ERR20.EXE" -> "ERR20.EXE").
std::string_view ProgramBaseName(std::string_view programPath);

// The notice for the name the program was started under. Names are compared
// without regard to letter case, with or without ".EXE". ERR72.EXE adds the
// drive error line that the disk cleaner left in C:\KELVANOR\DVERR.XLT; an
// unknown name gets a general message.
Notice NoticeFor(std::string_view programName, const platform::Host& host);

} // namespace kelvanor::notice
