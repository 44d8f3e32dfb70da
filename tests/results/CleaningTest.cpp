// SPDX-License-Identifier: GPL-3.0-or-later
// Deleting found files and saving them before deleting, on real trees in
// temporary system roots: what is deleted, what is kept, what is counted, and
// that nothing is reached through a symbolic link or lost to a full disk.
#include "results/Cleaning.h"

#include "InUseTree.h"
#include "core/InstallLayout.h"
#include "core/OtherUser.h"
#include "platform/ScratchMount.h"
#include "safearea/SafeArea.h"
#include "scan/FoundList.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace kelvanor;
using kelvanor::test::TempRoot;
namespace fs = std::filesystem;

namespace {

const std::string kG = "\xC2\xAB";

// Records the sizes handed to the CountOutFile step, in order.
struct SizeLog {
    std::vector<long long> sizes;
    CountOut Recorder() {
        return [this](long long size) { sizes.push_back(size); };
    }
};

bool OnHost(const std::string& hostPath) {
    std::error_code ignored;
    return fs::exists(fs::symlink_status(hostPath, ignored));
}

// --- ForceDelete and the drive rule ----------------------------------------

TEST(ForceDelete, DeletesReadOnlyAndHiddenFiles) {
    struct Case {
        const char* name;
        unsigned mode;
    };
    const Case cases[] = {
        {"PLAIN.TMP", 0644},        {"READONLY.TMP", 0444}, {".hidden", 0644},
        {".hidden-readonly", 0400}, {"NOPERMS.TMP", 0000},
    };
    TempRoot root;
    auto temp = root.Drive('C').Dir("WINDOWS/TEMP");
    for (const Case& c : cases) {
        temp.File(c.name, "x").Chmod(c.name, c.mode);
    }
    temp.File("OTHER.TMP", "stays");
    for (const Case& c : cases) {
        const std::string path = temp.DrivePath() + "\\" + c.name;
        EXPECT_TRUE(ForceDelete(root.host(), path)) << c.name;
        EXPECT_FALSE(root.Exists(path)) << c.name;
    }
    EXPECT_EQ(root.Read("C:\\WINDOWS\\TEMP\\OTHER.TMP"), "stays");
}

TEST(ForceDelete, TellsWhenNothingWasDeleted) {
    TempRoot root;
    root.Drive('D').Dir("DOCS/SUB").File("a.txt", "x");
    EXPECT_FALSE(ForceDelete(root.host(), "D:\\DOCS\\missing.txt"));
    EXPECT_FALSE(ForceDelete(root.host(), "D:\\NOWHERE\\a.txt"));
    EXPECT_FALSE(ForceDelete(root.host(), "D:\\DOCS\\SUB")); // a directory is no file
    EXPECT_TRUE(fs::is_directory(root.HostPath("D:\\DOCS\\SUB")));
    EXPECT_FALSE(ForceDelete(root.host(), "not a path"));
}

TEST(ForceDelete, RemovesAListedLinkAndNeverItsTarget) {
    TempRoot root;
    auto drive = root.Drive('D');
    drive.Dir("CANARY").File("keep.txt", "canary").Chmod("keep.txt", 0444);
    auto docs = drive.Dir("DOCS");
    docs.Symlink("link.txt", drive.HostPath() + "/CANARY/keep.txt");
    docs.Symlink("dirlink", drive.HostPath() + "/CANARY");

    EXPECT_TRUE(ForceDelete(root.host(), "D:\\DOCS\\link.txt"));
    EXPECT_FALSE(OnHost(docs.HostPath() + "/link.txt"));
    // Through a linked directory nothing is reached.
    EXPECT_FALSE(ForceDelete(root.host(), "D:\\DOCS\\dirlink\\keep.txt"));

    EXPECT_EQ(root.Read("D:\\CANARY\\keep.txt"), "canary");
    struct stat st {};
    ASSERT_EQ(::stat(root.HostPath("D:\\CANARY\\keep.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u); // not even made writable
}

TEST(DriveAllowsCleaning, RefusesUnknownAndCdRomDrives) {
    const bool allowed[] = {false, true, true, true, false, true}; // kinds 0 to 5
    for (int kind = 0; kind < 6; ++kind) {
        EXPECT_EQ(DriveAllowsCleaning(static_cast<platform::DriveKind>(kind)), allowed[kind])
            << kind;
    }
}

// --- Clean all and Delete selected file ------------------------------------

TEST(CleanAll, DeletesEveryListedFileCountsOnlyTheDeletedOnes) {
    TempRoot root;
    auto temp = root.Drive('C').Dir("WINDOWS/TEMP");
    temp.File("A.TMP", "12345").File("B.TMP", "").File(".C.TMP", "1234567");
    temp.Chmod("B.TMP", 0444);
    temp.File("NOT_LISTED.TMP", "stays");
    temp.Symlink("LINK.TMP", temp.HostPath() + "/NOT_LISTED.TMP");
    const std::vector<std::string> paths = {
        "C:\\WINDOWS\\TEMP\\A.TMP",    "C:\\WINDOWS\\TEMP\\GONE.TMP", "C:\\WINDOWS\\TEMP\\B.TMP",
        "C:\\WINDOWS\\TEMP\\LINK.TMP", "C:\\WINDOWS\\TEMP\\.C.TMP",
    };
    SizeLog log;

    const CleanCounts counts = CleanAll(root.host(), paths, log.Recorder());

    EXPECT_EQ(counts.deleted, 4); // the vanished file is not counted
    EXPECT_EQ(counts.saved, 0);
    const long long linkLength =
        static_cast<long long>((temp.HostPath() + "/NOT_LISTED.TMP").size()); // a link's own length
    EXPECT_EQ(log.sizes, (std::vector<long long>{5, 0, 0, linkLength, 7}));
    for (const std::string& path : paths) {
        EXPECT_FALSE(root.Exists(path)) << path;
    }
    EXPECT_EQ(root.Read("C:\\WINDOWS\\TEMP\\NOT_LISTED.TMP"), "stays");
}

TEST(CleanAll, GoesFromDirectoryToDirectoryAndDriveToDriveWithoutFollowingALink) {
    TempRoot root;
    auto work = root.Drive('D').Dir("WORK");
    work.File("1.TMP", "1").File("2.TMP", "22").File("3.TMP", "333");
    work.Dir("SUB").File("4.TMP", "4444");
    root.Drive('D').File("5.TMP", "55555");
    root.Drive('E').Dir("WORK").File("6.TMP", "666666");
    auto canary = root.Drive('F').Dir("CANARY");
    canary.File("2.TMP", "canary").File("3.TMP", "canary");
    const std::vector<std::string> paths = {
        "D:\\WORK\\1.TMP",     "D:\\WORK\\2.TMP",      "E:\\WORK\\6.TMP", "D:\\WORK\\3.TMP",
        "D:\\WORK\\SUB",       "D:\\WORK\\SUB\\4.TMP", "D:\\5.TMP",       "D:\\",
        "D:\\WORK\\..\\5.TMP",
    };
    // After the first file, D:\WORK is moved away and a link to the canary
    // folder takes its name: the files still to come are reached in the folder
    // the list was resolved in, or not at all, never through the link.
    std::vector<long long> sizes;
    const CleanCounts counts = CleanAll(root.host(), paths, [&](long long size) {
        if (sizes.empty()) {
            fs::rename(work.HostPath(), work.HostPath() + ".OLD");
            fs::create_directory_symlink(canary.HostPath(), work.HostPath());
        }
        sizes.push_back(size);
    });

    EXPECT_EQ(root.Read("F:\\CANARY\\2.TMP"), "canary");
    EXPECT_EQ(root.Read("F:\\CANARY\\3.TMP"), "canary");
    EXPECT_FALSE(root.Exists("E:\\WORK\\6.TMP"));
    EXPECT_FALSE(root.Exists("D:\\5.TMP"));
    // 1.TMP goes before the swap and 2.TMP in the folder already open; 3.TMP
    // comes after another drive's file, so its folder is resolved again and
    // leads to the link: kept, as SUB and what is in it.
    EXPECT_FALSE(root.Exists("D:\\WORK.OLD\\1.TMP"));
    EXPECT_FALSE(root.Exists("D:\\WORK.OLD\\2.TMP"));
    EXPECT_EQ(root.Read("D:\\WORK.OLD\\3.TMP"), "333");
    EXPECT_EQ(root.Read("D:\\WORK.OLD\\SUB\\4.TMP"), "4444");
    EXPECT_EQ(counts.deleted, 4);
    // Only what left the list is counted out: the deleted files, and the path
    // with ".." (nothing read, nothing deleted, nothing kept). 3.TMP, SUB and
    // SUB\4.TMP are kept as changed (the way to them did), the drive root as
    // no file.
    EXPECT_EQ(sizes, (std::vector<long long>{1, 2, 6, 5, 0}));
    EXPECT_EQ(counts.kept.of(Kept::Changed), 3);
    EXPECT_EQ(counts.kept.of(Kept::NotAFile), 1);
    EXPECT_EQ(counts.kept.total(), 4);
}

TEST(CleanFile, ReadsTheSizeBeforeDeleting) {
    TempRoot root;
    root.Drive('D').Dir("DOCS").File("a.txt", "abc");
    SizeLog log;
    EXPECT_TRUE(CleanFile(root.host(), "D:\\DOCS\\a.txt", log.Recorder()).deleted);
    EXPECT_FALSE(CleanFile(root.host(), "D:\\DOCS\\a.txt", log.Recorder()).deleted);
    EXPECT_FALSE(CleanFile(root.host(), "D:\\DOCS\\a.txt", CountOut{}).deleted); // no counter asked
    EXPECT_EQ(log.sizes, (std::vector<long long>{3, 0}));
}

// --- Save then clean -------------------------------------------------------

TEST(SaveThenCleanAll, DeletesOnlyFilesWhoseCopySucceeded) {
    TempRoot root;
    auto drive = root.Drive('D');
    auto docs = drive.Dir("DOCS");
    std::vector<std::string> paths;
    for (int i = 0; i < 8; ++i) {
        const std::string name = "f" + std::to_string(i) + ".txt";
        docs.File(name, "contents " + std::to_string(i));
        paths.push_back("D:\\DOCS\\" + name);
    }
    docs.Chmod("f3.txt", 0444);
    // A symbolic link is saved as a link; a file whose saved name (its whole
    // path) is longer than a name may be cannot be copied.
    docs.File("target.txt", "link target").Symlink("link.txt", docs.HostPath() + "/target.txt");
    paths.insert(paths.begin() + 2, "D:\\DOCS\\link.txt");
    const std::string deep = std::string(120, 'd') + "/" + std::string(140, 'n') + ".txt";
    drive.Dir(std::string(120, 'd')).File(std::string(140, 'n') + ".txt", "long");
    const std::string deepPath =
        "D:\\" + std::string(120, 'd') + "\\" + std::string(140, 'n') + ".txt";
    paths.push_back(deepPath);
    // The Safe Area was removed since the last scan that listed it.
    root.Write(layout::kDirList, test::Lines({"C:\\", "C:\\KELVANOR\\SaveArea"}));
    SizeLog log;

    const CleanCounts counts = SaveThenCleanAll(root.host(), paths, log.Recorder());

    EXPECT_EQ(counts.saved, 9);
    EXPECT_EQ(counts.deleted, 9);
    EXPECT_EQ(counts.kept.of(Kept::NotSaved), 1);
    EXPECT_EQ(counts.kept.total(), 1);
    EXPECT_EQ(log.sizes.size(), paths.size() - 1); // the kept file stays on the list
    for (int i = 0; i < 8; ++i) {
        const std::string path = "D:\\DOCS\\f" + std::to_string(i) + ".txt";
        EXPECT_FALSE(root.Exists(path)) << path;
        EXPECT_EQ(root.Read(SavedCopyPath(EncodeSavedName(path))), "contents " + std::to_string(i));
    }
    struct stat st {};
    ASSERT_EQ(
        ::stat(root.HostPath(SavedCopyPath(EncodeSavedName("D:\\DOCS\\f3.txt"))).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    // The link went as a link, its saved copy is one, and its target stays;
    // the file that failed stays where it is, and nothing of it was saved.
    EXPECT_FALSE(OnHost(docs.HostPath() + "/link.txt"));
    EXPECT_EQ(fs::read_symlink(root.HostPath(SavedCopyPath(EncodeSavedName("D:\\DOCS\\link.txt")))),
              docs.HostPath() + "/target.txt");
    EXPECT_EQ(root.Read("D:\\DOCS\\target.txt"), "link target");
    EXPECT_EQ(root.Read(deepPath), "long");
    EXPECT_EQ(kelvanor::test::HostEntries(root.HostPath(layout::kSafeArea)).size(), 9u);
    EXPECT_EQ(ListSafeArea(root.host()).size(), 9u);
}

TEST(SaveThenCleanAll, AFileWrittenOrReplacedAfterItsCopyKeepsItsNewContents) {
    TempRoot root;
    auto docs = root.Drive('D').Dir("DOCS");
    std::vector<std::string> paths;
    for (int i = 0; i < 10; ++i) {
        const std::string name = "f" + std::to_string(i) + ".txt";
        docs.File(name, "old " + std::to_string(i));
        paths.push_back("D:\\DOCS\\" + name);
    }
    docs.File("other.txt", "a file put in f6's place");
    // Files are copied a batch ahead of their deletes: when f3 is counted
    // out, f4 to f6 are copied and not yet deleted. Meanwhile another program
    // writes to f4, touches f5's time only and puts another file in f6's
    // place; none of them is deleted, and their saved copies hold what was
    // copied.
    int counted = 0;
    const CleanCounts counts = SaveThenCleanAll(root.host(), paths, [&](long long) {
        if (counted++ == 3) {
            std::ofstream(docs.HostPath() + "/f4.txt", std::ios::app) << " and new";
            const struct timespec later[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
            ::utimensat(AT_FDCWD, (docs.HostPath() + "/f5.txt").c_str(), later, 0);
            fs::rename(docs.HostPath() + "/other.txt", docs.HostPath() + "/f6.txt");
        }
    });

    EXPECT_EQ(counts.saved, 10);
    EXPECT_EQ(counts.deleted, 7);
    EXPECT_EQ(root.Read("D:\\DOCS\\f4.txt"), "old 4 and new");
    EXPECT_EQ(root.Read("D:\\DOCS\\f5.txt"), "old 5");
    EXPECT_EQ(root.Read("D:\\DOCS\\f6.txt"), "a file put in f6's place");
    for (int i = 0; i < 10; ++i) {
        const std::string path = "D:\\DOCS\\f" + std::to_string(i) + ".txt";
        EXPECT_EQ(root.Read(SavedCopyPath(EncodeSavedName(path))), "old " + std::to_string(i));
        EXPECT_EQ(root.Exists(path), i >= 4 && i <= 6) << path;
    }
}

TEST(SaveThenCleanAll, SavesAndDeletesMoreFilesThanOneBatchHoldsAndPassesOverFailures) {
    TempRoot root;
    auto docs = root.Drive('D').Dir("DOCS");
    // 600 files, more than two batches, each as long as its number, so the
    // sizes counted out show the list order.
    constexpr int kFiles = 600;
    std::vector<std::string> paths;
    std::vector<long long> expectedSizes;
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "f" + std::to_string(i) + ".txt";
        docs.File(name, std::string(static_cast<std::size_t>(i), 'x'));
        paths.push_back("D:\\DOCS\\" + name);
        expectedSizes.push_back(i);
    }
    docs.Chmod("f7.txt", 0400);
    // Copies that fail in the middle of the first and second batches: a FIFO,
    // and a file whose saved name is longer than a name may be.
    // Both stay on the list: they are not counted out.
    ASSERT_EQ(::mkfifo((docs.HostPath() + "/pipe").c_str(), 0644), 0);
    paths.insert(paths.begin() + 100, "D:\\DOCS\\pipe");
    const std::string longName = std::string(250, 'n') + ".txt";
    docs.File(longName, "long");
    paths.insert(paths.begin() + 300, "D:\\DOCS\\" + longName);
    // A path listed twice is saved and deleted once.
    paths.push_back("D:\\DOCS\\f5.txt");
    expectedSizes.push_back(0);
    SizeLog log;

    const CleanCounts counts = SaveThenCleanAll(root.host(), paths, log.Recorder());

    EXPECT_EQ(counts.saved, kFiles);
    EXPECT_EQ(counts.deleted, kFiles);
    EXPECT_EQ(counts.kept.of(Kept::NotAFile), 1);
    EXPECT_EQ(counts.kept.of(Kept::NotSaved), 1);
    EXPECT_EQ(log.sizes, expectedSizes);
    for (int i = 0; i < kFiles; ++i) {
        const std::string path = "D:\\DOCS\\f" + std::to_string(i) + ".txt";
        ASSERT_FALSE(root.Exists(path)) << path;
        ASSERT_EQ(root.Read(SavedCopyPath(EncodeSavedName(path))),
                  std::string(static_cast<std::size_t>(i), 'x'))
            << path;
    }
    struct stat st {};
    ASSERT_EQ(
        ::stat(root.HostPath(SavedCopyPath(EncodeSavedName("D:\\DOCS\\f7.txt"))).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0400u);
    // The two that failed stay where they are; the Safe Area holds the saved
    // copies and no temporary.
    EXPECT_TRUE(OnHost(docs.HostPath() + "/pipe"));
    EXPECT_EQ(root.Read("D:\\DOCS\\" + longName), "long");
    EXPECT_EQ(kelvanor::test::HostEntries(root.HostPath(layout::kSafeArea)).size(),
              static_cast<std::size_t>(kFiles));
}

TEST(SaveThenCleanAll, APathListedTwiceIsSavedAndCountedOnce) {
    // b is listed twice, next to itself or apart; in some cases another
    // program writes to it after its copy was made and before its delete, so
    // it is kept: its second entry must not copy it again (over the copy of
    // the listed contents) nor count it saved a second time. With the
    // window's listing and without one (the callers that list nothing).
    struct Case {
        const char* name;
        std::vector<std::string> names;
        bool writtenAfterCopy;
        int saved;
        int deleted;
        std::vector<long long> countedOut; // with the listing
    };
    const Case cases[] = {
        {"side by side, kept", {"x", "a", "b", "b"}, true, 3, 2, {1, 1}},
        {"apart, kept", {"x", "a", "b", "y", "b"}, true, 4, 3, {1, 1, 1}},
        {"side by side, deleted", {"x", "a", "b", "b"}, false, 3, 3, {1, 1, 3, 3}},
        {"apart, deleted", {"b", "x", "a", "b"}, false, 3, 3, {3, 1, 1, 3}},
    };
    for (const bool withListing : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (withListing ? "" : ", no listing"));
            TempRoot root;
            auto docs = root.Drive('D').Dir("DOCS");
            docs.File("x", "x").File("y", "y").File("a", "a").File("b", "old");
            std::vector<std::string> paths;
            ListedFiles listed('D');
            for (const std::string& name : c.names) {
                paths.push_back("D:\\DOCS\\" + name);
                listed.Add(paths.back(), platform::QueryEntry(root.host(), paths.back())->identity);
            }
            SizeLog log;
            // a's copy and delete come in b's batch, just before b's delete.
            const CleanCounts counts = SaveThenCleanAll(
                root.host(), paths,
                [&](long long size) {
                    log.sizes.push_back(size);
                    if (c.writtenAfterCopy && log.sizes.size() == 2) {
                        std::ofstream(docs.HostPath() + "/b", std::ios::app) << " and new";
                    }
                },
                withListing ? &listed : nullptr);

            EXPECT_EQ(counts.saved, c.saved);
            EXPECT_EQ(counts.deleted, c.deleted);
            EXPECT_EQ(counts.kept.total(), c.writtenAfterCopy ? 1 : 0);
            if (withListing) {
                EXPECT_EQ(log.sizes, c.countedOut);
            }
            EXPECT_EQ(root.Read(SavedCopyPath(EncodeSavedName("D:\\DOCS\\b"))), "old");
            EXPECT_EQ(root.Exists("D:\\DOCS\\b"), c.writtenAfterCopy);
        }
    }
}

TEST(SaveThenCleanFile, KeepsTheSourceWhenTheSafeAreaIsMissing) {
    TempRoot root;
    root.Drive('D').Dir("DOCS").File("a.txt", "abc");
    SizeLog log;
    // The caller did not make the Safe Area: the copy fails, nothing is deleted.
    const FileResult result = SaveThenCleanFile(root.host(), "D:\\DOCS\\a.txt", log.Recorder());
    EXPECT_FALSE(result.saved);
    EXPECT_FALSE(result.deleted);
    EXPECT_EQ(result.kept, Kept::NotSaved);
    EXPECT_EQ(root.Read("D:\\DOCS\\a.txt"), "abc");
    EXPECT_TRUE(log.sizes.empty()); // kept: it stays on the list

    EnsureSafeArea(root.host());
    const FileResult second = SaveThenCleanFile(root.host(), "D:\\DOCS\\a.txt", {});
    EXPECT_TRUE(second.saved);
    EXPECT_TRUE(second.deleted);
    EXPECT_EQ(root.Read(SavedCopyPath("E;" + kG + "DOCS" + kG + "a.txt")), "abc");
}

// --- Files in use, and files changed since the list was loaded -------------

// The four commands, each over every path of a list as the results window
// runs it: Delete selected file and Save then clean selected one entry after
// the other.
struct ListCommand {
    const char* name;
    bool saves;
    CleanCounts (*run)(const platform::Host& host, const std::vector<std::string>& paths,
                       const CountOut& countOut, const ListedFiles* listed);
};
const ListCommand kListCommands[] = {
    {"Clean all", false,
     [](const platform::Host& host, const std::vector<std::string>& paths, const CountOut& countOut,
        const ListedFiles* listed) { return CleanAll(host, paths, countOut, listed); }},
    {"Delete selected file", false,
     [](const platform::Host& host, const std::vector<std::string>& paths, const CountOut& countOut,
        const ListedFiles* listed) {
         CleanCounts counts;
         for (const std::string& path : paths) {
             const FileResult result = CleanFile(host, path, countOut, listed);
             counts.deleted += result.deleted ? 1 : 0;
             if (result.kept) {
                 counts.kept.Add(*result.kept);
             }
         }
         return counts;
     }},
    {"Save then clean all", true,
     [](const platform::Host& host, const std::vector<std::string>& paths, const CountOut& countOut,
        const ListedFiles* listed) { return SaveThenCleanAll(host, paths, countOut, listed); }},
    {"Save then clean selected", true,
     [](const platform::Host& host, const std::vector<std::string>& paths, const CountOut& countOut,
        const ListedFiles* listed) {
         EnsureSafeArea(host);
         CleanCounts counts;
         for (const std::string& path : paths) {
             const FileResult result = SaveThenCleanFile(host, path, countOut, listed);
             counts.saved += result.saved ? 1 : 0;
             counts.deleted += result.deleted ? 1 : 0;
             if (result.kept) {
                 counts.kept.Add(*result.kept);
             }
         }
         return counts;
     }},
};

TEST(FilesInUse, EveryCommandKeepsHeldAndChangedFilesAndCountsOnlyWhatItDid) {
    for (const ListCommand& command : kListCommands) {
        SCOPED_TRACE(command.name);
        test::InUseTree tree;
        ASSERT_EQ(tree.loaded, tree.Paths());
        ASSERT_TRUE(tree.Change()) << "a child could not hold its file";
        SizeLog log;

        const CleanCounts counts =
            command.run(tree.root.host(), tree.Paths(), log.Recorder(), &tree.listed);

        EXPECT_EQ(counts.deleted, 3);
        EXPECT_EQ(counts.saved, command.saves ? 3 : 0);
        // Only the files that went leave the list; each kept one is told.
        std::vector<long long> gone;
        int inUse = 0;
        int changed = 0;
        for (const test::InUseFile& file : tree.files) {
            inUse += file.InUse() ? 1 : 0;
            changed += file.Changed() ? 1 : 0;
            if (!test::InUseTree::Kept(file, true)) {
                gone.push_back(static_cast<long long>(file.listed.size()));
            }
        }
        EXPECT_EQ(log.sizes, gone);
        EXPECT_EQ(counts.kept.of(Kept::InUse), inUse);
        EXPECT_EQ(counts.kept.of(Kept::Changed), changed);
        EXPECT_EQ(counts.kept.total(), inUse + changed);
        EXPECT_EQ(tree.Mismatches(command.saves), "");
    }
}

TEST(FilesInUse, WithoutAListingOnlyTheFilesInUseAreKept) {
    // Callers that list nothing themselves (the crash driver, the benchmark)
    // still keep every file a running program holds.
    for (const ListCommand& command : kListCommands) {
        SCOPED_TRACE(command.name);
        test::InUseTree tree;
        ASSERT_TRUE(tree.Change());
        const CleanCounts counts = command.run(tree.root.host(), tree.Paths(), {}, nullptr);
        EXPECT_EQ(counts.deleted, tree.Deletable(false));
        EXPECT_EQ(counts.deleted, 7);
        EXPECT_EQ(tree.Mismatches(command.saves, false), "");
    }
}

// A program that opens a file when asked: a child process that waits for a
// byte on a pipe, then opens the file and answers with a byte of its own once
// it holds it, and keeps it until it is killed at the end.
class LateOpener {
public:
    explicit LateOpener(const std::string& hostPath) {
        int go[2];
        int done[2];
        if (::pipe2(go, O_CLOEXEC) != 0 || ::pipe2(done, O_CLOEXEC) != 0) {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only system calls from here on: the parent may have threads.
            char byte = 0;
            while (::read(go[0], &byte, 1) < 0 && errno == EINTR) {
            }
            const char answer = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC) >= 0 ? '1' : '0';
            (void)!::write(done[1], &answer, 1);
            for (;;) {
                ::pause();
            }
        }
        ::close(go[0]);
        ::close(done[1]);
        go_ = go[1];
        done_ = done[0];
    }
    ~LateOpener() {
        ::close(go_);
        ::close(done_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    LateOpener(const LateOpener&) = delete;
    LateOpener& operator=(const LateOpener&) = delete;

    // Has the child open the file; true once it holds it.
    bool Open() {
        char answer = 0;
        return pid_ > 0 && ::write(go_, "o", 1) == 1 && ::read(done_, &answer, 1) == 1 &&
               answer == '1';
    }

private:
    pid_t pid_ = -1;
    int go_ = -1;
    int done_ = -1;
};

TEST(FilesInUse, AFileAProgramOpensAfterTheCommandBeganIsKept) {
    // The first file is deleted, then another program opens the last one:
    // what was read of the files in use when the command began does not
    // show it, the file itself does.
    constexpr int kFiles = 40;
    for (const ListCommand& command : kListCommands) {
        if (std::string_view(command.name).find("all") == std::string_view::npos) {
            continue; // a command of one file reads the files in use for it
        }
        SCOPED_TRACE(command.name);
        TempRoot root;
        auto found = root.Drive('D').Dir("FOUND");
        std::vector<std::string> paths;
        ListedFiles listed('D');
        for (int i = 0; i < kFiles; ++i) {
            const std::string name = "f" + std::to_string(i) + ".tmp";
            found.File(name, "bytes of " + name);
            paths.push_back("D:\\FOUND\\" + name);
            listed.Add(paths.back(), platform::QueryEntry(root.host(), paths.back())->identity);
        }
        LateOpener opener(root.HostPath(paths.back()));
        bool opened = false;
        int countedOut = 0;
        const CleanCounts counts = command.run(
            root.host(), paths,
            [&](long long) {
                if (countedOut++ == 0) {
                    opened = opener.Open();
                }
            },
            &listed);
        ASSERT_TRUE(opened) << "the other program could not open the file";
        EXPECT_EQ(countedOut, kFiles - 1); // the kept file stays on the list
        EXPECT_EQ(counts.kept.of(Kept::InUse), 1);
        EXPECT_EQ(counts.deleted, kFiles - 1);
        EXPECT_EQ(counts.saved, command.saves ? kFiles - 1 : 0);
        EXPECT_EQ(root.Read(paths.back()), "bytes of f" + std::to_string(kFiles - 1) + ".tmp");
        EXPECT_FALSE(root.Exists(SavedCopyPath(EncodeSavedName(paths.back()))));
        for (int i = 0; i + 1 < kFiles; ++i) {
            EXPECT_FALSE(root.Exists(paths[static_cast<std::size_t>(i)])) << i;
        }
    }
}

TEST(FilesInUse, AFileAnotherUsersProgramHoldsIsKeptForAnOrdinaryUser) {
    // The files are the cleaning user's own (the nobody user's, as the test
    // drops root's rights); another user's programs hold two of them, open
    // and mapped. That user's process folders are closed to the cleaning
    // user: only the files themselves tell.
    if (!test::RunningAsRoot()) {
        GTEST_SKIP() << "a program of another user is made by a test that runs as root";
    }
    constexpr uid_t kOtherUser = test::kNobody - 1;
    for (const ListCommand& command : kListCommands) {
        SCOPED_TRACE(command.name);
        TempRoot root;
        auto found = root.Drive('D').Dir("FOUND");
        found.File("open.tmp", "open elsewhere").File("mapped.tmp", "mapped elsewhere");
        found.File("free.tmp", "free");
        EnsureSafeArea(root.host());
        for (const std::string& way : {root.path(), root.path() + "/drives"}) {
            ASSERT_EQ(::chmod(way.c_str(), 0755), 0) << way;
        }
        for (const std::string& owned :
             {root.HostPath("D:\\"), found.HostPath(), found.HostPath() + "/open.tmp",
              found.HostPath() + "/mapped.tmp", found.HostPath() + "/free.tmp",
              root.HostPath(layout::kInstallDir), root.HostPath(layout::kSafeArea)}) {
            ASSERT_EQ(::chown(owned.c_str(), test::kNobody, test::kNobody), 0) << owned;
        }
        const std::vector<std::string> paths = {"D:\\FOUND\\open.tmp", "D:\\FOUND\\mapped.tmp",
                                                "D:\\FOUND\\free.tmp"};
        ListedFiles listed('D');
        for (const std::string& path : paths) {
            listed.Add(path, platform::QueryEntry(root.host(), path)->identity);
        }
        const test::HeldFile open(root.HostPath(paths[0]), test::Hold::Open, kOtherUser);
        const test::HeldFile mapped(root.HostPath(paths[1]), test::Hold::Mapped, kOtherUser);
        ASSERT_TRUE(open.held() && mapped.held());

        const platform::Host& host = root.host();
        const int deleted = test::RunWithoutPrivileges([&] {
            // What the process folder shows this user holds neither file.
            const platform::FilesInUse shown = platform::FilesInUse::Read();
            for (int i = 0; i < 2; ++i) {
                const auto entry = platform::QueryEntry(host, paths[static_cast<std::size_t>(i)]);
                if (!entry || shown.Holds(entry->identity.device, entry->identity.inode)) {
                    return 100;
                }
            }
            const CleanCounts counts = command.run(host, paths, {}, &listed);
            return counts.deleted + 10 * counts.saved;
        });
        EXPECT_EQ(deleted, command.saves ? 11 : 1);
        EXPECT_EQ(root.Read(paths[0]), "open elsewhere");
        EXPECT_EQ(root.Read(paths[1]), "mapped elsewhere");
        EXPECT_FALSE(root.Exists(paths[2]));
    }
}

TEST(FilesInUse, AFileNothingHoldsIsDeletedWhateverItsPermissions) {
    // Each file is opened to be tested: one its owner may read, only write,
    // or neither, is deleted all the same (tested through its write-only
    // descriptor, or left to the process folder when it cannot be opened);
    // one its owner cannot read has no saved copy, so the save commands
    // keep it. As root the files are the nobody user's and the commands run
    // as that user, since root opens every file.
    const struct {
        const char* name;
        unsigned mode;
        bool readable;
    } files[] = {
        {"plain.tmp", 0644, true},
        {"read-only.tmp", 0444, true},
        {"write-only.tmp", 0200, false},
        {"no-permission.tmp", 0000, false},
    };
    for (const ListCommand& command : kListCommands) {
        SCOPED_TRACE(command.name);
        TempRoot root;
        auto found = root.Drive('D').Dir("FOUND");
        std::vector<std::string> paths;
        for (const auto& file : files) {
            found.File(file.name, "bytes").Chmod(file.name, file.mode);
            paths.push_back(found.DrivePath() + "\\" + file.name);
        }
        EnsureSafeArea(root.host());
        if (test::RunningAsRoot()) {
            for (const std::string& way : {root.path(), root.path() + "/drives"}) {
                ASSERT_EQ(::chmod(way.c_str(), 0755), 0) << way;
            }
            std::vector<std::string> owned = {root.HostPath("D:\\"), found.HostPath(),
                                              root.HostPath(layout::kInstallDir),
                                              root.HostPath(layout::kSafeArea)};
            for (const std::string& path : paths) {
                owned.push_back(root.HostPath(path));
            }
            for (const std::string& path : owned) {
                ASSERT_EQ(::chown(path.c_str(), test::kNobody, test::kNobody), 0) << path;
            }
        }
        ListedFiles listed('D');
        for (const std::string& path : paths) {
            listed.Add(path, platform::QueryEntry(root.host(), path)->identity);
        }
        const platform::Host& host = root.host();
        const int done = test::RunWithoutPrivileges([&] {
            const CleanCounts counts = command.run(host, paths, {}, &listed);
            return counts.deleted + 10 * counts.saved;
        });
        EXPECT_EQ(done, command.saves ? 22 : 4);
        for (std::size_t i = 0; i < paths.size(); ++i) {
            EXPECT_EQ(root.Exists(paths[i]), command.saves && !files[i].readable) << paths[i];
        }
    }
}

TEST(ListedFiles, EveryPathGivesTheFileItNamedFirstInAnyOrderOfAsking) {
    // 3,000 entries (the table grows several times over), every tenth path
    // listed a second time with another file, every seventh without a file.
    ListedFiles listed;
    std::vector<std::string> paths;
    auto identityOf = [](std::size_t i) {
        platform::FileIdentity identity;
        identity.device = 7;
        identity.inode = 1000 + i;
        identity.size = static_cast<std::int64_t>(i);
        return identity;
    };
    for (std::size_t i = 0; i < 3000; ++i) {
        paths.push_back("D:\\DIR" + std::to_string(i / 25) + "\\F" + std::to_string(i) + ".TMP");
        listed.Add(paths.back(), i % 7 == 0 ? std::nullopt : std::optional(identityOf(i)));
        if (i % 10 == 0) {
            listed.Add(paths.back(), identityOf(i + 50'000));
        }
    }
    EXPECT_EQ(listed.size(), 3000u);
    auto expectListed = [&](const platform::FileCheck& check, std::size_t i) {
        EXPECT_TRUE(check.againstListing);
        EXPECT_EQ(check.listed.has_value(), i % 7 != 0) << paths[i];
        if (check.listed && i % 7 != 0) {
            EXPECT_EQ(*check.listed, identityOf(i)) << paths[i];
        }
    };
    const platform::FilesInUse none;
    // Asked as commands ask: in list order with entries left out, then in
    // reverse, then paths never listed.
    ListedFiles::Reader inOrder(listed);
    for (std::size_t i = 0; i < paths.size(); i += i % 3 == 0 ? 2 : 1) {
        expectListed(inOrder.CheckOf(paths[i], &none), i);
    }
    ListedFiles::Reader reversed(listed);
    for (std::size_t i = paths.size(); i-- > 0;) {
        expectListed(reversed.CheckOf(paths[i], &none), i);
        expectListed(listed.CheckOf(paths[i], &none), i);
    }
    for (const std::string& other :
         {std::string("D:\\DIR0\\F1.TM"), std::string("D:\\DIR0"), std::string(), paths[5] + "X"}) {
        const platform::FileCheck check = inOrder.CheckOf(other, &none);
        EXPECT_TRUE(check.againstListing && !check.listed.has_value()) << other;
        EXPECT_FALSE(listed.CheckOf(other, &none).listed.has_value()) << other;
    }
    // A copy answers as its original.
    const ListedFiles copy = listed;
    ListedFiles::Reader fromCopy(copy);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        expectListed(fromCopy.CheckOf(paths[i], &none), i);
    }
    EXPECT_EQ(ListedFiles::Reader(copy).CheckOf(paths[0], &none).inUse, &none);
}

TEST(FilesInUse, APathListedWithoutAFileKeepsWhatStandsThereLater) {
    // A path whose file was missing when the list was loaded (and one never
    // listed at all) names no file: whatever stands there later is another.
    TempRoot root;
    auto docs = root.Drive('D').Dir("DOCS");
    docs.File("listed.tmp", "listed");
    ListedFiles listed;
    listed.Add("D:\\DOCS\\late.tmp", std::nullopt);
    listed.Add("D:\\DOCS\\listed.tmp",
               platform::QueryEntry(root.host(), "D:\\DOCS\\listed.tmp")->identity);
    // Listed again after it was written: still the file of the first listing.
    std::ofstream(docs.HostPath() + "/listed.tmp", std::ios::app) << " and written";
    listed.Add("D:\\DOCS\\listed.tmp",
               platform::QueryEntry(root.host(), "D:\\DOCS\\listed.tmp")->identity);
    docs.File("late.tmp", "late").File("unlisted.tmp", "unlisted");
    const std::vector<std::string> paths = {"D:\\DOCS\\late.tmp", "D:\\DOCS\\unlisted.tmp",
                                            "D:\\DOCS\\listed.tmp"};
    for (const ListCommand& command : kListCommands) {
        SCOPED_TRACE(command.name);
        const CleanCounts counts = command.run(root.host(), paths, {}, &listed);
        EXPECT_EQ(counts.deleted, 0);
        EXPECT_EQ(counts.saved, 0);
        EXPECT_EQ(root.Read("D:\\DOCS\\late.tmp"), "late");
        EXPECT_EQ(root.Read("D:\\DOCS\\unlisted.tmp"), "unlisted");
        EXPECT_EQ(root.Read("D:\\DOCS\\listed.tmp"), "listed and written");
    }
    EXPECT_TRUE(ListSafeArea(root.host()).empty());
}

// One command of each kind over `paths` of a found list of drive D, every
// path listed with the file it names now: only D:\\DOCS\\found.tmp may go.
// Each other path stays on the list, kept as lying elsewhere.
void ExpectOnlyTheDrivesFileGoes(const TempRoot& root, const std::vector<std::string>& paths) {
    for (const ListCommand& command : kListCommands) {
        SCOPED_TRACE(command.name);
        root.Drive('D').Dir("DOCS").File("found.tmp", "found");
        (void)fs::remove_all(root.HostPath(layout::kSafeArea));
        ListedFiles listed('D');
        for (const std::string& path : paths) {
            listed.Add(path, platform::QueryEntry(root.host(), path)->identity);
        }
        SizeLog log;

        const CleanCounts counts = command.run(root.host(), paths, log.Recorder(), &listed);

        EXPECT_EQ(counts.deleted, 1);
        EXPECT_EQ(counts.saved, command.saves ? 1 : 0);
        EXPECT_FALSE(root.Exists("D:\\DOCS\\found.tmp"));
        // The others stay on the list, kept as lying elsewhere.
        EXPECT_EQ(log.sizes, std::vector<long long>{5});
        EXPECT_EQ(counts.kept.of(Kept::Elsewhere), static_cast<int>(paths.size()) - 1);
        if (command.saves) {
            EXPECT_EQ(ListSafeArea(root.host()).size(), 1u);
        }
    }
}

TEST(ListedFiles, EveryCommandActsOnlyOnTheListsDrive) {
    // D's found list holds a line of drive E (written by hand or by another
    // program).
    TempRoot root;
    root.Drive('E').File("other.doc", "other drive");
    ExpectOnlyTheDrivesFileGoes(root, {"D:\\DOCS\\found.tmp", "E:\\other.doc"});
    EXPECT_EQ(root.Read("E:\\other.doc"), "other drive");
}

TEST(ListedFiles, EveryCommandLeavesAFileBeyondAMountBelowTheDrive) {
    // D's found list holds a file reached through a bind mount: the folder
    // D:\\MNT\\srv shows X:\\srv of the same file system.
    TempRoot root;
    root.Drive('X').Dir("srv").File("session.tmp", "outside");
    const std::string bound = root.Drive('D').Dir("MNT/srv").HostPath();
    const test::ScratchMount mount(bound, test::ScratchMount::Bind{root.HostPath("X:\\srv")});
    if (!mount.mounted()) {
        GTEST_SKIP() << mount.why();
    }
    ExpectOnlyTheDrivesFileGoes(root, {"D:\\DOCS\\found.tmp", "D:\\MNT\\srv\\session.tmp"});
    EXPECT_EQ(root.Read("X:\\srv\\session.tmp"), "outside");
}

// --- A stick mounted through FUSE -------------------------------------------

// Makes the kernel forget the inodes it holds of files nobody has open, as
// it does under memory pressure: a FUSE file system then hands out new
// numbers. False where this process may not.
bool ForgetInodes() {
    ::sync();
    std::ofstream drop("/proc/sys/vm/drop_caches");
    drop << "2\n";
    drop.flush();
    return drop.good();
}

TEST(FuseDrive, AnUnchangedFileIsDeletedThoughItsInodeNumberChanged) {
    TempRoot root;
    const std::string stick = root.path() + "/stick";
    fs::create_directories(stick);
    const test::FuseFatVolume fat(stick, root.path() + "/stick.img");
    if (!fat.mounted()) {
        GTEST_SKIP() << fat.why();
    }
    root.LinkDrive('E', stick);
    // A folder of files for each command, listed as a scan lists them.
    const char* const names[] = {"A.TMP", "SUB\\B.TMP", "C.TMP", "CHANGED.TMP"};
    ListedFiles listed('E');
    std::vector<std::vector<std::string>> paths;
    for (std::size_t c = 0; c < std::size(kListCommands); ++c) {
        const std::string folder = "CMD" + std::to_string(c);
        fs::create_directories(stick + "/" + folder + "/SUB");
        paths.emplace_back();
        for (const char* name : names) {
            const std::string path = "E:\\" + folder + "\\" + name;
            root.Write(path, std::string("listed ") + name);
            paths.back().push_back(path);
        }
    }
    for (const auto& folder : paths) {
        for (const std::string& path : folder) {
            listed.Add(path, platform::QueryEntry(root.host(), path)->identity);
        }
    }
    // The stick as the kernel sees it a while after the scan: the same
    // files under new inode numbers.
    const std::uint64_t first = platform::QueryEntry(root.host(), paths[0][0])->identity.inode;
    bool renumbered = false;
    for (int attempt = 0; attempt < 5 && !renumbered; ++attempt) {
        if (!ForgetInodes()) {
            GTEST_SKIP() << "making the kernel forget the stick's inodes needs root";
        }
        renumbered = platform::QueryEntry(root.host(), paths[0][0])->identity.inode != first;
    }
    ASSERT_TRUE(renumbered) << "fusefat kept the inode number of " << paths[0][0];

    for (std::size_t c = 0; c < std::size(kListCommands); ++c) {
        const ListCommand& command = kListCommands[c];
        SCOPED_TRACE(command.name);
        // One file really changed since the list was made.
        root.Write(paths[c][3], "written since the scan, longer");
        const std::size_t savedBefore = ListSafeArea(root.host()).size();

        const CleanCounts counts = command.run(root.host(), paths[c], {}, &listed);

        EXPECT_EQ(counts.deleted, 3);
        EXPECT_EQ(counts.kept.total(), 1);
        EXPECT_EQ(counts.kept.of(Kept::Changed), 1);
        for (std::size_t f = 0; f < 3; ++f) {
            EXPECT_FALSE(root.Exists(paths[c][f])) << paths[c][f];
        }
        EXPECT_EQ(root.Read(paths[c][3]), "written since the scan, longer");
        EXPECT_EQ(ListSafeArea(root.host()).size(), savedBefore + (command.saves ? 3 : 0));
    }
}

// --- A directory on the way replaced by a link while cleaning --------------

TEST(CleaningRace, NothingIsReachedThroughADirectorySwappedForALink) {
    using Clock = std::chrono::steady_clock;
    constexpr int kFiles = 300;
    TempRoot root;
    auto drive = root.Drive('D');
    auto sub = drive.Dir("WORK/SUB");
    auto canary = drive.Dir("CANARY");
    std::vector<std::string> deletePaths;
    std::vector<std::string> savePaths;
    std::vector<std::string> selectedPaths;
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "f" + std::to_string(i) + ".tmp";
        sub.File(name, "real " + std::to_string(i));
        canary.File(name, "canary " + std::to_string(i)).Chmod(name, i % 2 ? 0444 : 0644);
        std::vector<std::string>& group =
            i % 3 == 0 ? deletePaths : (i % 3 == 1 ? savePaths : selectedPaths);
        group.push_back("D:\\WORK\\SUB\\" + name);
    }
    const std::string subHost = sub.HostPath();
    const std::string movedHost = subHost + ".moved";
    const std::string canaryHost = canary.HostPath();

    std::atomic<bool> stop{false};
    std::atomic<int> swaps{0};
    std::thread swapper([&] {
        const auto end = Clock::now() + std::chrono::milliseconds(2500);
        while (!stop && Clock::now() < end) {
            if (::rename(subHost.c_str(), movedHost.c_str()) != 0) {
                break;
            }
            const bool linked = ::symlink(canaryHost.c_str(), subHost.c_str()) == 0;
            std::this_thread::yield();
            if (linked) {
                ::unlink(subHost.c_str());
            }
            if (::rename(movedHost.c_str(), subHost.c_str()) != 0) {
                break;
            }
            swaps.fetch_add(linked ? 1 : 0);
            std::this_thread::yield();
        }
    });

    // Rounds of Clean all, Save then clean all and Delete selected file over
    // the same lists until the time is up; each count says what it did.
    int deletedByCleanAll = 0;
    int deletedBySave = 0;
    int savedBySave = 0;
    int deletedSelected = 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(1500);
    do {
        deletedByCleanAll += CleanAll(root.host(), deletePaths, {}).deleted;
        const CleanCounts counts = SaveThenCleanAll(root.host(), savePaths, {});
        deletedBySave += counts.deleted;
        savedBySave += counts.saved;
        for (const std::string& path : selectedPaths) {
            deletedSelected += CleanFile(root.host(), path, {}).deleted ? 1 : 0;
        }
    } while (Clock::now() < deadline);
    stop = true;
    swapper.join();
    ASSERT_TRUE(fs::is_directory(fs::symlink_status(subHost))) << "the swap loop lost the folder";
    EXPECT_GT(swaps.load(), 0);

    // Every canary file is there with its bytes and its permissions.
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "f" + std::to_string(i) + ".tmp";
        EXPECT_EQ(root.Read("D:\\CANARY\\" + name), "canary " + std::to_string(i)) << name;
        struct stat st {};
        ASSERT_EQ(::lstat((canaryHost + "/" + name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_mode & 07777, i % 2 ? 0444u : 0644u) << name;
    }
    // The counts say what happened: each deleted file is gone, each kept one
    // is there, and a file that Save then clean deleted has its saved copy.
    auto goneOf = [&](const std::vector<std::string>& paths) {
        int gone = 0;
        for (const std::string& path : paths) {
            gone += root.Exists(path) ? 0 : 1;
        }
        return gone;
    };
    EXPECT_EQ(goneOf(deletePaths), deletedByCleanAll);
    EXPECT_EQ(goneOf(savePaths), deletedBySave);
    EXPECT_EQ(goneOf(selectedPaths), deletedSelected);
    EXPECT_GE(savedBySave, deletedBySave);
    for (const std::string& path : savePaths) {
        const std::string name = path.substr(path.rfind('\\') + 1); // fN.tmp
        const std::string real = "real " + name.substr(1, name.size() - 5);
        if (root.Exists(path)) {
            EXPECT_EQ(root.Read(path), real) << path;
        } else {
            EXPECT_EQ(root.Read(SavedCopyPath(EncodeSavedName(path))), real) << path;
        }
    }
    for (const std::string& name : kelvanor::test::HostEntries(root.HostPath(layout::kSafeArea))) {
        EXPECT_EQ(root.Read(SavedCopyPath(name)).rfind("real ", 0), 0u) << name;
    }
}

// --- A Safe Area too small for what is saved -------------------------------

class FullSafeArea : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::RunningAsRoot()) {
            GTEST_SKIP() << "mounting a small file system as the Safe Area needs root";
        }
        mountPoint_ = root_.HostPath(layout::kSafeArea);
        fs::create_directories(mountPoint_);
        if (::mount("tmpfs", mountPoint_.c_str(), "tmpfs", 0, "size=256k") != 0) {
            GTEST_SKIP() << "cannot mount a tmpfs as the Safe Area: " << std::strerror(errno);
        }
        mounted_ = true;
    }
    void TearDown() override {
        if (mounted_) {
            ::umount2(mountPoint_.c_str(), MNT_DETACH);
        }
    }

    TempRoot root_;
    std::string mountPoint_;
    bool mounted_ = false;
};

TEST_F(FullSafeArea, SavesWhatFitsKeepsTheRestAndCountsOnlyWhatHappened) {
    // 256 KiB hold 64 pages: 25 + 25 + 10 fit; the two large files do not,
    // and neither does a third 100 KiB file after the first two.
    struct Source {
        const char* name;
        std::size_t size;
        bool fits;
    };
    const Source sources[] = {
        {"a.bin", 100 * 1024, true},  {"big1.bin", 300 * 1024, false},
        {"b.bin", 100 * 1024, true},  {"big2.bin", 300 * 1024, false},
        {"c.bin", 100 * 1024, false}, {"d.bin", 40 * 1024, true},
    };
    auto data = root_.Drive('D').Dir("DATA");
    std::vector<std::string> paths;
    for (const Source& s : sources) {
        data.File(s.name, std::string(s.size, s.name[0]));
        paths.push_back(std::string("D:\\DATA\\") + s.name);
    }
    SizeLog log;

    const CleanCounts counts = SaveThenCleanAll(root_.host(), paths, log.Recorder());

    EXPECT_EQ(counts.saved, 3);
    EXPECT_EQ(counts.deleted, 3);
    EXPECT_TRUE(counts.safeAreaFull);
    EXPECT_EQ(counts.kept.of(Kept::SafeAreaFull), 3);
    // The files that fit leave the list; those that did not stay on it.
    std::vector<long long> gone;
    std::vector<std::string> expectedSaved;
    for (std::size_t i = 0; i < std::size(sources); ++i) {
        const Source& s = sources[i];
        const std::string saved = EncodeSavedName(paths[i]);
        if (s.fits) {
            gone.push_back(static_cast<long long>(s.size));
            expectedSaved.push_back(saved);
            EXPECT_FALSE(root_.Exists(paths[i])) << s.name;
            EXPECT_EQ(root_.Read(SavedCopyPath(saved)), std::string(s.size, s.name[0])) << s.name;
        } else {
            EXPECT_EQ(root_.Read(paths[i]), std::string(s.size, s.name[0])) << s.name;
        }
    }
    EXPECT_EQ(log.sizes, gone);
    // No partial copy and no temporary stays in the Safe Area.
    std::sort(expectedSaved.begin(), expectedSaved.end());
    EXPECT_EQ(kelvanor::test::HostEntries(root_.HostPath(layout::kSafeArea)), expectedSaved);
    // And the Safe Area, a file system of its own, lists them.
    std::vector<std::string> listed = ListSafeArea(root_.host());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, expectedSaved);
    EXPECT_TRUE(counts.safeAreaFull);
}

TEST_F(FullSafeArea, ASparseFileIsSavedWithItsHolesAndADenseOneThatCannotFitIsRefused) {
    // 64 MiB of which 8 KiB are written (a disk image, a preallocated
    // database): its copy takes 8 KiB of the 256 KiB Safe Area.
    const std::string sparse = root_.Drive('D').Dir("VM").HostPath() + "/disk.img";
    {
        std::ofstream out(sparse, std::ios::binary);
        out << std::string(4096, 'a');
        out.seekp(32 << 20);
        out << std::string(4096, 'b');
    }
    fs::resize_file(sparse, 64 << 20);
    root_.Drive('D').Dir("VM").File("dense.bin", std::string(512 * 1024, 'd'));

    const CleanCounts sparseCounts = SaveThenCleanAll(root_.host(), {"D:\\VM\\disk.img"}, {});
    EXPECT_EQ(sparseCounts.saved, 1);
    EXPECT_FALSE(sparseCounts.safeAreaFull);
    const std::string copy = root_.HostPath(SavedCopyPath(EncodeSavedName("D:\\VM\\disk.img")));
    struct stat st {};
    ASSERT_EQ(::stat(copy.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 64 << 20);
    EXPECT_LE(st.st_blocks * 512, 64 * 1024);
    std::ifstream in(copy, std::ios::binary);
    std::string head(4096, '\0');
    std::string middle(8192, '\0');
    in.read(head.data(), 4096);
    in.seekg((32 << 20) - 4096);
    in.read(middle.data(), 8192);
    EXPECT_EQ(head, std::string(4096, 'a'));
    EXPECT_EQ(middle, std::string(4096, '\0') + std::string(4096, 'b'));

    const FileResult dense = SaveThenCleanFile(root_.host(), "D:\\VM\\dense.bin", {});
    EXPECT_FALSE(dense.saved);
    EXPECT_FALSE(dense.deleted);
    EXPECT_TRUE(dense.safeAreaFull);
    EXPECT_EQ(root_.Read("D:\\VM\\dense.bin"), std::string(512 * 1024, 'd'));
    EXPECT_EQ(kelvanor::test::HostEntries(root_.HostPath(layout::kSafeArea)),
              std::vector<std::string>{EncodeSavedName("D:\\VM\\disk.img")});
}

} // namespace
