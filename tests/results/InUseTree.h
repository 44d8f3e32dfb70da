// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Found files that stand differently by the time a cleaning command runs:
// some as they were listed, some held by another running program (a flock,
// a POSIX record lock, an OFD lock, merely open, mapped with its descriptor
// closed), some written since the list was loaded (appended to; rewritten
// with as many bytes; rewritten so and its modification time put back, as
// `touch -r` does) and one that another file was renamed over (same length
// and modification time, another inode). The list is loaded from a real found list as the results
// window loads it. The engine's tests and the window's tests share it.
#include "HeldFile.h"
#include "core/InstallLayout.h"
#include "safearea/SafeArea.h"
#include "scan/FoundList.h"
#include "support/TempRoot.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace kelvanor::test {

enum class Stands {
    Unchanged,
    Flocked,
    PosixLocked,
    OfdLocked,
    Open,
    Mapped,
    Appended,
    Rewritten,
    Touched,
    Replaced,
};

struct InUseFile {
    std::string path; // drive path
    Stands stands = Stands::Unchanged;
    std::string listed; // the bytes when the list was loaded
    std::string now;    // the bytes when the command runs

    bool InUse() const {
        return stands == Stands::Flocked || stands == Stands::PosixLocked ||
               stands == Stands::OfdLocked || stands == Stands::Open || stands == Stands::Mapped;
    }
    bool Changed() const {
        return stands == Stands::Appended || stands == Stands::Rewritten ||
               stands == Stands::Touched || stands == Stands::Replaced;
    }
};

class InUseTree {
public:
    InUseTree() {
        const std::pair<Stands, const char*> order[] = {
            {Stands::Unchanged, "plain"},   {Stands::Flocked, "flocked"},
            {Stands::PosixLocked, "lock"},  {Stands::Unchanged, "plain"},
            {Stands::OfdLocked, "ofd"},     {Stands::Open, "open"},
            {Stands::Appended, "append"},   {Stands::Unchanged, "plain"},
            {Stands::Rewritten, "rewrite"}, {Stands::Replaced, "replace"},
            {Stands::Mapped, "mapped"},     {Stands::Touched, "touched"},
        };
        auto found = root.Drive('D').Dir("FOUND");
        std::string foundList;
        for (const auto& [stands, kind] : order) {
            InUseFile file;
            const std::string name = "f" + std::to_string(files.size()) + "-" + kind + ".tmp";
            file.path = found.DrivePath() + "\\" + name;
            file.stands = stands;
            file.listed = "listed bytes of " + name;
            file.now = file.listed;
            found.File(name, file.listed);
            SetOldTime(root.HostPath(file.path));
            foundList += file.path + "\r\n";
            files.push_back(std::move(file));
        }
        root.Write(layout::kFoundList, foundList);
        // As the results window gets it: every path with the file it names.
        LoadFoundList(root.host(), layout::kFoundList, listed,
                      [this](std::string_view path, long long length) {
                          loaded.emplace_back(path);
                          listedTotal += length;
                      });
    }

    // What happens after the list was loaded: children take hold of their
    // files, other files are written or replaced. False when a child could
    // not hold its file.
    bool Change() {
        bool allHeld = true;
        for (InUseFile& file : files) {
            const std::string host = root.HostPath(file.path);
            switch (file.stands) {
            case Stands::Unchanged:
                break;
            case Stands::Flocked:
            case Stands::PosixLocked:
            case Stands::OfdLocked:
            case Stands::Open:
            case Stands::Mapped: {
                const Hold how = file.stands == Stands::Flocked       ? Hold::Flock
                                 : file.stands == Stands::PosixLocked ? Hold::PosixLock
                                 : file.stands == Stands::OfdLocked   ? Hold::OfdLock
                                 : file.stands == Stands::Mapped      ? Hold::Mapped
                                                                      : Hold::Open;
                holders.push_back(std::make_unique<HeldFile>(host, how));
                allHeld = allHeld && holders.back()->held();
                break;
            }
            case Stands::Appended:
                file.now += " and more";
                std::ofstream(host, std::ios::app) << " and more";
                break;
            case Stands::Rewritten:
                // As many bytes as before: only the modification time tells.
                file.now.assign(file.listed.size(), 'w');
                std::ofstream(host, std::ios::in | std::ios::out) << file.now;
                break;
            case Stands::Touched: {
                // As many bytes, and the modification time put back: only the
                // change time tells, once it has moved past the listed one.
                file.now.assign(file.listed.size(), 't');
                const std::int64_t listedChange = ChangeTimeOf(host);
                std::ofstream(host, std::ios::in | std::ios::out) << file.now;
                SetOldTime(host);
                for (int again = 0; again < 1'000'000 && ChangeTimeOf(host) == listedChange;
                     ++again) {
                    SetOldTime(host);
                }
                break;
            }
            case Stands::Replaced: {
                // Another file with as many bytes and the same modification
                // time: only the inode tells.
                file.now.assign(file.listed.size(), 'r');
                const std::string other = host + ".other";
                std::ofstream(other) << file.now;
                SetOldTime(other);
                std::filesystem::rename(other, host);
                break;
            }
            }
        }
        return allHeld;
    }

    std::vector<std::string> Paths() const {
        std::vector<std::string> paths;
        for (const InUseFile& file : files) {
            paths.push_back(file.path);
        }
        return paths;
    }

    // Whether a command keeps the file: one in use always, one changed since
    // the list was loaded when the command knows the listing.
    static bool Kept(const InUseFile& file, bool againstListing) {
        return file.InUse() || (againstListing && file.Changed());
    }
    int Deletable(bool againstListing) const {
        int deletable = 0;
        for (const InUseFile& file : files) {
            deletable += Kept(file, againstListing) ? 0 : 1;
        }
        return deletable;
    }
    // The length each file is counted out with: the length it was listed
    // with, so that a file kept because it changed takes out of the counters
    // what it brought in.
    std::vector<long long> ListedSizes() const {
        std::vector<long long> sizes;
        for (const InUseFile& file : files) {
            sizes.push_back(static_cast<long long>(file.listed.size()));
        }
        return sizes;
    }

    // What the files and the Safe Area show that the command should not have
    // left; "" when every kept file has its bytes and no saved copy, and every
    // other file is gone (with its saved copy when `saved`).
    std::string Mismatches(bool saved, bool againstListing = true) const {
        std::string wrong;
        std::size_t copies = 0;
        for (const InUseFile& file : files) {
            const std::string copy = SavedCopyPath(EncodeSavedName(file.path));
            if (Kept(file, againstListing)) {
                if (!root.Exists(file.path) || root.Read(file.path) != file.now) {
                    wrong += file.path + " lost its bytes; ";
                }
                if (root.Exists(copy)) {
                    wrong += file.path + " has a saved copy; ";
                }
                continue;
            }
            if (root.Exists(file.path)) {
                wrong += file.path + " was not deleted; ";
            }
            if (saved) {
                ++copies;
                if (root.Read(copy) != file.now) {
                    wrong += file.path + " has no saved copy of its bytes; ";
                }
            }
        }
        const std::string safeArea = root.HostPath(layout::kSafeArea);
        const std::size_t inSafeArea =
            std::filesystem::exists(safeArea) ? HostEntries(safeArea).size() : 0;
        if (inSafeArea != copies) {
            wrong += "the Safe Area holds " + std::to_string(inSafeArea) + " entries, not " +
                     std::to_string(copies) + "; ";
        }
        return wrong;
    }

    TempRoot root;
    ListedFiles listed;
    std::vector<std::string> loaded; // the paths as the load handed them out
    long long listedTotal = 0;
    std::vector<InUseFile> files;
    std::vector<std::unique_ptr<HeldFile>> holders;

private:
    static std::int64_t ChangeTimeOf(const std::string& hostPath) {
        struct stat st {};
        ::stat(hostPath.c_str(), &st);
        return static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
    }
    static void SetOldTime(const std::string& hostPath) {
        const struct timespec times[2] = {{978'350'400, 0}, {978'350'400, 0}}; // 2001-01-01
        ::utimensat(AT_FDCWD, hostPath.c_str(), times, 0);
    }
};

} // namespace kelvanor::test
