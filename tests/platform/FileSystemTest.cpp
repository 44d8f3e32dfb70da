// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileSystem.h"
#include "ScratchMount.h"
#include "platform/TreeRemoval.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/openat2.h>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace kelvanor::platform;
using kelvanor::test::ScratchMount;
using kelvanor::test::TempRoot;

namespace {

// name -> attribute value of every entry a listing hands out.
std::map<std::string, int> List(const Host& host, std::string_view directory,
                                int* result = nullptr) {
    // The map puts the names in order, since a directory is listed in no fixed order, and lets a
    // test compare a whole listing with one expected value. Returning true asks the listing to go
    // on to the next entry.
    std::map<std::string, int> entries;
    int error = EnumerateDirectory(host, directory, [&](const DirectoryEntry& entry) {
        entries[std::string(entry.name)] = entry.attributes;
        return true;
    });
    // The map alone can't tell an empty folder from one that could not be listed. A test that
    // cares passes a pointer for the error number.
    if (result) {
        *result = error;
    }
    return entries;
}

// Sorted, because the order of a directory's entries is not fixed. The error of the listing is
// dropped here, so a folder that can't be listed gives an empty vector, just as an empty folder
// does.
std::vector<std::string> PlainFiles(const Host& host, std::string_view directory) {
    std::vector<std::string> names;
    EnumeratePlainFiles(host, directory, [&](std::string_view name) {
        names.emplace_back(name);
        return true;
    });
    std::sort(names.begin(), names.end());
    return names;
}

// Looks at the host folder through the standard library and not through the platform code, so it
// also shows what a drive listing passes over: hidden files, FIFOs, leftover temporaries. It
// throws if the folder is missing.
std::vector<std::string> HostNames(const std::string& hostDirectory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(hostDirectory)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// ---------------------------------------------------------------------------
// Attribute values

class Attributes : public testing::Test {
protected:
    // googletest builds a new fixture for each test, so every test has a root and a set of entries
    // of its own and may change them freely.
    void SetUp() override {
        auto d = root.Drive('D');
        d.File("PLAIN.TXT", "12345")
            .File("RO.TXT", "r")
            .Chmod("RO.TXT", 0444)
            .File(".hidden", "")
            .File(".hidden-ro", "")
            .Chmod(".hidden-ro", 0400)
            .Symlink("LINK.TXT", "PLAIN.TXT")
            .Symlink(".hlink", "PLAIN.TXT")
            .Symlink("DIRLINK", "DIR")
            .Symlink("DANGLING", "nowhere");
        // INNER.TXT goes into DIR, because Dir gives a handle on the new folder. DIRLINK was made
        // above, before its target existed, which a symbolic link allows.
        d.Dir("DIR").File("INNER.TXT", "");
        d.Dir(".hdir");
        d.Dir("RODIR");
        d.Chmod("RODIR", 0555);
    }
    TempRoot root;
    // The values are sums: 32 for a file or link, 16 for a folder, plus 1 when read-only and 2
    // when the name starts with a dot. So .hidden-ro is 32 + 2 + 1 = 35 and RODIR is 16 + 1 = 17.
    // A link is 32 whatever it points to, even a folder (DIRLINK) or nothing (DANGLING).
    const std::map<std::string, int> expected{
        {"PLAIN.TXT", 32}, {"RO.TXT", 33}, {".hidden", 34}, {".hidden-ro", 35},
        {"LINK.TXT", 32},  {".hlink", 34}, {"DIRLINK", 32}, {"DANGLING", 32},
        {"DIR", 16},       {".hdir", 18},  {"RODIR", 17},
    };
};

TEST_F(Attributes, EnumerationGivesTheFatValueOfEveryEntry) {
    // Starts at -1 so that the 0 checked below must have come from the listing.
    int error = -1;
    EXPECT_EQ(List(root.host(), "D:\\", &error), expected);
    EXPECT_EQ(error, 0);
}

TEST_F(Attributes, EntryKindsTellDirectoriesAndLinks) {
    // name -> "dir", "link" or "file", as the walk's listing tells it.
    std::map<std::string, std::string> kinds;
    EXPECT_EQ(EnumerateEntryKinds(root.host(), "D:\\",
                                  [&](const EntryKind& entry) {
                                      // At most one of the two flags may be set. DIRLINK points to
                                      // a folder but must come out as a link alone, or a walk that
                                      // goes down into folders would leave the tree through it.
                                      EXPECT_FALSE(entry.isDirectory && entry.isLink);
                                      kinds[std::string(entry.name)] = entry.isDirectory ? "dir"
                                                                       : entry.isLink    ? "link"
                                                                                         : "file";
                                      return true;
                                  }),
              0);
    EXPECT_EQ(kinds, (std::map<std::string, std::string>{
                         {"PLAIN.TXT", "file"},
                         {"RO.TXT", "file"},
                         {".hidden", "file"},
                         {".hidden-ro", "file"},
                         {"LINK.TXT", "link"},
                         {".hlink", "link"},
                         {"DIRLINK", "link"},
                         {"DANGLING", "link"},
                         {"DIR", "dir"},
                         {".hdir", "dir"},
                         {"RODIR", "dir"},
                     }));
}

TEST_F(Attributes, QueryEntryAndEntryQueryAgreeWithTheEnumeration) {
    // One EntryQuery serves all the paths while QueryEntry starts anew for each. Their answers
    // must not differ in any field compared here, so callers can choose between them by cost.
    EntryQuery query(root.host());
    for (const auto& [name, attributes] : expected) {
        std::string path = "D:\\" + name;
        auto single = QueryEntry(root.host(), path);
        ASSERT_TRUE(single.has_value()) << name;
        EXPECT_EQ(single->attributes, attributes) << name;
        auto grouped = query.Query(path);
        ASSERT_TRUE(grouped.has_value()) << name;
        EXPECT_EQ(grouped->attributes, attributes) << name;
        EXPECT_EQ(grouped->length, single->length) << name;
        EXPECT_EQ(grouped->modified, single->modified) << name;
        EXPECT_EQ(grouped->hasCreated, single->hasCreated) << name;
    }
}

TEST_F(Attributes, QueryEntryTellsLengthAndTimesOfTheEntryItself) {
    // utimensat takes the access time first and the modification time second. The two differ, so
    // an exchange of the fields would show.
    struct timespec times[2] = {{1000000000, 0}, {1200000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, root.HostPath("D:\\PLAIN.TXT").c_str(), times, 0), 0);
    auto plain = QueryEntry(root.host(), "D:\\PLAIN.TXT");
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->length, 5u);
    EXPECT_EQ(plain->accessed, 1000000000);
    EXPECT_EQ(plain->modified, 1200000000);

    struct statx sx {};
    // The kernel sets STATX_BTIME in the mask only when the file system records a creation time.
    // The expectation is taken from that answer, so the test holds on file systems with and
    // without one.
    ASSERT_EQ(::statx(AT_FDCWD, root.HostPath("D:\\PLAIN.TXT").c_str(), 0, STATX_BTIME, &sx), 0);
    EXPECT_EQ(plain->hasCreated, (sx.stx_mask & STATX_BTIME) != 0);
    if (plain->hasCreated) {
        EXPECT_EQ(plain->created, sx.stx_btime.tv_sec);
    }

    // The length of a link is that of its text: "PLAIN.TXT" gives 9, where the file it points to
    // holds 5 bytes. The time set above went to the file, so the link must not show 1200000000.
    auto link = QueryEntry(root.host(), "D:\\LINK.TXT"); // the link, not PLAIN.TXT
    ASSERT_TRUE(link.has_value());
    EXPECT_EQ(link->length, std::string("PLAIN.TXT").size());
    EXPECT_NE(link->modified, 1200000000);

    // A folder's length is told as 0 here, whatever size the host gives it. DirectoryLength is the
    // call that tells a folder's own size.
    auto dir = QueryEntry(root.host(), "D:\\DIR");
    ASSERT_TRUE(dir.has_value());
    EXPECT_EQ(dir->length, 0u);
    EXPECT_EQ(QueryEntry(root.host(), "D:\\")->attributes, 16);
    EXPECT_EQ(QueryEntry(root.host(), "D:\\DIR\\")->attributes, 16);
}

// The paths fail for different reasons: no entry, no parent folder, an entry of a kind that is not
// handed out (the FIFO), no such drive, no drive path at all, and a file used as a folder. Both
// kinds of query answer each with an empty optional.
TEST_F(Attributes, MissingEntriesAndNonEntriesGiveNothing) {
    ASSERT_EQ(::mkfifo(root.HostPath("D:\\FIFO").c_str(), 0644), 0);
    EntryQuery query(root.host());
    for (const char* path : {"D:\\MISSING", "D:\\DIR\\MISSING", "D:\\NODIR\\A", "D:\\FIFO", "Q:\\A",
                             "not a path", "D:\\DIR\\INNER.TXT\\X"}) {
        EXPECT_FALSE(QueryEntry(root.host(), path).has_value()) << path;
        EXPECT_FALSE(query.Query(path).has_value()) << path;
    }
    // The open parent directory is left for the next one and back again.
    EXPECT_TRUE(query.Query("D:\\DIR\\INNER.TXT").has_value());
    // The parent folder changes from D:\DIR back to the drive root. After the failures above and
    // this change, the query must not look in a folder it kept from an earlier path.
    EXPECT_TRUE(query.Query("D:\\PLAIN.TXT").has_value());
    EXPECT_EQ(query.Query("D:\\DIR")->attributes, 16);
}

// Whether this process may set up an io_uring at all (the kernel has it, the
// system's settings and any system call filter allow it).
bool KernelTakesIoUring() {
    // The structure is laid out by hand as 30 words of 4 bytes, 120 in all, so this check needs no
    // header of io_uring. It is zeroed because the call reads its settings from it.
    struct {
        std::uint32_t words[30];
    } params{}; // struct io_uring_params: 120 bytes, all zero
    const long fd = ::syscall(__NR_io_uring_setup, 1, &params);
    if (fd < 0) {
        return false;
    }
    ::close(static_cast<int>(fd));
    // Only the possibility was asked for: the ring made for the question has already been closed.
    return true;
}

TEST_F(Attributes, QueryManyGivesWhatQueryGivesForEveryPath) {
    // More paths than one batch holds, going from directory to directory and
    // drive to drive and back, with entries of every kind, missing ones, a
    // directory link on the way (never followed), drive roots and non-paths.
    auto d = root.Drive('D');
    // Twelve folders of 30 files make 360. A file's length is its number modulo 3, so neighbours
    // differ by length and an answer put in the wrong slot is likely to show.
    for (int dir = 0; dir < 12; ++dir) {
        const std::string name = "MANY" + std::to_string(dir);
        d.Dir(name);
        for (int file = 0; file < 30; ++file) {
            d.File(name + "/F" + std::to_string(file), std::string(file % 3, 'x'));
        }
    }
    d.Chmod("MANY3/F7", 0444).File("MANY5/.hidden", "h");
    root.Drive('E').File("OTHER.TXT", "other");
    std::vector<std::string> paths;
    for (const auto& [name, attributes] : expected) {
        paths.push_back("D:\\" + name);
    }
    // Of these eleven, five exist: D:\DIR\INNER.TXT, the roots of D and E, E:\OTHER.TXT and
    // D:\MANY5\.hidden. The other six must come back empty, among them the path through DIRLINK,
    // although the host itself could follow it.
    for (const char* odd : {"D:\\MISSING", "D:\\NODIR\\A", "D:\\DIRLINK\\INNER.TXT",
                            "D:\\DIR\\INNER.TXT", "D:\\", "E:\\", "Q:\\A", "not a path",
                            "D:\\DIR\\INNER.TXT\\X", "E:\\OTHER.TXT", "D:\\MANY5\\.hidden"}) {
        paths.emplace_back(odd);
    }
    // Both rounds name the same 360 files in another order. At i = 31 the first round gives
    // MANY7\F2 and the second MANY1\F1: in the first the folder changes with each path, in the
    // second only after 30.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 360; ++i) {
            // Directories interleaved: MANY0\F0, MANY1\F0, ... then in order.
            const int dir = round == 0 ? i % 12 : i / 30;
            const int file = round == 0 ? i / 12 : i % 30;
            paths.push_back("D:\\MANY" + std::to_string(dir) + "\\F" + std::to_string(file));
            // True for i = 0, 50, ... 350, so each round adds E:\OTHER.TXT 8 times. Repeated paths
            // must each get an answer of their own.
            if (i % 50 == 0) {
                paths.emplace_back("E:\\OTHER.TXT");
            }
        }
    }
    // The views point into the strings of paths, so they are made once the vector is complete.
    // Adding to it later could move the strings and leave the views dangling.
    std::vector<std::string_view> views(paths.begin(), paths.end());

    EntryQuery single(root.host());
    for (EntryQuery::Batching batching :
         {EntryQuery::Batching::Ring, EntryQuery::Batching::Calls}) {
        EntryQuery query(root.host(), batching);
        // One slot for each path, in the same order: entries[i] answers views[i], and an empty
        // slot means there is no such entry.
        std::vector<std::optional<EntryInfo>> entries(views.size());
        query.QueryMany(views, entries);
        std::size_t found = 0;
        for (std::size_t i = 0; i < views.size(); ++i) {
            const std::optional<EntryInfo> want = single.Query(views[i]);
            ASSERT_EQ(entries[i].has_value(), want.has_value()) << views[i];
            if (want) {
                ++found;
                EXPECT_EQ(entries[i]->attributes, want->attributes) << views[i];
                EXPECT_EQ(entries[i]->length, want->length) << views[i];
                EXPECT_EQ(entries[i]->modified, want->modified) << views[i];
                EXPECT_EQ(entries[i]->hasCreated, want->hasCreated) << views[i];
                EXPECT_EQ(entries[i]->created, want->created) << views[i];
            }
        }
        // The sum is 11 entries of the fixture, 5 of the odd paths, 2 rounds of 360 files and 16
        // times E:\OTHER.TXT: 752 of 758 paths. The fixed number keeps the comparison above from
        // passing when both queries find nothing.
        EXPECT_EQ(found, expected.size() + 5 + 720 + 16) << "entries answered";
        // The last path comes from i = 359 in the second round: folder 359 / 30 = 11, file 359 %
        // 30 = 29, length 29 % 3 = 2.
        EXPECT_EQ(entries[paths.size() - 1]->length, 2u); // D:\MANY11\F29
        if (batching == EntryQuery::Batching::Calls) {
            EXPECT_FALSE(query.UsesRing());
        }
#ifdef KELVANOR_HAVE_LIBURING
        // The answers are the same with and without the ring, so a silent change to plain calls
        // would not show in them. It is checked only where the kernel lets this process set up a
        // ring.
        if (batching == EntryQuery::Batching::Ring && KernelTakesIoUring()) {
            EXPECT_TRUE(query.UsesRing());
        }
#endif
    }
}

// The call takes away the read-only bit: RO.TXT goes from 33 to 32 and the folder RODIR from 17 to
// 16.
TEST_F(Attributes, SetAttributesNormalGivesWriteBackAndLeavesLinksAlone) {
    EXPECT_EQ(SetAttributesNormal(root.host(), "D:\\RO.TXT"), 0);
    EXPECT_EQ(QueryEntry(root.host(), "D:\\RO.TXT")->attributes, 32);
    EXPECT_EQ(SetAttributesNormal(root.host(), "D:\\RODIR"), 0);
    EXPECT_EQ(QueryEntry(root.host(), "D:\\RODIR")->attributes, 16);

    root.Drive('D').Symlink("ROLINK", "RO2.TXT").File("RO2.TXT", "").Chmod("RO2.TXT", 0444);
    // A link gives 0, as a success, though nothing is changed: a change made through the link
    // would land on its target, which may lie outside the tree being worked on.
    EXPECT_EQ(SetAttributesNormal(root.host(), "D:\\ROLINK"), 0);
    EXPECT_EQ(QueryEntry(root.host(), "D:\\RO2.TXT")->attributes, 33); // target untouched
    EXPECT_EQ(SetAttributesNormal(root.host(), "D:\\MISSING"), ENOENT);
}

// ---------------------------------------------------------------------------
// Listings

TEST(Enumeration, PassesOverFifosAndNamesThatCannotStandInAPath) {
    TempRoot root;
    auto d = root.Drive('D');
    // The backslash divides the parts of a drive path, so a name holding one could not be told
    // from a file in a folder. Names with a line feed or carriage return are passed over as well,
    // and so is the folder below.
    d.File("GOOD.TXT").File("back\\slash").File("line\nfeed").File("carriage\rreturn");
    d.Dir("sub\\dir");
    ASSERT_EQ(::mkfifo(root.HostPath("D:\\PIPE").c_str(), 0644), 0);
    EXPECT_EQ(List(root.host(), "D:\\"), (std::map<std::string, int>{{"GOOD.TXT", 32}}));
    EXPECT_EQ(PlainFiles(root.host(), "D:\\"), (std::vector<std::string>{"GOOD.TXT"}));
}

TEST(Enumeration, PlainFilesAreFileEntriesThatAreNotHidden) {
    TempRoot root;
    auto d = root.Drive('D');
    // Read-only files count as plain files, hidden ones do not. A link is judged by its own name,
    // so LINK is listed and .hlink is not, although both lead to A.TXT. SUB and what it holds stay
    // out, as the listing does not go down.
    d.File("A.TXT").File("README").File(".profile").File("RO").Chmod("RO", 0444);
    d.Symlink("LINK", "A.TXT").Symlink(".hlink", "A.TXT");
    d.Dir("SUB").File("DEEP.TXT");
    EXPECT_EQ(PlainFiles(root.host(), "D:\\"),
              (std::vector<std::string>{"A.TXT", "LINK", "README", "RO"}));
    EXPECT_EQ(PlainFiles(root.host(), "D:\\SUB"), (std::vector<std::string>{"DEEP.TXT"}));
}

TEST(Enumeration, StopsWhenTheVisitorSaysSoAndReportsAMissingDirectory) {
    TempRoot root;
    root.Drive('D').File("1").File("2").File("3");
    int seen = 0;
    // The visitor returns true at the first entry and false at the second, so the third is not
    // visited. Stopping early is no error: the result is still 0.
    EXPECT_EQ(
        EnumerateDirectory(root.host(), "D:\\", [&](const DirectoryEntry&) { return ++seen < 2; }),
        0);
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(
        EnumerateDirectory(root.host(), "D:\\NONE", [](const DirectoryEntry&) { return true; }),
        ENOENT);
    EXPECT_EQ(EnumeratePlainFiles(root.host(), "D:\\1", [](std::string_view) { return true; }),
              ENOTDIR);
    // The link leads to a folder that exists and could be listed, so the failure comes from the
    // link itself and not from a missing target.
    root.Drive('D').Symlink("DIRLINK", root.HostPath("C:\\KELVANOR"));
    EXPECT_NE(
        EnumerateDirectory(root.host(), "D:\\DIRLINK", [](const DirectoryEntry&) { return true; }),
        0); // a link is a file entry, never a directory to list
}

TEST(Enumeration, DirectoryLengthIsAFoldersOwnAndNothingElses) {
    TempRoot root;
    auto d = root.Drive('D');
    // The names have to take room in the folder itself, since its own size is what is compared
    // with that of EMPTY. The lengths of the files in it play no part.
    for (int i = 0; i < 1000; ++i) { // more than a block of names
        d.File("FILE" + std::to_string(i) + ".TMP");
    }
    d.Dir("EMPTY");
    d.Symlink("DIRLINK", root.HostPath("D:\\EMPTY"));
    const std::uint64_t full = DirectoryLength(root.host(), "D:\\");
    EXPECT_GT(full, 0u);
    EXPECT_GT(full, DirectoryLength(root.host(), "D:\\EMPTY"));
    // A file, a missing entry, a link to a folder and a drive that doesn't exist all give 0. A
    // caller can add the result to a sum without asking first what the path is.
    for (const char* none : {"D:\\FILE1.TMP", "D:\\NONE", "D:\\DIRLINK", "Q:\\"}) {
        EXPECT_EQ(DirectoryLength(root.host(), none), 0u) << none;
    }
}

TEST(Enumeration, PassesOverTheSystemRootWhenADriveHoldsIt) {
    // A drive linked to the folder that holds the system root, as D: linked
    // to a home directory holds ~/.local/share/kelvanor.
    TempRoot outer;
    auto home = outer.Drive('H');
    home.Dir("Documents").File("LETTER.DOC");
    home.Dir("kelvanor/drives/C/KELVANOR");
    Host host(home.HostPath() + "/kelvanor");
    fs::create_symlink(home.HostPath(), home.HostPath() + "/kelvanor/drives/D");

    EXPECT_EQ(List(host, "D:\\"), (std::map<std::string, int>{{"Documents", 16}}));
    EXPECT_EQ(List(host, "D:\\Documents"), (std::map<std::string, int>{{"LETTER.DOC", 32}}));
}

// Mounts on the folder `relative` of drive D ("TREE/MOUNTED") either a small
// tmpfs or a bind mount of the folder X:\OUTSIDE of the same file system; the
// mount then holds SESSION.TMP.
void MountBelowDrive(const TempRoot& root, bool bind, std::optional<ScratchMount>& mount,
                     const std::string& relative = "MOUNTED") {
    // The mount is built in the caller's optional and so lasts as long as the caller's scope.
    // Callers declare it after their TempRoot, so it is destroyed before the root whose folder it
    // stands on.
    const std::string where = root.Drive('D').Dir(relative).HostPath();
    root.Drive('X').Dir("OUTSIDE").File("SESSION.TMP", "outside");
    if (bind) {
        // A bind mount shows a folder of the same file system, so its device number is the same as
        // that of the folder around it. Comparing device numbers would not find it, which is why
        // the tests run both kinds.
        mount.emplace(where, ScratchMount::Bind{root.HostPath("X:\\OUTSIDE")});
    } else {
        // A new tmpfs is empty and hides what the folder held, so SESSION.TMP is written after
        // mounting. The bind mount brings the file along from X:\OUTSIDE.
        mount.emplace(where, "size=64k");
        if (mount->mounted()) {
            std::ofstream(where + "/SESSION.TMP") << "outside";
        }
    }
}

TEST(Enumeration, PassesOverADirectoryThatAFileSystemOrABindMountStandsOn) {
    for (const bool bind : {false, true}) {
        TempRoot root;
        root.Drive('D').File("A.TXT");
        std::optional<ScratchMount> mount;
        MountBelowDrive(root, bind, mount);
        // Mounting may not be possible where the tests run. The test is then skipped with the
        // reason, not passed without having looked at a mount.
        if (!mount->mounted()) {
            GTEST_SKIP() << mount->why();
        }
        EXPECT_EQ(List(root.host(), "D:\\"), (std::map<std::string, int>{{"A.TXT", 32}})) << bind;
        std::vector<std::string> kinds;
        EXPECT_EQ(EnumerateEntryKinds(root.host(), "D:\\",
                                      [&](const EntryKind& entry) {
                                          kinds.emplace_back(entry.name);
                                          return true;
                                      }),
                  0);
        EXPECT_EQ(kinds, std::vector<std::string>{"A.TXT"}) << bind;
        // Named from outside the walk (a saved tree), it is not listed either.
        int error = 0;
        // The walk does not lead here, so the path is named outright. The listing must check the
        // folder it is given as well as the entries it hands out; EXDEV tells this case from a
        // missing folder.
        EXPECT_TRUE(List(root.host(), "D:\\MOUNTED", &error).empty()) << bind;
        EXPECT_EQ(error, EXDEV) << bind;
        EXPECT_TRUE(PlainFiles(root.host(), "D:\\MOUNTED").empty()) << bind;
    }
}

TEST(Enumeration, NoLinkOnTheWayIsFollowed) {
    // D:\A\SUB was listed; then A was replaced by a link to a folder outside
    // the drive that holds a SUB of its own.
    TempRoot root;
    root.Drive('D').Dir("A/SUB").File("MINE.TMP", "mine");
    root.Drive('E').Dir("OUTSIDE/SUB").File("THEIRS.TMP", "theirs");
    // The old path still leads somewhere for the host: D:\A\SUB is now E:\OUTSIDE\SUB. Code that
    // let the kernel resolve the whole path would list THEIRS.TMP without any error.
    fs::rename(root.HostPath("D:\\A"), root.HostPath("D:\\A.OLD"));
    fs::create_symlink(root.HostPath("E:\\OUTSIDE"), root.HostPath("D:\\A"));

    int listed = 0;
    // A generic lambda, so one visitor fits all three listings, whose argument types differ. The
    // comma counts the call and then returns true to go on, so an entry handed out by any of them
    // shows in listed.
    auto count = [&listed](auto&&) { return ++listed, true; };
    EXPECT_NE(EnumeratePlainFiles(root.host(), "D:\\A\\SUB", count), 0);
    EXPECT_NE(EnumerateDirectory(root.host(), "D:\\A\\SUB", count), 0);
    EXPECT_NE(EnumerateEntryKinds(root.host(), "D:\\A\\SUB", count), 0);
    EXPECT_EQ(listed, 0);
    EXPECT_FALSE(QueryEntry(root.host(), "D:\\A\\SUB\\THEIRS.TMP").has_value());
    EntryQuery query(root.host());
    EXPECT_FALSE(query.Query("D:\\A\\SUB\\THEIRS.TMP").has_value());
    // The real directory still answers under its new name.
    EXPECT_EQ(query.Query("D:\\A.OLD\\SUB\\MINE.TMP")->length, 4u);
    EXPECT_EQ(QueryEntry(root.host(), "D:\\")->attributes & kDirectory, kDirectory);
}

// ---------------------------------------------------------------------------
// First-match lookup and names

TEST(FindFirstPlainFile, AnswersTheProbeStatuses) {
    TempRoot root;
    auto d = root.Drive('D');
    d.File("FILE.TXT").File(".hidden").File("Caf\xC3\xA9.doc").File("RO.TXT").Chmod("RO.TXT", 0444);
    d.Symlink("LINK", "FILE.TXT");
    d.Dir("DIR");
    d.Dir("EMPTY");
    struct Case {
        const char* pattern;
        int status;
    };
    // Four statuses occur here: 0 for a match, 1 when the folder is there but holds no plain file
    // that matches, 2 when the way to the folder fails, and 7 for a path that is not well formed.
    // So D:\EMPTY\*.* is 1 while D:\NODIR\*.* is 2.
    const Case cases[] = {
        {"D:\\FILE.TXT", 0},
        {"d:\\file.txt", 0}, // letter case ignored
        {"D:\\RO.TXT", 0},   // read-only files count
        {"D:\\LINK", 0},     // a link is a file entry
        {"D:\\DIR", 1},      // a directory is not a file
        {"D:\\.hidden", 1},
        {"D:\\MISSING.TXT", 1},
        {"D:\\*.TXT", 0},
        {"D:\\f?le.*", 0},
        {"D:\\CAF\xC3\x89.DOC", 0}, // É matches é
        {"D:\\EMPTY\\*.*", 1},
        {"D:\\.h*", 1},
        {"D:\\", 1},
        {"D:\\NODIR\\FILE.TXT", 2},
        {"D:\\NODIR\\*.*", 2},
        {"D:\\FILE.TXT\\X", 2}, // a file on the way
        {"Q:\\FILE.TXT", 2},    // no such drive
        {"D:\\a\\..\\FILE.TXT", 7},
        {"not a path", 7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindFirstPlainFile(root.host(), c.pattern), c.status) << c.pattern;
    }
}

TEST(FindFirstPlainFile, ADriveLinkThatPointsNowhereIsAPathNotFound) {
    TempRoot root;
    // The drive letter exists as a link but its target does not, as with a stick that is not
    // plugged in. The answer is 2, the same as for a letter with no link at all.
    root.LinkDrive('E', root.path() + "/unplugged");
    EXPECT_EQ(FindFirstPlainFile(root.host(), "E:\\A.TXT"), 2);
}

TEST(ProbeStatus, ClassesOfErrnoValues) {
    // Several errno values share one status: EROFS is 9, but EACCES, EPERM and ELOOP are all 12.
    // An errno of 0 gives 12 as well and not 0, so the function is to be asked only after a
    // failure.
    const std::pair<int, int> cases[] = {
        {ENOENT, 2},  {ENOTDIR, 2}, {ENODEV, 3},     {ENXIO, 3},   {ENOMEDIUM, 4},
        {EIO, 5},     {ENOSPC, 6},  {EDQUOT, 6},     {EINVAL, 7},  {ENAMETOOLONG, 7},
        {EILSEQ, 7},  {EBADF, 8},   {EROFS, 9},      {EBUSY, 10},  {ETXTBSY, 10},
        {EMFILE, 10}, {ENFILE, 10}, {EOVERFLOW, 11}, {EACCES, 12}, {EPERM, 12},
        {ELOOP, 12},  {0, 12},
    };
    for (auto [error, status] : cases) {
        EXPECT_EQ(ProbeStatusFromErrno(error), status) << error;
    }
}

TEST(WildcardMatch, MatchesStarAndQuestionMarkIgnoringLetterCase) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    // The pattern has to cover the whole name: "*.tmp" fails on "a.tmp.bak" because ".bak" is left
    // over, and on "tmp" because the dot must be there. In "a*b*c" against "aXXbYYc" the first
    // star takes "XX" and the second "YY"; without the last "c" nothing can end the match.
    const Case cases[] = {
        {"*.tmp", "A.TMP", true},
        {"*.tmp", "a.tmp.bak", false},
        {"*.tmp", "tmp", false},
        {"~*.*", "~WRL0001.TMP", true},
        {"~*.*", "~LOCK", true}, // ".*" at the end also matches no extension
        {"*.*", "README", true},
        {"*.*", ".profile", true},
        {"README.*", "readme", true},
        {"*.~*", "A.~MP", true},
        {"*.~*", "A.TMP", false},
        {"?.TXT", "A.TXT", true},
        {"?.TXT", "AB.TXT", false},
        {"?.TXT", "\xC3\xA9.TXT", true}, // ? is one character, not one byte
        {"a*b*c", "aXXbYYc", true},
        {"a*b*c", "aXXbYY", false},
        {"**", "", true},
        {"", "", true},
        {"", "a", false},
        {"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9", true}, // ÉTÉ / été
        {"\xC3\x80", "\xC3\xA0", true},                   // À / à
        {"\xC3\x9E", "\xC3\xBE", true},                   // Þ / þ
        {"\xC3\x97", "\xC3\xB7", false},                  // × is not the capital of ÷
        {"\xC3\x9F", "\xC3\xBF", false},                  // ß / ÿ are no pair
        {"\xC3\xA9", "E", false},
        {"A\xFF", "a\xFF", true}, // stray bytes compare as they are
    };
    for (const Case& c : cases) {
        // PrintToString writes bytes that are not plain text as escapes, so a failing case with
        // stray bytes can still be read in the message.
        EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.matches)
            << testing::PrintToString(c.pattern) << " vs " << testing::PrintToString(c.name);
    }
}

// ---------------------------------------------------------------------------
// Deleting without following links

TEST(SafeDeletion, ADirectoryReplacedByALinkLeadsNowhere) {
    struct Operation {
        const char* what;
        std::function<int(const Host&)> act;
    };
    // Each operation is brought to one form, where 0 means it did its work. DeleteFiles returns a
    // count, so more than 0 becomes 0 and none becomes ELOOP, here just a value other than 0.
    const Operation operations[] = {
        {"DeleteFile", [](const Host& h) { return DeleteFile(h, "D:\\A\\B\\F.TXT"); }},
        {"DeleteFiles",
         [](const Host& h) { return DeleteFiles(h, "D:\\A\\B\\*.*") > 0 ? 0 : ELOOP; }},
        {"SetAttributesNormal",
         [](const Host& h) { return SetAttributesNormal(h, "D:\\A\\B\\RO.TXT"); }},
        {"CopyFile to",
         [](const Host& h) { return CopyFile(h, "D:\\NEW.TXT", "D:\\A\\B\\F.TXT"); }},
        {"CopyFile from",
         [](const Host& h) { return CopyFile(h, "D:\\A\\B\\F.TXT", "D:\\OUT.TXT"); }},
        {"MakeDirectory", [](const Host& h) { return MakeDirectory(h, "D:\\A\\B\\NEWDIR"); }},
        {"RemoveDirectory", [](const Host& h) { return RemoveDirectory(h, "D:\\A\\B\\EMPTY"); }},
        {"RemoveTreeInPlace", [](const Host& h) { return RemoveTreeInPlace(h, "D:\\A\\B"); }},
    };
    for (const Operation& op : operations) {
        // A new root for every operation, so damage done by one can't hide or cause a failure in
        // the next.
        TempRoot root;
        // What the scan saw: D:\A\B\F.TXT. Then A became a link to a canary.
        auto canary = root.Drive('X').Dir("B");
        // The folder behind the link holds the very names the operations ask for. An operation
        // that followed the link would therefore succeed and leave a trace, not fail for want of a
        // file.
        canary.File("F.TXT", "canary").File("RO.TXT", "").Chmod("RO.TXT", 0444);
        canary.Dir("EMPTY");
        root.Drive('D').File("NEW.TXT", "new");
        root.Drive('D').Symlink("A", root.HostPath("X:\\"));

        EXPECT_NE(op.act(root.host()), 0) << op.what;
        EXPECT_EQ(root.Read("X:\\B\\F.TXT"), "canary") << op.what;
        // The list of names shows both losses and additions: F.TXT or EMPTY gone, or a NEWDIR made
        // in the wrong place.
        EXPECT_EQ(HostNames(root.HostPath("X:\\B")),
                  (std::vector<std::string>{"EMPTY", "F.TXT", "RO.TXT"}))
            << op.what;
        // Still 32 + 1, so SetAttributesNormal did not reach the file through the link.
        EXPECT_EQ(QueryEntry(root.host(), "X:\\B\\RO.TXT")->attributes, 33) << op.what;
        EXPECT_FALSE(root.Exists("D:\\OUT.TXT")) << op.what;
    }
}

TEST(SafeDeletion, AListedLinkIsRemovedAsALink) {
    TempRoot root;
    root.Drive('X').File("TARGET.TXT", "kept");
    // One link leads to a file and one to a whole drive folder. DeleteFile takes both, since a
    // link counts as a file entry; only the link goes, and the target is read again at the end.
    root.Drive('D').Symlink("LINK.TXT", root.HostPath("X:\\TARGET.TXT"));
    root.Drive('D').Symlink("DIRLINK", root.HostPath("X:\\"));
    EXPECT_EQ(DeleteFile(root.host(), "D:\\LINK.TXT"), 0);
    EXPECT_EQ(DeleteFile(root.host(), "D:\\DIRLINK"), 0);
    EXPECT_FALSE(root.Exists("D:\\LINK.TXT"));
    EXPECT_FALSE(root.Exists("D:\\DIRLINK"));
    EXPECT_EQ(root.Read("X:\\TARGET.TXT"), "kept");
}

TEST(SafeDeletion, DeleteFileRemovesFilesOnly) {
    TempRoot root;
    auto d = root.Drive('D');
    d.File("A.TXT").File("RO.TXT").Chmod("RO.TXT", 0444).Dir("DIR");
    ASSERT_EQ(::mkfifo(root.HostPath("D:\\PIPE").c_str(), 0644), 0);
    EXPECT_EQ(DeleteFile(root.host(), "D:\\A.TXT"), 0);
    // Removing a name needs write permission on the folder, not on the file, so a read-only file
    // goes like any other.
    EXPECT_EQ(DeleteFile(root.host(), "D:\\RO.TXT"), 0);
    EXPECT_EQ(DeleteFile(root.host(), "D:\\A.TXT"), ENOENT);
    EXPECT_EQ(DeleteFile(root.host(), "D:\\DIR"), EISDIR);
    EXPECT_NE(DeleteFile(root.host(), "D:\\PIPE"), 0);
    EXPECT_NE(DeleteFile(root.host(), "D:\\"), 0);
    // The path is refused for its ".." part with EINVAL, before it could lead out of drive D to
    // the folder of the program.
    EXPECT_EQ(DeleteFile(root.host(), "D:\\..\\C\\KELVANOR"), EINVAL);
    EXPECT_EQ(HostNames(root.HostPath("D:\\")), (std::vector<std::string>{"DIR", "PIPE"}));
}

TEST(SafeDeletion, DeleteFilesTakesThePlainFilesMatchingAPattern) {
    TempRoot root;
    auto area = root.Drive('C').Dir("KELVANOR/SaveArea");
    // The literal is split because a hexadecimal escape takes every hex digit that follows:
    // written in one piece, the A of "A.TMP" would be read as part of \xAB.
    area.File("D;\xC2\xAB"
              "A.TMP")
        .File("README")
        .File("B.DOC")
        .File(".keep")
        .Dir("SUB.DIR");
    EXPECT_EQ(DeleteFiles(root.host(), "C:\\KELVANOR\\SaveArea\\*.TMP"), 1);
    // After the first call README and B.DOC are left as plain files, so the count is 2. The hidden
    // .keep and the folder SUB.DIR match the pattern by name but are not plain files and stay.
    EXPECT_EQ(DeleteFiles(root.host(), "C:\\KELVANOR\\SaveArea\\*.*"), 2);
    EXPECT_EQ(HostNames(area.HostPath()), (std::vector<std::string>{".keep", "SUB.DIR"}));
    // The result is a count, so a missing folder gives 0, the same as a folder without a match.
    EXPECT_EQ(DeleteFiles(root.host(), "C:\\KELVANOR\\NONE\\*.*"), 0);
}

TEST(Directories, MakeAndRemoveOneDirectory) {
    TempRoot root;
    root.Drive('D').Dir("FULL").File("A");
    EXPECT_EQ(MakeDirectory(root.host(), "D:\\NEW"), 0);
    EXPECT_EQ(MakeDirectory(root.host(), "D:\\NEW"), EEXIST);
    // One call makes one folder. The missing parent NO is an error and is not made along the way.
    EXPECT_EQ(MakeDirectory(root.host(), "D:\\NO\\NEW"), ENOENT);
    EXPECT_EQ(QueryEntry(root.host(), "D:\\NEW")->attributes, 16);
    EXPECT_EQ(RemoveDirectory(root.host(), "D:\\NEW"), 0);
    EXPECT_FALSE(root.Exists("D:\\NEW"));
    // Only an empty folder is removed, so a caller that wants a tree gone has to use
    // RemoveTreeInPlace.
    EXPECT_EQ(RemoveDirectory(root.host(), "D:\\FULL"), ENOTEMPTY);
    EXPECT_EQ(RemoveDirectory(root.host(), "D:\\FULL\\A"), ENOTDIR);
}

// ---------------------------------------------------------------------------
// Removing a tree in place

TEST(TreeRemoval, RemovesEverythingBelowButNeverFollowsALink) {
    TempRoot root;
    root.Drive('X').File("TARGET.TXT", "kept").Dir("INNER").File("DEEP.TXT", "kept too");
    auto tree = root.Drive('C').Dir("KELVANOR");
    tree.File("ZRKELVA.EXE").File(".hidden");
    tree.Dir("SaveArea").File("A").File("B").Chmod("B", 0444);
    tree.Dir("SaveArea/LOCKED").File("C");
    tree.Symlink("FILELINK", root.HostPath("X:\\TARGET.TXT"));
    tree.Symlink("DIRLINK", root.HostPath("X:\\"));
    // LOCKED loses its write permission only now, after C was put into it. An ordinary user can't
    // delete C from a folder with mode 0500, so the removal has to give the permission back before
    // it empties the folder.
    tree.Dir("SaveArea").Chmod("LOCKED", 0500);
    ASSERT_EQ(::mkfifo((tree.HostPath() + "/PIPE").c_str(), 0644), 0);

    // The result is 0 only if all of it went: hidden and read-only files, the locked folder, both
    // links and the FIFO, which a listing does not even show.
    EXPECT_EQ(RemoveTreeInPlace(root.host(), "C:\\KELVANOR"), 0);
    EXPECT_FALSE(root.Exists("C:\\KELVANOR"));
    EXPECT_EQ(root.Read("X:\\TARGET.TXT"), "kept");
    EXPECT_EQ(root.Read("X:\\INNER\\DEEP.TXT"), "kept too");
    EXPECT_TRUE(root.Exists("C:\\WINDOWS"));
}

TEST(TreeRemoval, RefusesDrivesFilesAndMissingTrees) {
    TempRoot root;
    root.Drive('D').File("A.TXT");
    root.Drive('D').Symlink("LINK", root.HostPath("C:\\WINDOWS"));
    // The root of a drive is refused before anything in it is touched, as A.TXT below confirms.
    // The link gives ENOTDIR like a file, so the tree of C:\WINDOWS behind it stays.
    EXPECT_EQ(RemoveTreeInPlace(root.host(), "D:\\"), EBUSY);
    EXPECT_EQ(RemoveTreeInPlace(root.host(), "D:\\A.TXT"), ENOTDIR);
    EXPECT_EQ(RemoveTreeInPlace(root.host(), "D:\\LINK"), ENOTDIR);
    EXPECT_EQ(RemoveTreeInPlace(root.host(), "D:\\NONE"), ENOENT);
    EXPECT_TRUE(root.Exists("D:\\A.TXT"));
    EXPECT_TRUE(root.Exists("C:\\WINDOWS"));
}

TEST(TreeRemoval, LeavesAMountedFileSystemOrBindMountStanding) {
    for (const bool bind : {false, true}) {
        TempRoot root;
        std::optional<ScratchMount> mount;
        MountBelowDrive(root, bind, mount, "TREE/MOUNTED");
        if (!mount->mounted()) {
            GTEST_SKIP() << mount->why();
        }
        // Asked for the mount itself, the removal answers EXDEV. Asked for the tree above it, it
        // fails in any case, because the folder the mount stands on can't go. The file in the
        // mount must outlast both calls.
        EXPECT_EQ(RemoveTreeInPlace(root.host(), "D:\\TREE\\MOUNTED"), EXDEV) << bind;
        EXPECT_NE(RemoveTreeInPlace(root.host(), "D:\\TREE"), 0) << bind;
        EXPECT_EQ(root.Read("D:\\TREE\\MOUNTED\\SESSION.TMP"), "outside") << bind;
    }
}

TEST(TreeRemoval, LeavesTheSystemRootStandingWhereverADriveLeads) {
    // A second system root inside drive D's tree, whose own drive D is the
    // same directory: removing the tree from that root must keep the root.
    struct Case {
        const char* tree;
        bool otherFilesGo; // the tree's other entries are removed
    };
    const Case cases[] = {
        {"D:\\TREE\\SYSTEM", false},
        {"D:\\TREE", true},
    };
    for (const Case& c : cases) {
        TempRoot outer;
        auto tree = outer.Drive('D').Dir("TREE");
        tree.File("OTHER.TXT", "other");
        // The inner root's drive D leads back to the outer drive D, so for the inner host
        // D:\TREE\SYSTEM is its own system root.
        tree.Dir("SYSTEM/drives").Symlink("D", outer.Drive('D').HostPath());
        tree.Dir("SYSTEM/KEEP").File("KEEP.TXT", "kept");
        const Host inner(tree.HostPath() + "/SYSTEM");

        // Both cases give EXDEV, but they stop at different points. With D:\TREE the other entries
        // are removed and only SYSTEM is kept, so an error here does not mean that nothing was
        // deleted.
        EXPECT_EQ(RemoveTreeInPlace(inner, c.tree), EXDEV) << c.tree;
        EXPECT_EQ(outer.Read("D:\\TREE\\SYSTEM\\KEEP\\KEEP.TXT"), "kept") << c.tree;
        EXPECT_TRUE(fs::is_symlink(tree.HostPath() + "/SYSTEM/drives/D")) << c.tree;
        EXPECT_EQ(outer.Exists("D:\\TREE\\OTHER.TXT"), !c.otherFilesGo) << c.tree;
    }
}

// ---------------------------------------------------------------------------
// Copying

TEST(CopyFile, CopiesBytesPermissionsAndTimesOverTheTarget) {
    TempRoot root;
    std::string bytes(700 * 1024, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // i * 7 repeats every 256 bytes, so i / 1000 is added to tell blocks apart: bytes 4096
        // positions from each other differ by 4 or 5. A block that is left out, doubled or put in
        // the wrong place therefore shows.
        bytes[i] = static_cast<char>(i * 7 + i / 1000);
    }
    root.Drive('D').File("SOURCE.BIN", bytes).Chmod("SOURCE.BIN", 0750);
    // The nanoseconds are not zero, so a copy that kept whole seconds only would fail the check of
    // 123456789 below.
    struct timespec times[2] = {{1100000000, 5}, {1300000000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, root.HostPath("D:\\SOURCE.BIN").c_str(), times, 0), 0);
    // The old target is read-only and shorter than the source. The copy must still succeed and
    // take the mode 0750 of its source, not keep 0444.
    root.Drive('C').Dir("KELVANOR/SaveArea").File("TARGET", "old").Chmod("TARGET", 0444);

    ASSERT_EQ(CopyFile(root.host(), "D:\\SOURCE.BIN", "C:\\KELVANOR\\SaveArea\\TARGET"), 0);
    std::string target = root.HostPath("C:\\KELVANOR\\SaveArea\\TARGET");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0); // before reading, which may move the access time
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1300000000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 123456789);
    EXPECT_EQ(st.st_atim.tv_sec, 1100000000);
    EXPECT_EQ(root.Read("C:\\KELVANOR\\SaveArea\\TARGET"), bytes);
    // No temporary file may stay beside the target after a copy that worked.
    EXPECT_EQ(HostNames(root.HostPath("C:\\KELVANOR\\SaveArea")),
              (std::vector<std::string>{"TARGET"}));

    ASSERT_EQ(CopyFile(root.host(), "D:\\SOURCE.BIN", "D:\\NEW.BIN"), 0); // a new target
    EXPECT_EQ(root.Read("D:\\NEW.BIN"), bytes);
}

TEST(CopyFile, FailsWithoutTouchingTheTarget) {
    TempRoot root;
    auto d = root.Drive('D');
    d.File("TARGET", "old").File("REAL", "real").Symlink("LINK", "REAL").Dir("DIR");
    ASSERT_EQ(::mkfifo(root.HostPath("D:\\PIPE").c_str(), 0644), 0);
    // Each source fails in its own way, and the old target must be whole after each. A FIFO gives
    // EINVAL and must not be waited on, as nothing writes to it.
    const std::pair<const char*, int> cases[] = {
        {"D:\\MISSING", ENOENT}, {"D:\\DIR", EISDIR}, {"D:\\PIPE", EINVAL}};
    for (auto [source, error] : cases) {
        EXPECT_EQ(CopyFile(root.host(), source, "D:\\TARGET"), error) << source;
        EXPECT_EQ(root.Read("D:\\TARGET"), "old") << source;
    }
    EXPECT_EQ(CopyFile(root.host(), "D:\\REAL", "D:\\DIR"), EISDIR);
    EXPECT_EQ(CopyFile(root.host(), "D:\\REAL", "D:\\NODIR\\TARGET"), ENOENT);
    // The failed copies must leave no new name either, neither a half-made target nor a temporary.
    EXPECT_EQ(HostNames(d.HostPath()),
              (std::vector<std::string>{"DIR", "LINK", "PIPE", "REAL", "TARGET"}));
}

// What stands at a host path: the text of a link, or the bytes of a file
// behind "file:".
std::string Standing(const std::string& hostPath) {
    // symlink_status looks at the entry itself, so a link that points nowhere still counts as a
    // link. With an error_code it doesn't throw when the path is missing.
    std::error_code error;
    if (fs::is_symlink(fs::symlink_status(hostPath, error))) {
        return fs::read_symlink(hostPath).string();
    }
    if (!fs::exists(fs::symlink_status(hostPath, error))) {
        return "(nothing)";
    }
    std::ifstream in(hostPath, std::ios::binary);
    // The prefix keeps a file that happens to hold the text of a link from comparing equal to that
    // link.
    return "file:" + std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(CopyFile, CopiesALinkAsALinkAndNeverItsTarget) {
    // Links of each kind, copied over nothing, over a file and over another
    // link, one at a time and in a batch: the copy is a link with the same
    // text and modification time, the link's target is never read or written.
    struct Case {
        const char* name;
        const char* linkText;
        const char* over; // what stands at the target before: "", "file" or "link"
    };
    const Case cases[] = {
        {"relative", "CANARY/keep.txt", ""},
        {"absolute", nullptr, "file"},
        {"dangling", "nowhere/at/all", "link"},
        {"to a folder", "CANARY", "file"},
    };
    for (const bool batch : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (batch ? " in a batch" : " alone"));
            TempRoot root;
            auto d = root.Drive('D');
            d.Dir("CANARY").File("keep.txt", "canary").Chmod("keep.txt", 0444);
            // A null text stands for the absolute link: its path lies in the temporary root, so it
            // is known only when the test runs.
            const std::string text =
                c.linkText != nullptr ? c.linkText : d.HostPath() + "/CANARY/keep.txt";
            d.Symlink("LINK", text);
            const struct timespec times[2] = {{1100000000, 0}, {1200000000, 777}};
            // AT_SYMLINK_NOFOLLOW sets the times of the link itself. Without it keep.txt would get
            // them, and the dangling link would make the call fail.
            ASSERT_EQ(::utimensat(AT_FDCWD, root.HostPath("D:\\LINK").c_str(), times,
                                  AT_SYMLINK_NOFOLLOW),
                      0);
            auto area = root.Drive('C').Dir("KELVANOR/SaveArea");
            if (std::string(c.over) == "file") {
                area.File("COPY", "old copy");
            } else if (std::string(c.over) == "link") {
                area.Symlink("COPY", "old/link");
            }
            if (batch) {
                // Add takes the copies one by one and Commit finishes them, giving one error
                // number for each copy added; here that is a single 0. The identities it fills in
                // name the sources, and for a link that must be the link's own identity, not its
                // target's.
                CopyBatch copies(root.host());
                ASSERT_EQ(copies.Add("D:\\LINK", "C:\\KELVANOR\\SaveArea\\COPY"), 0);
                std::vector<FileIdentity> sources;
                EXPECT_EQ(copies.Commit(&sources), std::vector<int>{0});
                EXPECT_EQ(sources.at(0), QueryEntry(root.host(), "D:\\LINK")->identity);
            } else {
                ASSERT_EQ(CopyFile(root.host(), "D:\\LINK", "C:\\KELVANOR\\SaveArea\\COPY"), 0);
            }
            const std::string copy = area.HostPath() + "/COPY";
            EXPECT_EQ(Standing(copy), text);
            struct stat st {};
            ASSERT_EQ(::lstat(copy.c_str(), &st), 0);
            EXPECT_EQ(st.st_mtim.tv_sec, 1200000000);
            EXPECT_EQ(st.st_mtim.tv_nsec, 777);
            EXPECT_EQ(HostNames(area.HostPath()), std::vector<std::string>{"COPY"});
            EXPECT_EQ(root.Read("D:\\CANARY\\keep.txt"), "canary");
            ASSERT_EQ(::stat(root.HostPath("D:\\CANARY\\keep.txt").c_str(), &st), 0);
            // Setting permissions by path follows links, so a mode copied onto the new link could
            // change the canary. Its mode must still be 0444.
            EXPECT_EQ(st.st_mode & 07777, 0444u);
            // And back: a restore of the saved link puts a link in place.
            ASSERT_EQ(CopyFile(root.host(), "C:\\KELVANOR\\SaveArea\\COPY", "D:\\BACK"), 0);
            EXPECT_EQ(Standing(root.HostPath("D:\\BACK")), text);
        }
    }
}

TEST(CopyBatch, ABatchNotCommittedLeavesNoLinkBehind) {
    TempRoot root;
    root.Drive('D').File("REAL", "real").Symlink("LINK", "REAL");
    auto area = root.Drive('C').Dir("KELVANOR/SaveArea");
    {
        // The inner block destroys the batch without a Commit. Whatever Add had already put into
        // the folder for the link and the file must be gone by then, temporaries included.
        CopyBatch copies(root.host());
        ASSERT_EQ(copies.Add("D:\\LINK", "C:\\KELVANOR\\SaveArea\\COPY"), 0);
        ASSERT_EQ(copies.Add("D:\\REAL", "C:\\KELVANOR\\SaveArea\\COPY2"), 0);
    }
    EXPECT_EQ(HostNames(area.HostPath()), std::vector<std::string>{});
}

TEST(SameContents, TellsFilesOfTheSameBytesAndLinksOfTheSameText) {
    TempRoot root;
    const std::string big(300 * 1024, 'b');
    std::string bigOther = big;
    // The one other byte lies 200 KiB into files of equal length, so neither the length nor the
    // beginning tells BIG1 from BIG3.
    bigOther[200 * 1024] = 'c';
    root.Drive('D')
        .File("A", "same bytes")
        .File("B", "same bytes")
        .Chmod("B", 0400)
        .File("C", "other byte")
        .File("D", "same bytes and more")
        .File("BIG1", big)
        .File("BIG2", big)
        .File("BIG3", bigOther)
        .File("EMPTY1", "")
        .File("EMPTY2", "")
        .Symlink("L1", "A")
        .Symlink("L2", "A")
        .Symlink("L3", "B")
        .Dir("DIR");
    struct Case {
        const char* first;
        const char* second;
        bool same;
    };
    // D begins with all the bytes of A, so a comparison that stopped at the shorter end would call
    // them the same; both orders are tried. L1 and L3 differ although A and B hold the same bytes,
    // because links compare by their text. A folder is not the same even as itself.
    const Case cases[] = {
        {"A", "B", true}, // the permissions aside
        {"A", "C", false},       {"A", "D", false},
        {"D", "A", false},       {"BIG1", "BIG2", true},
        {"BIG1", "BIG3", false}, {"EMPTY1", "EMPTY2", true},
        {"L1", "L2", true},      {"L1", "L3", false},
        {"L1", "A", false}, // a link is not its target
        {"A", "MISSING", false}, {"DIR", "DIR", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SameContents(root.host(), std::string("D:\\") + c.first,
                               std::string("D:\\") + c.second),
                  c.same)
            << c.first << " " << c.second;
    }
}

TEST(MoveEntry, RenamesAFileOrLinkOverAnotherButNeverADirectory) {
    TempRoot root;
    auto d = root.Drive('D');
    d.File("FROM", "moved").File("TO", "replaced").Symlink("LINK", "FROM").Dir("DIR");
    d.Dir("SUB").File("X", "x");
    d.Dir("CANARY").File("X", "canary");
    d.Symlink("VIA", d.HostPath() + "/CANARY");
    // TO exists already and is replaced by the move, so nothing has to be deleted first.
    EXPECT_EQ(MoveEntry(root.host(), "D:\\FROM", "D:\\TO"), 0);
    EXPECT_EQ(root.Read("D:\\TO"), "moved");
    EXPECT_FALSE(root.Exists("D:\\FROM"));
    // FROM was moved away above, so the link now points nowhere. It is moved all the same, with
    // its text unchanged.
    EXPECT_EQ(MoveEntry(root.host(), "D:\\LINK", "D:\\SUB\\LINK"), 0);
    EXPECT_EQ(Standing(root.HostPath("D:\\SUB\\LINK")), "FROM");
    // A folder is refused both as the thing moved and as the thing replaced, each time with
    // EISDIR.
    EXPECT_EQ(MoveEntry(root.host(), "D:\\DIR", "D:\\DIR2"), EISDIR);
    EXPECT_EQ(MoveEntry(root.host(), "D:\\TO", "D:\\DIR"), EISDIR);
    // No link is followed on the way.
    EXPECT_NE(MoveEntry(root.host(), "D:\\SUB\\X", "D:\\VIA\\X"), 0);
    EXPECT_EQ(root.Read("D:\\CANARY\\X"), "canary");
    EXPECT_EQ(root.Read("D:\\SUB\\X"), "x");
}

TEST(CopyFile, AFullDiskKeepsTheOldTargetAndLeavesNoTemporary) {
    TempRoot root;
    root.Drive('D').File("BIG.BIN", std::string(2 * 1024 * 1024, 'x'));
    // The drive's folder has to exist before a file system can be mounted on it. SAVED is written
    // after the mount, which would otherwise hide it.
    root.Drive('E');
    ScratchMount mount(root.HostPath("E:\\"), "size=1m");
    if (!mount.mounted()) {
        GTEST_SKIP() << mount.why();
    }
    root.Write("E:\\SAVED", "old copy");
    // 2 MiB can't fit on a file system of 1 MiB, so the copy fails while it is writing. The old
    // copy survives only if the new bytes go to a temporary first and replace SAVED at the end;
    // the list of names shows that the temporary was removed.
    EXPECT_EQ(CopyFile(root.host(), "D:\\BIG.BIN", "E:\\SAVED"), ENOSPC);
    EXPECT_EQ(root.Read("E:\\SAVED"), "old copy");
    EXPECT_EQ(HostNames(root.HostPath("E:\\")), (std::vector<std::string>{"SAVED"}));
}

} // namespace

// The runs of the link, mount and race tests with openat2 refused preload a
// library that refuses it (tests/support/RefuseOpenat2.cpp), so the walk the
// platform falls back on is what they test; the other runs do not.
TEST(Openat2Refusal, IsInPlaceExactlyInTheRunsThatAskForIt) {
    const char* preload = std::getenv("LD_PRELOAD");
    const bool asked = preload != nullptr && std::strstr(preload, "kelvanor_refuse_openat2_");
    // The variable tells what was asked for, the lookup whether the library is really loaded. The
    // dynamic linker goes on without a library it can't preload, so both are compared: otherwise
    // such a run would test the usual way and still pass.
    const auto refusal =
        reinterpret_cast<int (*)()>(dlsym(RTLD_DEFAULT, "kelvanor_openat2_refusal"));
    ASSERT_EQ(refusal != nullptr, asked);
    // Zeroed first, because the kernel refuses the call if fields or flags it does not know are
    // set.
    open_how how{};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS;
    // Cleared so that an errno left by an earlier call can't pass for the refusal.
    errno = 0;
    const long fd = ::syscall(SYS_openat2, AT_FDCWD, "/", &how, sizeof how);
    if (asked) {
        EXPECT_EQ(fd, -1);
        EXPECT_EQ(errno, refusal());
        EXPECT_TRUE(errno == ENOSYS || errno == EPERM) << errno;
    } else if (fd >= 0) {
        ::close(static_cast<int>(fd));
    }
    // Whatever the kernel answers, drive paths are still resolved.
    TempRoot root;
    root.Drive('D').Dir("A/B").File("f.tmp", "f");
    EXPECT_TRUE(QueryEntry(root.host(), "D:\\A\\B\\f.tmp").has_value());
    // L leads to D:\A, so D:\L\B\f.tmp would reach the file just found. It must give nothing,
    // whether the kernel refuses the link through openat2 or the fallback walk does.
    root.Drive('D').Symlink("L", root.Drive('D').Dir("A").HostPath());
    EXPECT_FALSE(QueryEntry(root.host(), "D:\\L\\B\\f.tmp").has_value());
}
