// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ScanSettings.h"
#include "desktop/HomeRules.h"
#include "desktop/VersionControl.h"
#include "platform/EntrySpool.h"
#include "platform/Host.h"
#include "scan/DateCriterion.h"
#include "scan/Progress.h"
#include "scan/Reasons.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The filter matcher: selects, from the file list of a scan, the files that
// the activated filters of C:\KELVANOR\KELVANOR.INI find, into the found list
// C:\KELVANOR\FNDFIL.XLT.
//
// A file-list line is selected when, in this order:
//  1. it contains no fragment of the skip list (the install directory, the
//     system's own cache files, the desktop's databases and the trees of
//     version control and package managers), and does not lie in one of the
//     system's trees that the scanned drive holds (G:\usr\ with G linked to
//     "/");
//  2. one of the thirteen filter rules holds for an activated filter value
//     (each rule applies to the values of its form, see Matcher.cpp; a
//     wildcard pattern matches the whole name part); in a program's own
//     folder (a hidden folder directly in a home, ~/snap) only the places of
//     the desktop's table that "cache" and "recycled" name are open; "empty"
//     passes over placeholders (a name beginning with ".", a file in the
//     user's own directories) and lock files;
//  3. while the date criterion is on: its type is not excluded, and it passes
//     the date criterion test;
//  4. version control does not own it (desktop/VersionControl.h).
// "Contains" ignores letter case (A-Z and the Latin-1 letters); "is" compares
// the whole value exactly, so the value EMPTY is not the keyword "empty".

namespace kelvanor::scan {

// The fragments that keep a path out of every found list, wherever they occur
// in it and in any letter case, each with its protection. The files below
// them are still listed.
struct SkipFragment {
    std::string_view fragment;
    desktop::Protection protection;
};
inline constexpr std::array<SkipFragment, 15> kSkipList = {{
    // The install directory, with the work files and the Safe Area.
    {"C:\\KELVANOR", desktop::Protection::InstallDirectory},
    // Cache files that the system itself needs.
    {"CACHEVU.DLL", desktop::Protection::SystemCacheFiles},
    {"FRMCACHE.DAT", desktop::Protection::SystemCacheFiles},
    {"ttfcache", desktop::Protection::SystemCacheFiles},
    {"SHELLICONCACHE", desktop::Protection::SystemCacheFiles},
    // The trees that version control and package managers own: their files
    // (empty markers, modules named *cache*, *.tmp fixtures) are the tool's
    // own, and deleting one breaks the repository or the environment.
    {"\\.git\\", desktop::Protection::ToolTrees},
    {"\\.hg\\", desktop::Protection::ToolTrees},
    {"\\.svn\\", desktop::Protection::ToolTrees},
    {"\\node_modules\\", desktop::Protection::ToolTrees},
    {"\\site-packages\\", desktop::Protection::ToolTrees},
    {"\\dist-packages\\", desktop::Protection::ToolTrees},
    // The desktop's generated databases: the MIME database (with the
    // program's own document types) and the desktop and icon caches, which
    // their tools write again only when a package is installed.
    {"\\share\\mime\\", desktop::Protection::DesktopDatabases},
    {"mimeinfo.cache", desktop::Protection::DesktopDatabases},
    {"icon-theme.cache", desktop::Protection::DesktopDatabases},
    // The program's own temporary copies: one that a crash left beside a
    // restored file is the program's, never the user's.
    {".kvtmp-", desktop::Protection::InstallDirectory},
}};

// The filter table holds at most this many values.
inline constexpr int kFilterTableSlots = 100;

// What the matcher is given at the start of the matching.
struct MatchSettings {
    std::string windowsDir; // the browser's cache directory lies below it
    // The scanned drive: where it holds the user's cache and trash folders,
    // the programs' and the user's folders and the system's trees, and the
    // work trees of its files, are worked out for it (0: none of these).
    char driveLetter = 0;
    // Whether the drive is a FAT volume, whose root may hold the recycle bin
    // X:\RECYCLED\; asked of the drive when not given.
    std::optional<bool> fatVolume;
    ExcludeFlags excludeFlags{};
    DateCriterion dateCriterion;
    long long fileCount = 0; // maximum of the progress bar
    // Threads that read the files for the rules ahead of the line being
    // written: 1 reads every file on the calling thread; 0 takes as many as
    // the machine runs at once. The found list is the same bytes either way.
    int threads = 0;
    // The entries the listing read of the files of the list, one a line:
    // a line's file is then not read again (nothing: every file is read).
    platform::EntrySpool* listedEntries = nullptr;
    // The working copies and repositories that the listing found in the
    // folders of the list (nothing: each folder is looked at).
    const desktop::MarkedFolders* markedFolders = nullptr;
    // Where given, told of each line that a filter selects but a protection
    // keeps from the found list, in file-list order, on the calling thread.
    std::function<void(std::string_view path, const Selection& selection)> kept;
};

// Matches every line of the file list and writes the selected lines, in
// order, to a fresh found list; one step of a 0..fileCount bar per line.
// Today's date is asked of `clock` on the calling thread, in file-list order,
// as often as the rules ask for it.
// Returns the number of files found. When the configuration file is not
// there, no found list is written and the result is 0. `writeError`, when
// given, receives 0 or the errno with which the found list could not be
// written whole; such a list is not left behind. `reasons`, when given,
// receives why each line of the found list was selected.
int MatchFiles(const platform::Host& host, std::string_view fileListPath,
               const MatchSettings& settings, ScanProgress& progress, const Clock& clock,
               int* writeError = nullptr, FoundReasons* reasons = nullptr);

} // namespace kelvanor::scan
