#include "uninstall/Uninstall.h"

#include "core/InstallLayout.h"
#include "core/Probes.h"
#include "platform/FileSystem.h"
#include "platform/Install.h"
#include "platform/Process.h"
#include "platform/RunKey.h"
#include "platform/TextFile.h"
#include "platform/TreeRemoval.h"
#include "uninstall/SetupRecord.h"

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

} // namespace

std::string_view QuestionText(const platform::Host& host) {
    return ProbeFile(host, layout::kSafeAreaPattern) == 0 ? kSafeAreaQuestion : kPlainQuestion;
}

void WriteSplashMarker(const platform::Host& host) {
    platform::DeleteFile(host, layout::kSplashMarker);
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
    if (shortcut == kShortcutPath) {
        menuEntry = platform::ReadRecordLine(host, shortcut).value_or(std::string());
    }
    if (platform::DeleteFile(host, shortcut) != 0) {
        return;
    }
    if (!menuEntry.empty()) {
        platform::DeleteMarkedHostFile(menuEntry, kMenuEntryMark);
    }
}

std::string RemoveDocumentTypes(const platform::Host& host) {
    const std::string package =
        platform::ReadRecordLine(host, kDocumentTypesRecord).value_or(std::string());
    // A package lies in <database>/packages; a record naming anything else
    // is not setup's.
    constexpr std::string_view kPackages = "/packages/";
    const std::size_t at = package.rfind(kPackages);
    if (at == std::string::npos || at == 0 ||
        package.find('/', at + kPackages.size()) != std::string::npos ||
        platform::DeleteMarkedHostFile(package, kDocumentTypesMark) != 0) {
        return {};
    }
    return package.substr(0, at);
}

void DeleteProgramFiles(const platform::Host& host) {
    platform::DeleteFiles(host, layout::kSafeAreaPattern);
    platform::DeleteFiles(host, kInstallFiles);
    platform::RemoveDirectory(host, layout::kSafeArea);
    platform::RemoveDirectory(host, layout::kInstallDir);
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
