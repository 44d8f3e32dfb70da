#include "scan/Walk.h"

#include "core/InstallLayout.h"
#include "platform/FileSystem.h"
#include "scan/WorkAhead.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kelvanor::scan {

namespace {

// What a listing hands out: every entry with its kind (the walk), or the
// plain files only (the fast listing).
enum class Listed { EntryKinds, PlainFiles };

// Helpers list at most this many directories ahead of the writer, and hold at
// most this many bytes of names of one directory: a longer directory is left
// to the writer, which lists it itself as it writes, so the memory a walk
// holds stays bounded whatever the drive looks like.
constexpr std::size_t kDirectoriesAhead = 256;
constexpr std::size_t kHeldNameBytes = 64 * 1024;

// Marks a directory among the name ends of a held listing.
constexpr std::uint32_t kDirectoryMark = 0x80000000u;

// One directory to list, with its entries when a helper listed it ahead.
struct DirectoryJob {
    std::string directory;
    std::string names;               // the names back to back
    std::vector<std::uint32_t> ends; // end of each name in `names`, kDirectoryMark for a directory
    bool whole = false;              // `names` holds the whole listing
};

// Lists the directories pushed to it in push order, each with the entries in
// the order the host returns them, whether a helper listed it ahead or the
// writer lists it itself.
class DirectoryLister {
public:
    DirectoryLister(const platform::DriveListing& listing, Listed what, int threads)
        : listing_(listing), what_(what), ahead_(HelpersFor(threads), kDirectoriesAhead,
                                                 [this](DirectoryJob& job, int) { Hold(job); }) {}

    void Push(std::string directory) {
        DirectoryJob job;
        job.directory = std::move(directory);
        ahead_.Push(std::move(job));
    }

    std::size_t pending() const { return ahead_.pending(); }

    // Calls begin(directory) for the oldest directory pushed and not yet
    // listed, then visit(name, isDirectory) for each of its entries until
    // visit returns false.
    template <typename Begin, typename Visit> void ListNext(Begin&& begin, Visit&& visit) {
        bool prepared = false;
        DirectoryJob& job = ahead_.Next(prepared);
        begin(std::string_view(job.directory));
        if (prepared && job.whole) {
            std::size_t start = 0;
            for (const std::uint32_t end : job.ends) {
                const std::size_t stop = end & ~kDirectoryMark;
                if (!visit(std::string_view(job.names).substr(start, stop - start),
                           (end & kDirectoryMark) != 0)) {
                    break;
                }
                start = stop;
            }
        } else {
            List(job.directory, visit);
        }
        ahead_.Pop();
    }

private:
    // A directory that cannot be listed lists nothing.
    template <typename Visit> void List(std::string_view directory, Visit&& visit) const {
        if (what_ == Listed::EntryKinds) {
            listing_.EnumerateEntryKinds(directory, [&](const platform::EntryKind& entry) {
                return visit(entry.name, entry.isDirectory);
            });
        } else {
            listing_.EnumeratePlainFiles(directory,
                                         [&](std::string_view name) { return visit(name, false); });
        }
    }

    // On a helper: the listing of one directory, unless it is too long to hold.
    void Hold(DirectoryJob& job) const {
        job.whole = true;
        List(job.directory, [&](std::string_view name, bool isDirectory) {
            if (job.names.size() + name.size() > kHeldNameBytes) {
                job.whole = false;
                return false;
            }
            job.names.append(name);
            job.ends.push_back(static_cast<std::uint32_t>(job.names.size()) |
                               (isDirectory ? kDirectoryMark : 0));
            return true;
        });
        if (!job.whole) {
            job.names = std::string();
            job.ends = std::vector<std::uint32_t>();
        }
    }

    const platform::DriveListing& listing_;
    const Listed what_;
    WorkAhead<DirectoryJob> ahead_; // last: its helpers use the members above
};

// Sets `path` to the directory with its trailing "\" and returns its length.
std::size_t SetPrefix(std::string& path, std::string_view directory) {
    path.assign(directory);
    if (path.empty() || path.back() != '\\') {
        path += '\\';
    }
    return path.size();
}

} // namespace

int WalkDrive(const platform::Host& host, char driveLetter, ScanProgress& progress,
              const WalkOptions& options, long long* fileLines) {
    platform::DeleteFile(host, layout::kFileList);

    // The directory table: queue of the directories still to visit and record
    // of every directory found, in the order found.
    std::vector<std::string> table;
    table.reserve(kMaxListedDirectories);
    table.push_back(std::string(1, driveLetter) + ":\\");

    platform::LineWriter fileList(host, layout::kFileList);
    const platform::DriveListing listing(host, driveLetter);
    // Only the directory bit of an entry's attribute value decides here, so
    // the walk asks for the kind of each entry: that spares a query of every
    // file. Every directory goes to the lister as it is found, in table order.
    DirectoryLister lister(listing, Listed::EntryKinds, ScanThreads(options.threads));
    lister.Push(table.front());
    std::string path;
    std::size_t prefixLength = 0;
    long long files = 0;
    for (std::size_t visited = 0; visited < table.size(); ++visited) {
        if (table.size() >= static_cast<std::size_t>(kMaxListedDirectories)) {
            break;
        }
        // A directory that cannot be opened lists nothing; the walk goes on.
        lister.ListNext(
            [&](std::string_view directory) { prefixLength = SetPrefix(path, directory); },
            [&](std::string_view name, bool isDirectory) {
                path.resize(prefixLength);
                path.append(name);
                if (!isDirectory) {
                    fileList.WriteLine(path);
                    ++files;
                    return true;
                }
                table.push_back(path);
                lister.Push(path);
                WalkStep(progress);
                // The entry that took the last slot ends the enumeration.
                return table.size() < static_cast<std::size_t>(kMaxListedDirectories);
            });
    }
    // A file list that could not be written whole is gone.
    const bool whole = fileList.Close() == 0;
    if (fileLines != nullptr) {
        *fileLines = whole ? files : 0;
    }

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
    std::string path;
    const std::size_t prefixLength = SetPrefix(path, directory);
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

long long ListDirectoryListFiles(const platform::DriveListing& listing,
                                 platform::LineReader& directoryList,
                                 platform::LineWriter& fileList, ScanProgress& progress,
                                 const WalkOptions& options) {
    DirectoryLister lister(listing, Listed::PlainFiles, ScanThreads(options.threads));
    std::string path;
    std::size_t prefixLength = 0;
    long long count = 0;
    bool moreLines = true;
    std::string_view line;
    for (;;) {
        // The directory list is read only as far ahead as the helpers list.
        while (moreLines && lister.pending() < kDirectoriesAhead) {
            moreLines = directoryList.Next(line);
            if (moreLines) {
                lister.Push(std::string(line));
            }
        }
        if (lister.pending() == 0) {
            return count;
        }
        lister.ListNext(
            [&](std::string_view directory) { prefixLength = SetPrefix(path, directory); },
            [&](std::string_view name, bool) {
                path.resize(prefixLength);
                path.append(name);
                fileList.WriteLine(path);
                ++count;
                CycleStep(progress, 100);
                return true;
            });
    }
}

} // namespace kelvanor::scan
