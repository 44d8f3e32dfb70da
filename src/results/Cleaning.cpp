// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/Cleaning.h"

#include "desktop/TrashLayout.h"
#include "platform/FileSystem.h"
#include "platform/FilesInUse.h"
#include "platform/Trash.h"
#include "safearea/SafeArea.h"
#include "scan/FoundList.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <numeric>
#include <span>
#include <unordered_map>
#include <unordered_set>

namespace kelvanor {

namespace {

// What one command keeps: the files in use when it started, read once for
// all its files, and the files that are no longer the listed ones. Asked for
// the paths in the order of the list.
class Keeping {
public:
    explicit Keeping(const ListedFiles* listed) : inUse_(platform::FilesInUse::Read()) {
        if (listed != nullptr) {
            listed_.emplace(*listed);
        }
    }

    platform::FileCheck Of(std::string_view path) {
        if (listed_) {
            return listed_->CheckOf(path, &inUse_);
        }
        platform::FileCheck check;
        check.inUse = &inUse_;
        return check;
    }

    // For a file the list may not show, which goes with one it does (the
    // .trashinfo of a trash entry): checked against the listing when the list
    // named it with a file, else for being in use only.
    platform::FileCheck OfCompanion(std::string_view path) {
        platform::FileCheck check = Of(path);
        if (!check.listed) {
            check.againstListing = false;
        }
        return check;
    }

private:
    const platform::FilesInUse inUse_;
    std::optional<ListedFiles::Reader> listed_;
};

// The length by which a file leaves the counters: what the list counted it
// with when it was listed (0 for a file missing then), so a file kept because
// it grew since takes out no more than it brought in; the length read just
// before otherwise.
long long CountedLength(const platform::FileCheck& check, long long lengthNow) {
    if (!check.againstListing) {
        return lengthNow;
    }
    return check.listed ? static_cast<long long>(check.listed->size) : 0;
}

// Why a delete that failed with `error` left its file; nothing when the file
// was gone already.
std::optional<Kept> KeptByDelete(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return std::nullopt;
    case EBUSY:
        return Kept::InUse;
    case ESTALE:
    case ELOOP:
        return Kept::Changed;
    case EXDEV:
        return Kept::Elsewhere;
    case EISDIR:
    case EINVAL:
        return Kept::NotAFile;
    default:
        return Kept::NotDeleted;
    }
}

// Why a copy into the Safe Area that failed with `error` left its source;
// nothing when the source was gone already.
std::optional<Kept> KeptByCopy(const platform::Host& host, std::string_view path, int error) {
    switch (error) {
    case EBUSY:
    case ESTALE:
    case EXDEV:
    case EINVAL:
        return KeptByDelete(error);
    case EILSEQ:
        return Kept::NotSaved; // its saved name would not lead back to it
    default:
        break;
    }
    // The other failures may be the source's or the Safe Area's.
    const auto source = platform::QueryEntry(host, path);
    if (!source) {
        return std::nullopt;
    }
    if ((source->attributes & platform::kDirectory) != 0) {
        return Kept::NotAFile;
    }
    if (error == ENOSPC || error == EDQUOT) {
        return Kept::SafeAreaFull;
    }
    return Kept::NotSaved;
}

using desktop::kTrashFiles;
using desktop::kTrashInfo;
using desktop::kTrashInfoEnd;
using desktop::kTrashSizes;
using desktop::SizesLineEntry;
using desktop::TrashPart;

// Tells the trash entry a path belongs to, from the path alone, against the
// trash folders of its drive (worked out once per drive).
class TrashFinder {
public:
    explicit TrashFinder(const platform::Host& host) : host_(host) {}

    std::optional<TrashPart> Of(std::string_view path) {
        if (path.size() < 3 || !platform::IsDriveLetter(platform::DriveLetterOf(path[0]))) {
            return std::nullopt;
        }
        const char letter = platform::DriveLetterOf(path[0]);
        auto [place, fresh] = folders_.try_emplace(letter);
        if (fresh) {
            place->second = desktop::TrashFolders(host_, letter);
        }
        return desktop::TrashPartOf(path, place->second);
    }

private:
    const platform::Host& host_;
    std::map<char, std::vector<std::string>> folders_;
};

// A batch is made durable at once when it holds this many files or bytes.
// The first batch holds one file and each next one twice as many, up to the
// limit: the first files leave the list at once, and a long list is still
// flushed in full batches.
constexpr std::size_t kBatchFiles = 256;
constexpr std::uint64_t kBatchBytes = 64ULL << 20;

// One cleaning command over its paths: deletes them in order (the save
// commands copy them into the Safe Area first, in batches), keeps what must
// be kept, then makes whole the trash entries it touched.
class Command {
public:
    Command(const platform::Host& host, const ListedFiles* listed, bool saves,
            const CountOut& countOut)
        : host_(host), countOut_(countOut), keeping_(listed), deletion_(host), trash_(host) {
        if (saves) {
            batch_ = std::make_unique<SafeAreaBatch>(host);
        }
    }

    void Run(std::span<const std::string_view> paths) {
        std::vector<std::string_view> again;
        for (const std::string_view path : paths) {
            if (!seen_.try_emplace(path, false).second) {
                again.push_back(path); // the same file as before: acted on once
                continue;
            }
            const platform::FileCheck check = keeping_.Of(path);
            // Trash entries are made whole on the list's own drive only.
            const bool onDrive =
                check.drive == 0 || (!path.empty() && platform::DriveLetterOf(path[0]) ==
                                                          platform::DriveLetterOf(check.drive));
            const std::optional<TrashPart> part =
                onDrive ? trash_.Of(path) : std::optional<TrashPart>();
            if (!part) {
                Act(path, check, true);
                continue;
            }
            if (part->kind == TrashPart::Kind::Sizes) {
                Sizes(part->folder).listed = path;
                continue;
            }
            TrashEntry& entry = Entry(*part);
            if (part->kind == TrashPart::Kind::EntryInfo) {
                entry.info = path; // goes after its entry, or not at all
            } else {
                Act(path, check, true);
            }
        }
        Flush();
        FinishTrashEntries();
        // A second entry of a path leaves the list as its first did.
        for (const std::string_view path : again) {
            if (!seen_[path]) {
                Out(keeping_.Of(path), 0);
            }
        }
    }

    CleanCounts counts;
    std::optional<Kept> firstKept;
    std::vector<GoneWith> goneWith;

private:
    // A trash entry that files of the command belong to.
    struct TrashEntry {
        std::string folder;
        std::string name;
        std::optional<std::string_view> info; // its .trashinfo, when the command has it
    };
    // The directorysizes of a trash folder the command touched.
    struct TrashSizes {
        std::optional<std::string_view> listed; // when the command has it
    };
    // A path of the save batch, with what is checked of its file before the
    // copy and again before the delete.
    struct PendingFile {
        std::string_view path;
        platform::FileCheck check;
        bool listed; // an entry of the command's list
    };

    TrashEntry& Entry(const TrashPart& part) {
        const std::string key = part.folder + '\0' + part.entry;
        auto [at, fresh] = entryIndex_.try_emplace(key, entries_.size());
        if (fresh) {
            entries_.push_back(TrashEntry{part.folder, part.entry, std::nullopt});
            (void)Sizes(part.folder);
        }
        return entries_[at->second];
    }
    TrashSizes& Sizes(const std::string& folder) {
        auto [at, fresh] = sizesIndex_.try_emplace(folder, sizes_.size());
        if (fresh) {
            sizes_.emplace_back(folder, TrashSizes{});
        }
        return sizes_[at->second].second;
    }

    // An entry of the list leaves it.
    void Out(const platform::FileCheck& check, long long lengthNow) {
        if (countOut_) {
            countOut_(CountedLength(check, lengthNow));
        }
    }
    void Keep(std::string_view path, Kept why, bool listed) {
        if (!listed) {
            return;
        }
        counts.kept.Add(why, path);
        if (!firstKept) {
            firstKept = why;
        }
        seen_[path] = true;
    }
    // What became of a file after its delete (or its copy) ended with `error`.
    void Ended(std::string_view path, const platform::FileCheck& check, int error,
               std::optional<Kept> kept, long long length, bool listed) {
        if (error == 0) {
            if (listed) {
                ++counts.deleted;
                Out(check, length);
            } else {
                goneWith.push_back(GoneWith{std::string(path), CountedLength(check, length)});
            }
        } else if (kept) {
            Keep(path, *kept, listed);
        } else if (listed) {
            Out(check, 0); // gone already
        }
    }

    // Deletes the file, or adds it to the save batch.
    void Act(std::string_view path, const platform::FileCheck& check, bool listed) {
        char letter = 0;
        std::vector<std::string_view> components;
        if (!platform::SplitDrivePath(path, letter, components)) {
            if (listed) {
                Out(check, 0); // names no file: nothing to delete or keep
            }
            return;
        }
        if (!batch_) {
            long long length = 0;
            const int error = deletion_.ForceDelete(path, length, nullptr, check);
            Ended(path, check, error, KeptByDelete(error), length, listed);
            return;
        }
        // A path sharing its saved name with one of the batch waits for the
        // batch before it, as it would one file after the other.
        if (!names_.insert(EncodeSavedName(path)).second) {
            Flush();
            names_.insert(EncodeSavedName(path));
        }
        pending_.push_back(PendingFile{path, check, listed});
        // A kept file is not read: no copy of it is made.
        (void)batch_->Add(path, check);
        if (batch_->Pending() >= batchFiles_ || batch_->PendingBytes() >= kBatchBytes) {
            Flush();
            batchFiles_ = std::min(batchFiles_ * 2, kBatchFiles);
        }
    }

    // Makes the batch's copies durable, then deletes its files in order,
    // each only when its saved copy is on disk and the file is still the one
    // that was copied, unchanged: a file written to since keeps its newer
    // contents in place.
    void Flush() {
        if (!batch_ || pending_.empty()) {
            return;
        }
        const std::vector<SavedCopy> copies = batch_->Commit();
        for (std::size_t i = 0; i < pending_.size(); ++i) {
            const PendingFile& file = pending_[i];
            if (copies[i].error == ENOSPC || copies[i].error == EDQUOT) {
                counts.safeAreaFull = true;
            }
            if (!copies[i].saved) {
                Ended(file.path, file.check, copies[i].error,
                      KeptByCopy(host_, file.path, copies[i].error), 0, file.listed);
                continue;
            }
            if (file.listed) {
                ++counts.saved;
            }
            long long length = 0;
            const int error =
                deletion_.ForceDelete(file.path, length, &copies[i].source, file.check);
            Ended(file.path, file.check, error, KeptByDelete(error), length, file.listed);
        }
        pending_.clear();
        names_.clear();
    }

    // Each trash entry the command touched: a folder whose files have all
    // gone goes with its empty folders; an entry that is gone takes its
    // .trashinfo with it; the size cache loses the lines of entries gone.
    void FinishTrashEntries() {
        for (const TrashEntry& entry : entries_) {
            const std::string files = entry.folder + std::string(kTrashFiles) + entry.name;
            const int error = platform::RemoveEmptyFolders(host_, files);
            const bool gone = error == 0 || error == ENOENT;
            if (entry.info) {
                if (gone) {
                    Act(*entry.info, keeping_.Of(*entry.info), true);
                } else {
                    Keep(*entry.info, Kept::WithTrashEntry, true);
                }
                continue;
            }
            if (!gone) {
                continue;
            }
            const std::string_view info = companions_.emplace_back(
                entry.folder + std::string(kTrashInfo) + entry.name + std::string(kTrashInfoEnd));
            if (platform::QueryEntry(host_, info)) {
                Act(info, keeping_.OfCompanion(info), false);
            }
        }
        Flush();
        for (const auto& [folder, sizes] : sizes_) {
            DropGoneLines(folder, sizes);
        }
    }

    void DropGoneLines(const std::string& folder, const TrashSizes& sizes) {
        const std::string path = folder + std::string(kTrashSizes);
        const platform::FileCheck check =
            sizes.listed ? keeping_.Of(*sizes.listed) : keeping_.OfCompanion(path);
        // What the command was asked to delete goes once no line is left,
        // saved first by the save commands; it is rewritten otherwise.
        bool removeWhenEmpty = sizes.listed.has_value();
        if (removeWhenEmpty && batch_) {
            SafeAreaBatch one(host_);
            (void)one.Add(path, check);
            const SavedCopy copy = one.Commit().front();
            if (copy.saved) {
                ++counts.saved;
            } else if (const auto kept = KeptByCopy(host_, path, copy.error)) {
                counts.safeAreaFull |= copy.error == ENOSPC || copy.error == EDQUOT;
                Keep(*sizes.listed, *kept, true);
                removeWhenEmpty = false;
            }
        }
        const auto before = platform::QueryEntry(host_, path);
        const auto keepLine = [&](std::string_view line) {
            const std::optional<std::string> entry = SizesLineEntry(line);
            return !entry ||
                   platform::QueryEntry(host_, folder + std::string(kTrashFiles) + *entry);
        };
        std::size_t left = 0;
        platform::FileCheck inUse = check;
        inUse.againstListing = false; // lines of entries gone may go whatever else changed
        const int error = platform::DropLines(host_, path, keepLine, inUse, removeWhenEmpty, left);
        if (!sizes.listed || seen_[*sizes.listed]) {
            return;
        }
        if (error == 0 && removeWhenEmpty && left == 0) {
            ++counts.deleted;
            Out(check, before ? static_cast<long long>(before->length) : 0);
        } else if (error == 0) {
            Keep(*sizes.listed, Kept::WithTrashEntry, true);
        } else if (const auto kept = KeptByDelete(error)) {
            Keep(*sizes.listed, *kept, true);
        } else {
            Out(check, 0); // gone already
        }
    }

    const platform::Host& host_;
    const CountOut& countOut_;
    Keeping keeping_;
    platform::EntryDeletion deletion_;
    TrashFinder trash_;
    std::unique_ptr<SafeAreaBatch> batch_;
    std::vector<PendingFile> pending_;
    std::unordered_set<std::string> names_; // saved names in the batch
    std::size_t batchFiles_ = 1;
    // Every path acted on, and whether its file was kept.
    std::unordered_map<std::string_view, bool> seen_;
    std::vector<TrashEntry> entries_;
    std::unordered_map<std::string, std::size_t> entryIndex_;
    std::vector<std::pair<std::string, TrashSizes>> sizes_;
    std::unordered_map<std::string, std::size_t> sizesIndex_;
    // Paths of files that go with the listed ones (their views stay valid).
    std::deque<std::string> companions_;
};

FileResult ResultOf(const Command& command) {
    FileResult result;
    result.saved = command.counts.saved > 0;
    result.deleted = command.counts.deleted > 0;
    result.safeAreaFull = command.counts.safeAreaFull;
    result.kept = command.firstKept;
    result.goneWith = command.goneWith;
    return result;
}

CleanCounts RunOver(const platform::Host& host, const std::vector<std::string>& paths,
                    const CountOut& countOut, const ListedFiles* listed, bool saves) {
    const std::vector<std::string_view> views(paths.begin(), paths.end());
    Command command(host, listed, saves, countOut);
    command.Run(views);
    return command.counts;
}

} // namespace

int KeptFiles::total() const {
    return std::accumulate(by.begin(), by.end(), 0);
}

std::string KeptLine(const KeptFiles& kept) {
    const int total = kept.total();
    if (total == 0) {
        return {};
    }
    // The causes a user tells apart, in this order, each with the reasons
    // that make it.
    struct Cause {
        std::initializer_list<Kept> reasons;
        const char* text;
    };
    const Cause causes[] = {
        {{Kept::InUse, Kept::Changed}, "in use or changed since the scan"},
        {{Kept::WithTrashEntry}, "part of a trash entry that stays"},
        {{Kept::NotSaved, Kept::SafeAreaFull}, "not saved into the Safe Area"},
        {{Kept::Elsewhere, Kept::NotAFile, Kept::NotDeleted}, "could not be deleted"},
    };
    std::vector<const char*> present;
    for (const Cause& cause : causes) {
        for (const Kept reason : cause.reasons) {
            if (kept.of(reason) > 0) {
                present.push_back(cause.text);
                break;
            }
        }
    }
    std::string line =
        std::to_string(total) + (total == 1 ? " file was kept: " : " files were kept: ");
    for (std::size_t i = 0; i < present.size(); ++i) {
        if (i > 0) {
            line += i + 1 == present.size() ? ", or " : ", ";
        }
        line += present[i];
    }
    return line;
}

std::string KeptLines(const KeptFiles& kept) {
    std::string lines = KeptLine(kept);
    if (lines.empty()) {
        return lines;
    }
    for (const std::string& path : kept.first) {
        lines += "\r\n" + path;
    }
    const int more = kept.total() - static_cast<int>(kept.first.size());
    if (more > 0) {
        lines += "\r\nand " + std::to_string(more) + " more";
    }
    return lines;
}

std::string_view KeptHint(Kept why) {
    switch (why) {
    case Kept::InUse:
        return "Kept: a running program has it open";
    case Kept::Changed:
        return "Kept: it changed since the scan";
    case Kept::Elsewhere:
        return "Kept: it is on another drive or disk";
    case Kept::NotAFile:
        return "Kept: it is a folder or a special file";
    case Kept::WithTrashEntry:
        return "Kept: the trash entry it describes is still there";
    case Kept::NotSaved:
        return "Kept: it could not be saved into the Safe Area";
    case Kept::SafeAreaFull:
        return "Kept: the Safe Area has no room for it";
    case Kept::NotDeleted:
        break;
    }
    return "Kept: it could not be deleted";
}

bool ForceDelete(const platform::Host& host, std::string_view path) {
    (void)platform::SetAttributesNormal(host, path);
    return platform::DeleteFile(host, path) == 0;
}

bool DriveAllowsCleaning(platform::DriveKind driveKind) {
    return driveKind != platform::DriveKind::Unknown && driveKind != platform::DriveKind::CdRom;
}

FileResult CleanFile(const platform::Host& host, std::string_view path, const CountOut& countOut,
                     const ListedFiles* listed) {
    Command command(host, listed, false, countOut);
    command.Run(std::span<const std::string_view>(&path, 1));
    return ResultOf(command);
}

CleanCounts CleanAll(const platform::Host& host, const std::vector<std::string>& paths,
                     const CountOut& countOut, const ListedFiles* listed) {
    return RunOver(host, paths, countOut, listed, false);
}

FileResult SaveThenCleanFile(const platform::Host& host, std::string_view path,
                             const CountOut& countOut, const ListedFiles* listed) {
    // A batch of one, through the same steps and checks as Save then clean all.
    Command command(host, listed, true, countOut);
    command.Run(std::span<const std::string_view>(&path, 1));
    return ResultOf(command);
}

CleanCounts SaveThenCleanAll(const platform::Host& host, const std::vector<std::string>& paths,
                             const CountOut& countOut, const ListedFiles* listed) {
    EnsureSafeArea(host);
    return RunOver(host, paths, countOut, listed, true);
}

} // namespace kelvanor
