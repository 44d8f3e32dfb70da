// SPDX-License-Identifier: GPL-3.0-or-later
// Reading directories in batches, ahead on one reader and handed out by
// another: the entries and the files' own entries are those of the
// single-directory listings and queries, however much of a batch was held.
#include "platform/FolderBatch.h"
#include "ScratchMount.h"
#include "platform/EntrySpool.h"
#include "platform/FileSystem.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <utility>
#include <vector>

using namespace kelvanor::platform;
using kelvanor::test::ScratchMount;
using kelvanor::test::TempRoot;
namespace fs = std::filesystem;

namespace {

// Two missing entries are equal, and a missing one differs from a present one. This lets files
// that could not be queried take part in the comparison.
bool SameEntry(const std::optional<EntryInfo>& a, const std::optional<EntryInfo>& b) {
    if (!a || !b) {
        return a.has_value() == b.has_value();
    }
    // `created` is compared even when hasCreated is false on both sides, so both ways of reading
    // must leave the same value there.
    return a->attributes == b->attributes && a->length == b->length &&
           a->hasCreated == b->hasCreated && a->created == b->created &&
           a->accessed == b->accessed && a->modified == b->modified && a->identity == b->identity;
}

// One entry handed out, with what was read of a file.
struct Seen {
    std::string name;
    bool isDirectory = false;
    // Empty for a directory, when files are not read, and when the query of a file gave nothing.
    // The check inside Read tells these cases apart before they are folded together here.
    std::optional<EntryInfo> info;
    // Lets whole listings be compared with one EXPECT_EQ. As vectors are compared element by
    // element, the order of directories and of entries within them must agree too.
    bool operator==(const Seen& other) const {
        return name == other.name && isDirectory == other.isDirectory &&
               SameEntry(info, other.info);
    }
};
using Listing = std::vector<std::pair<std::string, std::vector<Seen>>>;

// The root already ends in a separator and other directories do not: "D:\" and "A" give "D:\A",
// while "D:\DOCS" and "A.TMP" give "D:\DOCS\A.TMP".
std::string Below(const std::string& directory, std::string_view name) {
    return directory + (directory.ends_with('\\') ? "" : "\\") + std::string(name);
}

// What the single-directory listings and queries give for each directory.
Listing Expected(const TempRoot& root, const std::vector<std::string>& directories,
                 FolderEntries what, bool readFiles) {
    Listing listing;
    for (const std::string& directory : directories) {
        std::vector<Seen> seen;
        // Shared by both kinds of listing. It copies the name, queries files one at a time when
        // asked, and returns true so that the enumeration goes on.
        auto add = [&](std::string_view name, bool isDirectory) {
            std::optional<EntryInfo> info;
            if (readFiles && !isDirectory) {
                info = QueryEntry(root.host(), Below(directory, name));
            }
            seen.push_back({std::string(name), isDirectory, info});
            return true;
        };
        if (what == FolderEntries::Kinds) {
            EnumerateEntryKinds(root.host(), directory,
                                [&](const EntryKind& e) { return add(e.name, e.isDirectory); });
        } else {
            EnumeratePlainFiles(root.host(), directory,
                                [&](std::string_view name) { return add(name, false); });
        }
        // Added even when nothing was listed, so a missing or locked directory keeps its place as
        // an empty list and the indexes match `directories`.
        listing.emplace_back(directory, std::move(seen));
    }
    return listing;
}

// D holds a folder of 3,000 names (several reads of the host's entries, more
// than a small budget holds), folders with files of every kind and a folder
// that cannot be read (but by root).
class FolderBatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto d = root_.Drive('D');
        d.File("ROOT.TXT", "r").File(".hidden", "h").Symlink("LINK", "ROOT.TXT");
        d.File("EMPTY.LOG", "").File("back\\slash", "x");
        // A pipe is neither a directory nor a plain file, so the two kinds of listing have
        // something to differ on. If it cannot be made, the fatal failure keeps the test body from
        // running.
        ASSERT_EQ(mkfifo((d.HostPath() + "/PIPE").c_str(), 0644), 0);
        const auto many = d.Dir("MANY");
        for (int i = 0; i < 3000; ++i) {
            // Sizes run from 0 to 6 bytes and neighbours differ, so handing out an entry with its
            // neighbour's information would show: file 7 is empty and file 8 has one byte.
            many.File("file-with-a-longer-name-" + std::to_string(i) + ".dat",
                      std::string(static_cast<std::size_t>(i % 7), 'x'));
        }
        many.Dir("INNER");
        d.Dir("DOCS").File("A.TMP", "aa").File(".B", "").Symlink("DIRLINK", "../MANY");
        d.Dir("DOCS/OLD").File("C.BAK", "c");
        d.Dir("LOCKED").File("SECRET.TXT", "s");
        // Done after SECRET.TXT is written, since a folder of mode 0 takes no new files except
        // from root. When run as root the folder can be read, and the expected listing then
        // contains the file as well.
        d.Chmod("LOCKED", 0);
        // The order matters: the test below expects MANY at index 1. The unreadable and the
        // missing directory stand between good ones, so a failure there must not disturb those
        // that follow.
        directories_ = {"D:\\",        "D:\\MANY",      "D:\\DOCS",       "D:\\LOCKED",
                        "D:\\MISSING", "D:\\DOCS\\OLD", "D:\\MANY\\INNER"};
    }
    // Gives the permissions back so that the folder can be emptied and removed when `root_` is
    // destroyed.
    void TearDown() override { root_.Drive('D').Chmod("LOCKED", 0755); }

    // Reads the directories as a batch: held ahead by one reader within
    // `budget` (none: not held), handed out by another.
    Listing Read(FolderEntries what, bool readFiles, std::optional<std::size_t> budget) const {
        // Both readers work on the same drive listing but are separate objects, so what the first
        // holds can reach the second through the batch alone.
        const DriveListing listing(root_.host(), 'D');
        FolderReader ahead(listing, what, readFiles);
        FolderReader writer(listing, what, readFiles);
        FolderBatch batch;
        for (const std::string& directory : directories_) {
            // The root and the lines of a saved tree are looked at when opened.
            batch.Add(directory, directory != "D:\\" && what == FolderEntries::Kinds);
        }
        // Without a budget the batch goes to the writer with nothing read ahead, and Visit has to
        // do the whole reading itself.
        if (budget) {
            ahead.Hold(batch, *budget);
        }
        Listing read;
        for (std::size_t i = 0; i < batch.size(); ++i) {
            std::vector<Seen> seen;
            writer.Visit(batch, i, [&](const FolderEntry& entry) {
                // A null pointer means that no information was asked for, while a pointer to an
                // empty optional means that the file was queried without result. The next
                // statement turns both into an empty value, so the difference must be checked
                // here.
                EXPECT_EQ(entry.info != nullptr, readFiles && !entry.isDirectory) << entry.name;
                seen.push_back({std::string(entry.name), entry.isDirectory,
                                entry.info != nullptr ? *entry.info : std::nullopt});
                return true;
            });
            read.emplace_back(std::string(batch.directory(i)), std::move(seen));
        }
        return read;
    }

    TempRoot root_;
    std::vector<std::string> directories_;
};

TEST_F(FolderBatchTest, HandsOutWhatTheSingleListingsGiveHoweverMuchWasHeld) {
    // From no reading ahead, through budgets that end somewhere inside MANY, up to one far larger
    // than the tree needs. The switch from held entries to direct reading thus falls at different
    // places.
    const std::optional<std::size_t> budgets[] = {std::nullopt, 1, 4096, 64 * 1024, 1 << 30};
    for (const FolderEntries what : {FolderEntries::Kinds, FolderEntries::PlainFiles}) {
        for (const bool readFiles : {false, true}) {
            const Listing expected = Expected(root_, directories_, what, readFiles);
            // MANY has 3,000 files and the folder INNER, which plain files leave out. Without this
            // check two empty listings would agree and the comparison would prove nothing.
            ASSERT_EQ(expected[1].second.size(), what == FolderEntries::Kinds ? 3001u : 3000u);
            for (const std::optional<std::size_t> budget : budgets) {
                SCOPED_TRACE(std::string(what == FolderEntries::Kinds ? "kinds" : "plain files") +
                             (readFiles ? ", files read" : "") + ", budget " +
                             (budget ? std::to_string(*budget) : "none"));
                EXPECT_EQ(Read(what, readFiles, budget), expected);
            }
        }
    }
}

TEST_F(FolderBatchTest, AVisitThatStopsEndsTheDirectoryAndTheNextOneStillComesWhole) {
    const DriveListing listing(root_.host(), 'D');
    // The readers are made once and used for both budgets, so whatever the stopped visit of the
    // first round leaves behind must not spoil the second.
    FolderReader ahead(listing, FolderEntries::Kinds, false);
    FolderReader writer(listing, FolderEntries::Kinds, false);
    for (const std::size_t budget : {std::size_t{1}, std::size_t{1} << 30}) {
        FolderBatch batch;
        batch.Add("D:\\MANY", true);
        batch.Add("D:\\DOCS", true);
        ahead.Hold(batch, budget);
        int handed = 0;
        // The callback returns true for the first nine entries and false for the tenth. Visit must
        // pass that on as false and not call again, which the count of exactly 10 shows.
        EXPECT_FALSE(writer.Visit(batch, 0, [&](const FolderEntry&) { return ++handed < 10; }));
        EXPECT_EQ(handed, 10);
        std::vector<std::string> docs;
        EXPECT_TRUE(writer.Visit(batch, 1, [&](const FolderEntry& entry) {
            docs.emplace_back(entry.name);
            return true;
        }));
        EXPECT_EQ(docs.size(), 4u) << budget; // A.TMP, .B, DIRLINK, OLD
    }
}

TEST(EntrySpool, GivesBackTheEntryOfEachLineInOrderAndNothingOnceOutOfStep) {
    TempRoot root;
    root.Drive('D').File("A.TXT", "aaa").File("B.TXT", "").Symlink("L", "A.TXT");
    // GONE does not exist, so its query is empty. The spool must still hand it back as a recorded
    // line: Next returns true with an empty entry, which is different from returning false.
    const std::vector<std::string> lines = {"D:\\A.TXT", "D:\\B.TXT", "D:\\L", "D:\\GONE"};
    std::vector<std::optional<EntryInfo>> queried;
    for (const std::string& line : lines) {
        queried.push_back(QueryEntry(root.host(), line));
    }
    const std::string kelvanor = root.HostPath("C:\\KELVANOR");
    const auto entriesOf = [](const std::string& directory) {
        return std::distance(fs::directory_iterator(directory), fs::directory_iterator());
    };
    const auto before = entriesOf(kelvanor);
    // More lines than one write of its buffer holds.
    constexpr int kRounds = 4000;
    // The first pass stays in step throughout; the second asks for a wrong line at index 2 of the
    // last round, after almost everything has been read back.
    for (const int outOfStep : {-1, 2}) {
        SCOPED_TRACE(outOfStep);
        EntrySpool spool(root.host(), "C:\\KELVANOR\\SELFIL.XLT");
        ASSERT_TRUE(spool.isOn());
        EXPECT_EQ(entriesOf(kelvanor), before); // it has no name
        // Four lines in 4,000 rounds make 16,000 records, all added before the first is asked for.
        for (int round = 0; round < kRounds; ++round) {
            for (std::size_t i = 0; i < lines.size(); ++i) {
                spool.Add(lines[i], queried[i]);
            }
        }
        for (int round = 0; round < kRounds; ++round) {
            for (std::size_t i = 0; i < lines.size(); ++i) {
                std::optional<EntryInfo> entry;
                if (round == kRounds - 1 && static_cast<int>(i) == outOfStep) {
                    // A line the spool was not told of: nothing from here on.
                    EXPECT_FALSE(spool.Next("D:\\OTHER.TXT", entry));
                    // This line was recorded, but the mismatch before it has already switched the
                    // spool off. Index i + 1 is 3, the last of the four lines.
                    EXPECT_FALSE(spool.Next(lines[i + 1], entry));
                    EXPECT_FALSE(spool.isOn());
                    // Leaves the inner loop; the outer one ends as well, since this happens in its
                    // last round.
                    break;
                }
                ASSERT_TRUE(spool.Next(lines[i], entry)) << round << " " << lines[i];
                ASSERT_TRUE(SameEntry(entry, queried[i])) << round << " " << lines[i];
            }
        }
        std::optional<EntryInfo> entry;
        EXPECT_FALSE(spool.Next("D:\\A.TXT", entry)); // used up
    }
    EXPECT_EQ(entriesOf(kelvanor), before);
}

TEST(EntrySpool, OnADiskGrowingFullTurnsItselfOffAndGivesTheRoomBack) {
    TempRoot root;
    const ScratchMount mount(root.HostPath("C:\\KELVANOR"), "size=40m");
    if (!mount.mounted()) {
        GTEST_SKIP() << mount.why();
    }
    // Free space in bytes for unprivileged users. The block count is widened before the
    // multiplication, so the product is computed in 64 bits.
    const auto room = [&] {
        struct statvfs disk {};
        EXPECT_EQ(::statvfs(root.HostPath("C:\\KELVANOR").c_str(), &disk), 0);
        return static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize;
    };
    const auto before = room();
    auto least = before;
    EntrySpool spool(root.host(), "C:\\KELVANOR\\SELFIL.XLT");
    ASSERT_TRUE(spool.isOn());
    const std::optional<EntryInfo> none;
    // Records for more than the disk holds: the spool stops while the work
    // files still have room (16 MiB and more), not when the disk is full.
    for (int i = 0; i < 1000000 && spool.isOn(); ++i) {
        spool.Add("D:\\F" + std::to_string(i), none);
        // Asking the file system after every record would be slow, so `least` is the smallest of
        // samples taken every 4,096 records, not the exact minimum.
        if (i % 4096 == 0) {
            least = std::min(least, room());
        }
    }
    EXPECT_FALSE(spool.isOn());
    EXPECT_GE(least, 16ull << 20);
    std::optional<EntryInfo> entry;
    // Even the first record, written long before space ran short, is no longer given out once the
    // spool is off.
    EXPECT_FALSE(spool.Next("D:\\F0", entry));
    // The spool still exists here, so the room must come back when it turns itself off and not
    // first in its destructor.
    EXPECT_EQ(room(), before);
}

} // namespace
