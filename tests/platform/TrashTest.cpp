// SPDX-License-Identifier: GPL-3.0-or-later
// The steps in place that keep a trash entry whole: removing a trashed folder once nothing but
// folders is left in it, and dropping lines of a trash's size cache.
#include "platform/Trash.h"

#include "ScratchMount.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace kelvanor::platform;
using kelvanor::test::ScratchMount;
using kelvanor::test::TempRoot;
namespace fs = std::filesystem;

namespace {

// Builds small trees in a temporary root and checks how RemoveEmptyFolders and DropLines treat
// them. Both take a host and a drive path and return 0 or an errno value, so the tests pair that
// code with a look at what is left on disk. The table tests build a new root for each case, so no
// case sees another's files. OnHost does not follow a final link, so a link counts as present even
// when its target is gone.
bool OnHost(const std::string& hostPath) {
    std::error_code ignored;
    return fs::exists(fs::symlink_status(hostPath, ignored));
}

TEST(RemoveEmptyFolders, RemovesATreeOfFoldersOnlyAndNothingThatHoldsAnEntry) {
    struct Case {
        const char* name;
        // Fills the folder under test, which already exists when this is called. The lambdas
        // capture nothing, which lets them convert to a plain function pointer.
        void (*build)(const kelvanor::test::DriveBuilder& entry);
        int result;
    };
    const Case cases[] = {
        {"one empty folder", [](const kelvanor::test::DriveBuilder&) {}, 0},
        {"nested empty folders",
         [](const kelvanor::test::DriveBuilder& e) {
             e.Dir("a/b/c");
             e.Dir("a/d");
             e.Dir(".hidden/x");
         },
         0},
        {"a file deep down",
         [](const kelvanor::test::DriveBuilder& e) {
             e.Dir("a/b");
             // The empty a/b and the file sit in different branches, so a walk that deleted
             // folders as it met them could already have removed some before finding the file.
             e.Dir("a/c/d").File("kept.txt", "kept");
         },
         ENOTEMPTY},
        {"a hidden empty file",
         [](const kelvanor::test::DriveBuilder& e) { e.Dir("a").File(".keep", ""); }, ENOTEMPTY},
        {"a link to a folder",
         [](const kelvanor::test::DriveBuilder& e) { e.Dir("a").Symlink("up", "../.."); },
         ENOTEMPTY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempRoot root;
        auto entry = root.Drive('D').Dir("Trash/files/old project");
        // A neighbour of the tested folder, read back after the call to show that the removal
        // stays inside the folder it was given.
        root.Drive('D').Dir("Trash/files").File("other", "other entry");
        c.build(entry);
        EXPECT_EQ(RemoveEmptyFolders(root.host(), "D:\\Trash\\files\\old project"), c.result);
        // All or nothing: a tree that holds an entry keeps every folder.
        EXPECT_EQ(OnHost(entry.HostPath()), c.result != 0);
        // Each failing case puts its entry below a folder named a; a new failing case has to do
        // the same for this check to hold.
        if (c.result != 0) {
            EXPECT_TRUE(fs::is_directory(entry.HostPath() + "/a"));
        }
        EXPECT_EQ(root.Read("D:\\Trash\\files\\other"), "other entry");
    }
}

TEST(RemoveEmptyFolders, NeverFollowsALinkNorRemovesWhatIsNoFolder) {
    TempRoot root;
    auto d = root.Drive('D');
    // Nothing but an empty folder is in CANARY, so a removal that followed a link here would meet
    // no obstacle and the loss would show in the checks at the end.
    d.Dir("CANARY/empty");
    auto files = d.Dir("Trash/files");
    files.Symlink("link", d.HostPath() + "/CANARY").File("file", "f");
    d.Symlink("VIA", files.HostPath());
    EXPECT_EQ(RemoveEmptyFolders(root.host(), "D:\\Trash\\files\\link"), ENOTDIR);
    EXPECT_EQ(RemoveEmptyFolders(root.host(), "D:\\Trash\\files\\file"), ENOTDIR);
    EXPECT_NE(RemoveEmptyFolders(root.host(), "D:\\VIA\\link"), 0); // not through a link
    d.Symlink("TOCANARY", d.HostPath() + "/CANARY");
    // The last part of this path is a real empty folder and only its parent is a link, so a
    // refusal here can come only from the way to it.
    EXPECT_NE(RemoveEmptyFolders(root.host(), "D:\\TOCANARY\\empty"), 0);
    EXPECT_EQ(RemoveEmptyFolders(root.host(), "D:\\Trash\\files\\missing"), ENOENT);
    EXPECT_EQ(RemoveEmptyFolders(root.host(), "D:\\"), EBUSY);
    EXPECT_TRUE(fs::is_directory(d.HostPath() + "/CANARY/empty"));
    EXPECT_TRUE(fs::is_symlink(files.HostPath() + "/link"));
    EXPECT_EQ(root.Read("D:\\Trash\\files\\file"), "f");
}

TEST(RemoveEmptyFolders, AMountPointInTheTreeKeepsIt) {
    TempRoot root;
    auto entry = root.Drive('D').Dir("Trash/files/project");
    const std::string mounted = entry.Dir("mnt").HostPath();
    // Declared after root, so it is destroyed before root is.
    const ScratchMount mount(mounted, "size=64k");
    if (!mount.mounted()) {
        GTEST_SKIP() << mount.why();
    }
    // The file system mounted there is empty, and still not removed.
    EXPECT_EQ(RemoveEmptyFolders(root.host(), "D:\\Trash\\files\\project"), EXDEV);
    EXPECT_TRUE(fs::is_directory(mounted));
}

TEST(DropLines, DropsRefusedLinesAndRewritesOnlyWhenOneGoes) {
    struct Case {
        const char* name;
        const char* before;
        // Matters only once no line is left: "nothing goes" passes true and its file stays.
        bool removeWhenEmpty;
        const char* after; // nullptr: the file is gone
        std::size_t left;
    };
    const Case cases[] = {
        {"one line goes", "1 2 keep\n3 4 drop\n5 6 keep2\n", false, "1 2 keep\n5 6 keep2\n", 2},
        {"the last line without its end", "1 2 keep\n3 4 drop", false, "1 2 keep\n", 1},
        {"nothing goes", "1 2 keep\n", true, "1 2 keep\n", 1},
        {"all go, rewritten empty", "3 4 drop\n", false, "", 0},
        {"all go, removed", "3 4 drop\n7 8 drop\n", true, nullptr, 0},
        {"an empty file, removed", "", true, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempRoot root;
        root.Drive('D').Dir("Trash").File("directorysizes", c.before).Chmod("directorysizes", 0640);
        // No case expects 99, so DropLines has to set the count itself, also when it is 0.
        std::size_t left = 99;
        // The callback returns true for a line to keep. It tests the end of the line, so it needs
        // lines handed over without their newline: "3 4 drop\n" must arrive as "3 4 drop".
        EXPECT_EQ(DropLines(
                      root.host(), "D:\\Trash\\directorysizes",
                      [](std::string_view line) { return !line.ends_with("drop"); }, {},
                      c.removeWhenEmpty, left),
                  0);
        EXPECT_EQ(left, c.left);
        const std::string host = root.HostPath("D:\\Trash\\directorysizes");
        if (c.after == nullptr) {
            EXPECT_FALSE(OnHost(host));
            continue;
        }
        EXPECT_EQ(root.Read("D:\\Trash\\directorysizes"), c.after);
        struct stat st {};
        ASSERT_EQ(::stat(host.c_str(), &st), 0);
        // The mask leaves the permission bits without the file type; a rewrite must keep the 0640
        // set above.
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        // Only directorysizes may be in the folder; a temporary left by the rewrite would make it
        // two.
        EXPECT_EQ(kelvanor::test::HostEntries(root.HostPath("D:\\Trash")).size(), 1u);
    }
}

TEST(DropLines, LeavesALinkAndAFileInUseAsTheyAre) {
    TempRoot root;
    auto d = root.Drive('D');
    d.Dir("CANARY").File("sizes", "3 4 drop\n");
    d.Dir("Trash").Symlink("directorysizes", d.HostPath() + "/CANARY/sizes");
    // Refuses every line, and the calls below ask for removal when empty, so a file that DropLines
    // did work on would vanish.
    const auto drop = [](std::string_view) { return false; };
    std::size_t left = 0;
    EXPECT_EQ(DropLines(root.host(), "D:\\Trash\\directorysizes", drop, {}, true, left), ELOOP);
    EXPECT_EQ(root.Read("D:\\CANARY\\sizes"), "3 4 drop\n");
    EXPECT_TRUE(fs::is_symlink(d.HostPath() + "/Trash/directorysizes"));
    EXPECT_EQ(DropLines(root.host(), "D:\\Trash\\missing", drop, {}, true, left), ENOENT);

    d.Dir("Trash2").File("directorysizes", "3 4 drop\n");
    struct stat st {};
    ASSERT_EQ(::stat(root.HostPath("D:\\Trash2\\directorysizes").c_str(), &st), 0);
    FilesInUse held;
    // The key is the device and inode, not the path. No program opens the file here: the entry in
    // held alone makes it count as in use.
    held.Add(FileKey{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)});
    FileCheck check;
    // Only a pointer is stored, so held must outlive the call that uses check.
    check.inUse = &held;
    EXPECT_EQ(DropLines(root.host(), "D:\\Trash2\\directorysizes", drop, check, true, left), EBUSY);
    EXPECT_EQ(root.Read("D:\\Trash2\\directorysizes"), "3 4 drop\n");
}

} // namespace
