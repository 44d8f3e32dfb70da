// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The one table of reasons: each way a filter value selects a file, and each
// protection that keeps a file out of every found list, with the plain
// sentence a user reads. The results window's tool tips, `kelvanor-scan
// --explain` and the help all read their texts here, so the reason shown is
// always the rule that was applied.

namespace kelvanor::scan {

// Why a file was selected, in the order the rules are tried.
enum class Reason : std::uint8_t {
    None,
    EveryFile,          // "*.*"
    PathHoldsValue,     // a plain value anywhere in the path
    BelowFolder,        // "<folder>\*.*"
    FolderAndExtension, // "<folder>\*.<ext>"
    NameHoldsAtSign,    // "@*.*"
    Attributes,         // "shr": read-only or hidden
    EmptyFile,          // "empty"
    BrowserCache,       // "cache": <Windows directory>\Temporary Internet Files
    UserCache,          // "cache": $XDG_CACHE_HOME
    FlatpakCache,       // "cache": ~/.var/app/<id>/cache
    SnapCache,          // "cache": ~/snap/<name>/<revision>/.cache
    ProfileCache,       // "cache": a cache folder of a Chromium-based program's profile
    RecycleBin,         // "recycled": X:\RECYCLED at the root of a FAT volume
    HomeTrash,          // "recycled": $XDG_DATA_HOME/Trash
    DriveTrash,         // "recycled": X:\.Trash-<uid>, X:\.Trash\<uid>
    CreatedToday,       // "today"
    NameHoldsTilde,     // "~*.*"
    LongExtension,      // "*.~*"
    NameHoldsValue,     // the value (less a leading "*") in the name
};
inline constexpr std::size_t kReasonCount = static_cast<std::size_t>(Reason::NameHoldsValue) + 1;

// What keeps a file out of every found list, whatever the filters say.
enum class Protection : std::uint8_t {
    InstallDirectory,
    SystemCacheFiles,
    ToolTrees,
    DesktopDatabases,
    SystemTrees,
    TrackedFiles,
    ProgramFolders,
    EmptyPlaceholders,
};

struct ReasonEntry {
    Reason reason;
    // A filter value it belongs to, as the help shows it.
    std::string_view filter;
    // The sentence; "{value}" is the filter value, "{word}" the value less a
    // leading "*", "{folder}" and "{extension}" the parts of a folder
    // pattern, "{place}" the folder the scan found the place at.
    std::string_view sentence;
    // The place as the help names it, where the sentence has one.
    std::string_view usualPlace;
};

struct ProtectionEntry {
    Protection protection;
    std::string_view what;     // what is protected, as a heading
    std::string_view sentence; // why, in a sentence
};

// clang-format off
inline constexpr std::array<ReasonEntry, kReasonCount - 1> kReasons = {{
    {Reason::EveryFile, "*.*", "every file", ""},
    {Reason::PathHoldsValue, "MSCREATE.DIR", "the path holds \"{value}\"", ""},
    {Reason::BelowFolder, "C:\\WINDOWS\\TEMP\\*.*", "it lies in {folder}", ""},
    {Reason::FolderAndExtension, "C:\\TEMP\\*.tmp",
     "the path holds \"{folder}\" and the name holds \"{extension}\"", ""},
    {Reason::NameHoldsAtSign, "@*.*", "the name holds \"@\"", ""},
    {Reason::Attributes, "shr", "the file is read-only or hidden", ""},
    {Reason::EmptyFile, "empty", "an empty file", ""},
    {Reason::BrowserCache, "cache", "the browser's cache folder ({place})",
     "C:\\WINDOWS\\Temporary Internet Files"},
    {Reason::UserCache, "cache", "the cache folder of your programs ({place})", "~/.cache"},
    {Reason::FlatpakCache, "cache", "the cache folder of a Flatpak application ({place})",
     "~/.var/app/<application>/cache"},
    {Reason::SnapCache, "cache", "the cache folder of a snap ({place})",
     "~/snap/<name>/<revision>/.cache"},
    {Reason::ProfileCache, "cache",
     "a cache folder of a Chromium-based browser's or program's profile ({place})",
     "Cache, Code Cache, GPUCache, ShaderCache, GrShaderCache or DawnCache beside the "
     "profile's Preferences or Local State, below ~/.config"},
    {Reason::RecycleBin, "recycled", "the recycle bin of this FAT drive ({place})",
     "X:\\RECYCLED"},
    {Reason::HomeTrash, "recycled", "your Trash ({place})", "~/.local/share/Trash"},
    {Reason::DriveTrash, "recycled", "your Trash on this drive ({place})",
     "X:\\.Trash-<your user id>, X:\\.Trash\\<your user id>"},
    {Reason::CreatedToday, "today", "created today", ""},
    {Reason::NameHoldsTilde, "~*.*", "the name holds \"~\"", ""},
    {Reason::LongExtension, "*.~*",
     "more than three characters follow the first \".\" of the name", ""},
    {Reason::NameHoldsValue, "*.tmp", "the name holds \"{word}\"", ""},
}};

inline constexpr std::array<ProtectionEntry, 8> kProtections = {{
    {Protection::InstallDirectory, "The program's own files",
     "C:\\KELVANOR, with its work files and the Safe Area, is never offered; neither is the "
     "system root seen through another drive."},
    {Protection::SystemCacheFiles, "The system's cache files",
     "CACHEVU.DLL, FRMCACHE.DAT, ttfcache and ShellIconCache are needed by the system."},
    {Protection::ToolTrees, "The trees of version control and package managers",
     "Nothing in a .git, .hg, .svn, node_modules, site-packages or dist-packages folder: the "
     "tool owns it, and deleting a file there breaks the repository or the environment."},
    {Protection::DesktopDatabases, "The desktop's databases",
     "share/mime, mimeinfo.cache and icon-theme.cache are written again only when a package "
     "is installed."},
    {Protection::SystemTrees, "The system's own trees",
     "Nothing below /usr, /etc, /boot, /opt, /var/lib, /var/cache, /snap, /bin, /sbin or "
     "/lib* of the host (also seen through a bind mount): the package manager owns them. "
     "/tmp, /var/tmp, /var/log and the homes stay open to the filters."},
    {Protection::TrackedFiles, "Files git tracks",
     "A file listed in the index of the git work tree that holds it (linked work trees and "
     "submodules too) is your work, whatever its name; untracked and ignored files stay open "
     "to the filters."},
    {Protection::ProgramFolders, "Programs' own folders",
     "A folder whose name begins with \".\" directly in a home (~/.config, ~/.ssh, "
     "~/.gnupg, ~/.mozilla, ...) and ~/snap hold programs' settings, keys, profiles and "
     "their locks: only the caches and the trashes named above are offered there."},
    {Protection::EmptyPlaceholders, "Empty placeholders",
     "\"empty\" never offers an empty file whose name begins with \".\" (.keep, .gitkeep), nor "
     "one in Desktop, Documents, Downloads, Music, Pictures, Public, Templates or Videos: "
     "there an empty file is one you made."},
}};
// clang-format on

// The entry of a reason (Reason::None has none: the first entry is given).
const ReasonEntry& EntryOf(Reason reason);

// A found file's selection: its reason, and the slot of the filter value
// that selected it.
struct Selection {
    Reason reason = Reason::None;
    std::uint8_t slot = 0;
    bool selected() const { return reason != Reason::None; }
};

// Why each file of a found list is there, as the scan that wrote the list
// saw it: the filter values, the places the sentences name, and one
// selection a line of the list.
struct FoundReasons {
    std::vector<std::string> values;
    std::array<std::string, kReasonCount> places;
    std::vector<Selection> lines;

    // The filter value that selected line `line` ("" for a line it has no
    // selection for).
    std::string_view ValueOf(std::size_t line) const;
    // The sentence of line `line`: `the name holds ".tmp"`.
    std::string SentenceOf(std::size_t line) const;
    // Both, as the results window tells them:
    // `Selected by "*.tmp": the name holds ".tmp"` ("" for no selection).
    std::string Explain(std::size_t line) const;
};

// The sentence of a reason for a value, with its place.
std::string ReasonSentence(Reason reason, std::string_view value, std::string_view place);

// What the help says of an entry: what the results window says of a file
// that the entry's filter selects, with the place as the help names it.
std::string HelpSentence(const ReasonEntry& entry);

} // namespace kelvanor::scan
