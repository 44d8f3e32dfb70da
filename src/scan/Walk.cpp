#include "scan/Walk.h"

#include "core/InstallLayout.h"
#include "platform/FileSystem.h"

#include <string>
#include <vector>

namespace kelvanor::scan {

int WalkDrive(const platform::Host& host, char driveLetter, ScanProgress& progress) {
    platform::DeleteFile(host, layout::kFileList);

    // The directory table: queue of the directories still to visit and record
    // of every directory found, in the order found. Reserved whole, so a view
    // of a slot stays valid while the enumeration adds to the table.
    std::vector<std::string> table;
    table.reserve(kMaxListedDirectories);
    table.push_back(std::string(1, driveLetter) + ":\\");

    platform::LineWriter fileList(host, layout::kFileList);
    const platform::DriveListing listing(host, driveLetter);
    std::string path;
    for (std::size_t visited = 0; visited < table.size(); ++visited) {
        if (table.size() >= static_cast<std::size_t>(kMaxListedDirectories)) {
            break;
        }
        const std::string_view directory = table[visited];
        path.assign(directory);
        if (path.back() != '\\') {
            path += '\\';
        }
        const std::size_t prefixLength = path.size();
        // A directory that cannot be opened lists nothing; the walk goes on.
        // Only the directory bit of an entry's attribute value decides here,
        // so the walk asks for the kind of each entry: that spares a query of
        // every file.
        listing.EnumerateEntryKinds(directory, [&](const platform::EntryKind& entry) {
            path.resize(prefixLength);
            path.append(entry.name);
            if (!entry.isDirectory) {
                fileList.WriteLine(path);
                return true;
            }
            table.push_back(path);
            WalkStep(progress);
            // The entry that took the last slot ends the enumeration.
            return table.size() < static_cast<std::size_t>(kMaxListedDirectories);
        });
    }
    fileList.Close();

    platform::DeleteFile(host, layout::kDirList);
    platform::LineWriter dirList(host, layout::kDirList);
    for (const std::string& directory : table) {
        dirList.WriteLine(directory);
    }
    dirList.Close();
    return static_cast<int>(table.size());
}

int ListDirectoryFiles(const platform::Host& host, std::string_view directory,
                       platform::LineWriter& fileList, ScanProgress& progress) {
    if (directory.empty()) {
        return 0;
    }
    const platform::DriveListing listing(host, directory.front());
    return ListDirectoryFiles(listing, directory, fileList, progress);
}

int ListDirectoryFiles(const platform::DriveListing& listing, std::string_view directory,
                       platform::LineWriter& fileList, ScanProgress& progress) {
    std::string path(directory);
    if (path.empty() || path.back() != '\\') {
        path += '\\';
    }
    const std::size_t prefixLength = path.size();
    int count = 0;
    listing.EnumeratePlainFiles(directory, [&](std::string_view name) {
        path.resize(prefixLength);
        path.append(name);
        fileList.WriteLine(path);
        ++count;
        CycleStep(progress, 100);
        return true;
    });
    return count;
}

} // namespace kelvanor::scan
