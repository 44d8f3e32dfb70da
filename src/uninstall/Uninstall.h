// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Host.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

// The uninstaller's steps, in the order its windows run them. Each step goes
// on whatever the steps before it did; nothing is reported to the user. On
// drive C every step works in place (platform/TreeRemoval.h, and the deletes
// of platform/FileSystem.h with Mounts::Refuse): no link is followed, and a
// directory that another file system or a bind mount is mounted on keeps its
// files, as does everything below it.

namespace kelvanor::uninstall {

// The question of the uninstall window, with the Safe Area's files or without.
inline constexpr std::string_view kSafeAreaQuestion =
    "          There are files in Safe Area ...\r\n\r\n           Do you want to continue ?";
inline constexpr std::string_view kPlainQuestion = "Do you really want to uninstall ZR Kelvanor ?";

// The one line of the splash-skip marker.
inline constexpr std::string_view kSplashMarkerLine = "Don't load form4";

// The shortcut names searched for, long name first.
inline constexpr std::string_view kShortcutNames[] = {"ZR KELVANOR.LNK", "ZRKELV~1.LNK"};

// The most directories the shortcut search lists on drive C.
inline constexpr std::size_t kDirectoryLimit = 10000;

// What a run may change: the pauses of the windows and the tool that brings
// the desktop's type database up to date ("" leaves it alone). Tests shorten
// the pauses and record the tool.
struct UninstallOptions {
    std::chrono::milliseconds shortcutPause{1000};
    std::chrono::milliseconds progressStep{50};
    std::string typeDatabaseTool = "update-mime-database";
};

// The question of the uninstall window: the Safe Area's when it holds a file.
std::string_view QuestionText(const platform::Host& host);

// Writes C:\KELVANOR\REG.HWD anew with its one line; the main program then
// skips its splash window at its next start. A mounted install directory is
// left as it is.
void WriteSplashMarker(const platform::Host& host);

// Starts C:\KELVANOR\ZRKELVA.EXE; a failure to start it is passed over.
void StartMainProgram(const platform::Host& host);

// Deletes the start-with-Windows value; a Run key that cannot be opened or a
// missing value leave everything as it is.
void DeleteRunValue(const platform::Host& host);

// Called with every directory the shortcut search adds to its table; returns
// false to end the search (the window was closed).
using DirectoryShown = std::function<bool(const std::string& directory)>;

// The full path of the first file of that name on drive C, or "". Lists the
// drive breadth-first from C:\ into a table of at most `limit` directories,
// passing over hidden directories, then looks for the name (also a hidden
// file) in each directory of the table in order.
std::string FindFileOnDrive(const platform::Host& host, std::string_view fileName,
                            const DirectoryShown& shown, std::size_t limit = kDirectoryLimit);

// The first shortcut found: "ZR KELVANOR.LNK", else "ZRKELV~1.LNK"; "" for none.
std::string FindShortcut(const platform::Host& host, const DirectoryShown& shown);

// Deletes the shortcut found when it probes as a file. The program's own
// shortcut also takes the desktop menu entry it names, when that entry is a
// regular file that carries setup's mark (it is looked at before it is
// opened); a file of the same name elsewhere goes alone, and a shortcut that
// cannot be deleted takes nothing along.
void DeleteShortcut(const platform::Host& host, const std::string& shortcut);

// Deletes the document types package that setup registered and returns the
// host directory of the type database to bring up to date; "" when there was
// none. Only setup's own package goes: the record must name
// $XDG_DATA_HOME/mime/packages/kelvanor.xml (the host's data folder), which
// must be a regular file carrying setup's mark; the database is then
// $XDG_DATA_HOME/mime.
std::string RemoveDocumentTypes(const platform::Host& host);

// Deletes the files of the Safe Area and of the install directory, then the
// two directories when they are empty; a mounted one keeps its files.
void DeleteProgramFiles(const platform::Host& host);

// The last step: removes what is left of the install directory tree and
// brings the desktop's type database up to date, on a thread of its own, so
// the window's progress runs meanwhile. The destructor waits for it: the
// program never ends halfway through the removal.
class FinalRemoval {
public:
    FinalRemoval(const platform::Host& host, std::string typeDatabase, std::string tool);
    ~FinalRemoval();
    FinalRemoval(const FinalRemoval&) = delete;
    FinalRemoval& operator=(const FinalRemoval&) = delete;

    // Waits until the removal has ended.
    void Wait();

private:
    std::thread worker_;
};

} // namespace kelvanor::uninstall
