// SPDX-License-Identifier: GPL-3.0-or-later
#include "uninstall/Uninstall.h"

#include "core/InstallLayout.h"
#include "core/Probes.h"
#include "core/SetupRecord.h"
#include "platform/FileSystem.h"
#include "platform/Install.h"
#include "platform/Process.h"
#include "platform/RunKey.h"
#include "platform/TextFile.h"
#include "platform/TreeRemoval.h"

#include <optional>
#include <vector>

namespace kelvanor::uninstall {

namespace {

constexpr std::string_view kDriveRoot = "C:\\";
constexpr std::string_view kInstallFiles = "C:\\KELVANOR\\*.*";

// A directory of the table followed by a name: "C:\" + "A", "C:\A" + "\B".
std::string JoinPath(const std::string& directory, std::string_view name) {
    std::string path = directory;
    if (path != kDriveRoot) {
        path += '\\';
    }
    path += name;
    return path;
}

// A host path with its empty and "." components left out ("/a//b/./c" is
// "/a/b/c"); "" for a path that is not absolute or climbs with "..".
std::string PlainHostPath(std::string_view path) {
    if (path.empty() || path.front() != '/') {
        return {};
    }
    std::string plain;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
        if (part == "..") {
            return {};
        }
        if (!part.empty() && part != ".") {
            plain += '/';
            plain += part;
        }
    }
    return plain.empty() ? "/" : plain;
}

} // namespace

std::string_view QuestionText(const platform::Host& host) {
    return ProbeFile(host, layout::kSafeAreaPattern) == 0 ? kSafeAreaQuestion : kPlainQuestion;
}

void WriteSplashMarker(const platform::Host& host) {
    // An install directory that another file system is mounted on keeps its
    // files as they are, the marker too.
    if (platform::CheckDirectoryInPlace(host, layout::kInstallDir) != 0) {
        return;
    }
    platform::DeleteFile(host, layout::kSplashMarker, platform::Mounts::Refuse);
    std::string line(kSplashMarkerLine);
    line += "\r\n";
    platform::WriteFileBytes(host, layout::kSplashMarker, line);
}

void StartMainProgram(const platform::Host& host) {
    platform::StartProgram(host, layout::kMainProgram);
}

void DeleteRunValue(const platform::Host& host) {
    // Deleting never makes the autostart folder: a key that is not there
    // cannot be opened and stays as it is.
    platform::DeleteRunValue(host, layout::kRunValueName);
}

std::string FindFileOnDrive(const platform::Host& host, std::string_view fileName,
                            const DirectoryShown& shown, std::size_t limit) {
    std::vector<std::string> table{std::string(kDriveRoot)};
    const platform::DriveListing listing(host, 'C');
    bool stopped = false;
    for (std::size_t next = 0; next < table.size() && table.size() < limit && !stopped; ++next) {
        const std::string listed = table[next]; // the table grows while it is listed
        listing.EnumerateDirectory(listed, [&](const platform::DirectoryEntry& entry) {
            if ((entry.attributes & platform::kDirectory) == 0 ||
                (entry.attributes & (platform::kHidden | platform::kSystem)) != 0) {
                return true;
            }
            if (table.size() >= limit) {
                return false;
            }
            table.push_back(JoinPath(listed, entry.name));
            stopped = !shown(table.back());
            return !stopped;
        });
    }
    if (stopped) {
        return {};
    }
    platform::EntryQuery query(host);
    for (const std::string& directory : table) {
        std::string candidate = JoinPath(directory, fileName);
        auto info = query.Query(candidate);
        if (info && (info->attributes & platform::kDirectory) == 0) {
            return candidate;
        }
    }
    return {};
}

std::string FindShortcut(const platform::Host& host, const DirectoryShown& shown) {
    bool ended = false;
    auto watch = [&](const std::string& directory) {
        ended = !shown(directory);
        return !ended;
    };
    for (std::string_view name : kShortcutNames) {
        std::string found = FindFileOnDrive(host, name, watch);
        if (!found.empty() || ended) {
            return found;
        }
    }
    return {};
}

void DeleteShortcut(const platform::Host& host, const std::string& shortcut) {
    if (shortcut.empty() || ProbeFile(host, shortcut) != 0) {
        return;
    }
    // Only the program's own shortcut names a menu entry; read it before it goes.
    std::string menuEntry;
    if (shortcut == layout::kShortcutPath) {
        menuEntry = platform::ReadRecordLine(host, shortcut).value_or(std::string());
    }
    if (platform::DeleteFile(host, shortcut, platform::Mounts::Refuse) != 0) {
        return; // a shortcut in a mounted directory stays, and so does its entry
    }
    if (!menuEntry.empty()) {
        platform::DeleteMarkedHostFile(menuEntry, layout::kMenuEntryMark);
    }
}

std::string RemoveDocumentTypes(const platform::Host& host) {
    // Setup writes its package to one place only, in the user's data folder,
    // and the record names it there; a record naming anything else is not
    // setup's and decides nothing.
    const std::string dataHome = PlainHostPath(host.userPlaces().dataHome);
    if (dataHome.empty() || dataHome == "/") {
        return {};
    }
    const std::string package = dataHome + "/" + std::string(layout::kDocumentTypesPackage);
    const std::optional<std::string> recorded =
        platform::ReadRecordLine(host, layout::kDocumentTypesRecord);
    if (!recorded || PlainHostPath(*recorded) != package ||
        platform::DeleteMarkedHostFile(package, layout::kDocumentTypesMark) != 0) {
        return {};
    }
    return dataHome + "/" + std::string(layout::kTypeDatabase);
}

void DeleteProgramFiles(const platform::Host& host) {
    platform::DeleteFiles(host, layout::kSafeAreaPattern, platform::Mounts::Refuse);
    platform::DeleteFiles(host, kInstallFiles, platform::Mounts::Refuse);
    platform::RemoveDirectory(host, layout::kSafeArea, platform::Mounts::Refuse);
    platform::RemoveDirectory(host, layout::kInstallDir, platform::Mounts::Refuse);
}

FinalRemoval::FinalRemoval(const platform::Host& host, std::string typeDatabase, std::string tool)
    : worker_([host, typeDatabase = std::move(typeDatabase), tool = std::move(tool)] {
          platform::RemoveTreeInPlace(host, layout::kInstallDir);
          if (!typeDatabase.empty() && !tool.empty()) {
              platform::RunProgramAndWait(tool, {typeDatabase});
          }
      }) {}

FinalRemoval::~FinalRemoval() {
    Wait();
}

void FinalRemoval::Wait() {
    if (worker_.joinable()) {
        worker_.join();
    }
}

} // namespace kelvanor::uninstall
