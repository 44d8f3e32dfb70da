// SPDX-License-Identifier: GPL-3.0-or-later
// The uninstaller's steps on temporary system roots: the shortcut search and
// its directory limit, the shortcut and what it names, the document types,
// the question, the marker, the tree removal that stays inside the install
// directory, mounted directories that keep their files, and host files that
// are no regular files and are never opened.

#include "uninstall/Uninstall.h"

#include "core/InstallLayout.h"
#include "core/SetupRecord.h"
#include "platform/FileSystem.h"
#include "platform/RunKey.h"
#include "platform/TreeRemoval.h"
#include "uninstall/InstalledRoot.h"
#include "uninstall/OpenWatch.h"

#include "platform/ScratchMount.h"
#include "setup/Setup.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace kelvanor::uninstall {
namespace {

using test::BindMount;
using test::InstalledRoot;
using test::MakeNode;
using test::OpenWatch;
using test::ReadHostFile;
using test::Snapshot;
using test::TempRoot;

// Looks at the entry itself: symlink_status does not follow a link, so a link whose target is gone
// still counts as present. The error_code form keeps a failed lookup from throwing in the middle
// of a test.
bool ExistsOnHost(const std::string& path) {
    std::error_code ignored;
    return fs::exists(fs::symlink_status(path, ignored));
}

// Every directory the search shows, in order.
struct Shown {
    // Kept in call order and with repeats: a directory that two walks show appears twice, which
    // the limit test below counts on.
    std::vector<std::string> directories;
    // The callback writes through this, so the Shown must outlive the search that is given its
    // recorder.
    DirectoryShown Recorder() {
        return [this](const std::string& directory) {
            directories.push_back(directory);
            // True lets the walk go on; a false ends the search, as EndsWhenTheWindowCloses shows.
            return true;
        };
    }
};

// --- FindFileOnDrive -------------------------------------------------------

TEST(FindFileOnDrive, ListsBreadthFirstAndTakesTheFirstDirectoryThatHoldsTheName) {
    TempRoot root;
    // The same name lies in three places, so the path returned tells which directory was looked
    // into first.
    root.Drive('C').Dir("A/DEEP").File("X.LNK");
    root.Drive('C').Dir("B").File("X.LNK");
    // .HIDDEN lies on the same level as B and above A\DEEP, so a walk that entered it could meet
    // its file before the deeper one.
    root.Drive('C').Dir(".HIDDEN").File("X.LNK");
    Shown shown;
    // B lies one level higher than A\DEEP: breadth-first finds it first.
    EXPECT_EQ(FindFileOnDrive(root.host(), "X.LNK", shown.Recorder()), "C:\\B\\X.LNK");
    // Hidden directories are neither shown nor searched.
    for (const std::string& directory : shown.directories) {
        EXPECT_EQ(directory.find(".HIDDEN"), std::string::npos) << directory;
    }
    // Offset of a directory in the order shown. One that was never shown gives the size of the
    // list, an offset larger than that of any real entry.
    const auto position = [&](std::string_view directory) {
        return std::find(shown.directories.begin(), shown.directories.end(), directory) -
               shown.directories.begin();
    };
    // Has to come before the two order checks: if A\DEEP were missing, its offset would be the
    // list's size and both "less than" checks could pass without proving anything. The cast is
    // there because the iterator difference is signed.
    ASSERT_LT(position("C:\\A\\DEEP"), static_cast<long>(shown.directories.size()));
    EXPECT_LT(position("C:\\B"), position("C:\\A\\DEEP"));
    // A parent is shown before its child, since the child is only met when the parent is listed.
    EXPECT_LT(position("C:\\A"), position("C:\\A\\DEEP"));
}

TEST(FindFileOnDrive, FindsFilesHiddenOrNotButNeverADirectory) {
    struct Case {
        const char* what;
        std::string_view name;
        // An empty string stands for "not found".
        std::string expected;
    };
    TempRoot root;
    // It lies higher than the file in V, so a search that only asked whether the name exists would
    // answer C:\ROOTFILE.LNK instead of C:\V\ROOTFILE.LNK.
    root.Drive('C').Dir("ROOTFILE.LNK"); // a directory of that name at the root
    root.Drive('C').File("TOP.LNK");
    // W holds a second directory of the searched name, on the same level as the file in V, besides
    // the hidden file.
    root.Drive('C').Dir("W").File(".hidden.lnk").Dir("ROOTFILE.LNK");
    root.Drive('C').Dir("V").File("ROOTFILE.LNK");
    const Case cases[] = {
        {"a file at the drive root", "TOP.LNK", "C:\\TOP.LNK"},
        {"a hidden file", ".hidden.lnk", "C:\\W\\.hidden.lnk"},
        {"directories of that name passed over", "ROOTFILE.LNK", "C:\\V\\ROOTFILE.LNK"},
        {"letter case counts", "top.lnk", ""},
        {"nothing there", "NONE.LNK", ""},
    };
    // All rows search the same tree, which no row changes. For "top.lnk" the file TOP.LNK is at
    // hand and still gives an empty result, because names are compared with their letter case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FindFileOnDrive(root.host(), c.name, [](const std::string&) { return true; }),
                  c.expected);
    }
}

TEST(FindFileOnDrive, ListsAtMostTenThousandDirectories) {
    // C:\GEN\Gnn\Gmm: 1 + 100 + 10000 directories below GEN alone, so the
    // table is full before the third level is listed: a file one level below
    // any of them lies past the limit.
    TempRoot root;
    // The tree is built straight on the host path, not through the drive helper, since it needs
    // ten thousand directories.
    const fs::path gen = root.HostPath("C:\\GEN");
    for (int i = 0; i < 100; ++i) {
        const fs::path middle = gen / ("G" + std::to_string(i));
        for (int j = 0; j < 100; ++j) {
            // Makes the middle directory on its first use as well, so 100 times 100 calls give 100
            // middle directories and 10000 below them.
            fs::create_directories(middle / ("G" + std::to_string(j)));
        }
    }
    // PAST lies one level below the leaves. The root, GEN and the 100 middle directories take 102
    // places of the table, which leaves at most 9898 for 10000 leaves and none for PAST.
    root.Drive('C').Dir("GEN/G7/G3/PAST").File("ZR KELVANOR.LNK");
    // G42 is a middle directory, so it gets into the table long before the limit is reached.
    root.Drive('C').Dir("GEN/G42").File("ZRKELV~1.LNK");

    Shown shown;
    EXPECT_EQ(FindFileOnDrive(root.host(), "ZR KELVANOR.LNK", shown.Recorder()), "");
    // The table holds C:\ and 9999 directories found below it.
    EXPECT_EQ(shown.directories.size(), kDirectoryLimit - 1);
    for (const std::string& directory : shown.directories) {
        ASSERT_EQ(directory.find("PAST"), std::string::npos) << directory;
    }
    // Within the limit the same walk finds the short name: the long one first
    // walked the drive to its limit and found nothing.
    Shown both;
    EXPECT_EQ(FindShortcut(root.host(), both.Recorder()), "C:\\GEN\\G42\\ZRKELV~1.LNK");
    // Two walks of 9999 shown directories each, 19998 in all. The second is shown in full too,
    // although the short name lies near the top: a hit does not cut the listing short.
    EXPECT_EQ(both.directories.size(), 2 * (kDirectoryLimit - 1));

    // A smaller drive is walked whole: the same file is found without the limit.
    Shown small;
    // The last argument replaces the default limit. The root and the 10102 directories made here
    // fit well below a million, so PAST is reached.
    EXPECT_EQ(FindFileOnDrive(root.host(), "ZR KELVANOR.LNK", small.Recorder(), 1000000),
              "C:\\GEN\\G7\\G3\\PAST\\ZR KELVANOR.LNK");
}

TEST(FindFileOnDrive, EndsWhenTheWindowCloses) {
    TempRoot root;
    root.Drive('C').Dir("A/B/C/D").File("ZR KELVANOR.LNK");
    int calls = 0;
    // The callback agrees on its first call (1 < 2) and refuses on its second (2 < 2 is false), as
    // a closed window would.
    EXPECT_EQ(FindShortcut(root.host(), [&](const std::string&) { return ++calls < 2; }), "");
    // Exactly two calls: after the refusal neither the rest of this walk nor a second walk for the
    // short name asks again.
    EXPECT_EQ(calls, 2);
}

TEST(FindShortcut, TakesTheLongNameFirst) {
    TempRoot root;
    // The short name lies one level above the long one, so a single walk for either name would
    // meet it first. That the long name still wins shows that it gets a whole walk of its own
    // before the short one is tried.
    root.Drive('C').Dir("A").File("ZRKELV~1.LNK");
    root.Drive('C').Dir("A/B").File("ZR KELVANOR.LNK");
    auto any = [](const std::string&) { return true; };
    EXPECT_EQ(FindShortcut(root.host(), any), "C:\\A\\B\\ZR KELVANOR.LNK");
    fs::remove(root.HostPath("C:\\A\\B\\ZR KELVANOR.LNK"));
    // With the long name gone its walk finds nothing, and the search falls back to the short name.
    EXPECT_EQ(FindShortcut(root.host(), any), "C:\\A\\ZRKELV~1.LNK");
}

// --- The shortcut and what it names --------------------------------------

TEST(DeleteShortcut, TheProgramsShortcutTakesItsMarkedMenuEntryAlong) {
    InstalledRoot installed;
    const std::string lnk = installed.root().HostPath(layout::kShortcutPath);
    // The shortcut is a text file holding the host path of the menu entry and a line end. That
    // path is the way from the shortcut to the entry, so both are checked before the deletion;
    // otherwise the checks at the end could pass on files that never existed.
    ASSERT_EQ(ReadHostFile(lnk), installed.menuEntry() + "\r\n");
    ASSERT_TRUE(ExistsOnHost(installed.menuEntry()));

    // The search has to return the very path that the deletion is given next, because the menu
    // entry goes only with a shortcut at that path.
    EXPECT_EQ(FindShortcut(installed.host(), [](const std::string&) { return true; }),
              layout::kShortcutPath);
    DeleteShortcut(installed.host(), std::string(layout::kShortcutPath));
    EXPECT_FALSE(ExistsOnHost(lnk));
    EXPECT_FALSE(ExistsOnHost(installed.menuEntry()));
}

// The menu entry goes only when two things hold: the shortcut lies at setup's own path and the
// entry carries setup's mark. The first row fails the mark, the other two fail the path.
TEST(DeleteShortcut, DeletesNothingButTheShortcutUnlessTheEntryIsSetups) {
    struct Case {
        const char* what;
        std::string shortcut; // where the shortcut lies
        bool entryMarked;     // the menu entry it names carries setup's mark
        // False in all three rows; the case in which the entry goes is the test above.
        bool entryGoes;
    };
    const Case cases[] = {
        {"the program's shortcut, an entry the user wrote", std::string(layout::kShortcutPath),
         false, false},
        {"a shortcut of that name elsewhere", "C:\\OTHER\\ZR KELVANOR.LNK", true, false},
        {"the short name", "C:\\WINDOWS\\Start Menu\\Programs\\ZRKELV~1.LNK", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempRoot root;
        root.Drive('C').Dir("OTHER");
        root.Drive('C').Dir("WINDOWS/Start Menu/Programs");
        // A host path outside the drives, as a real menu entry has.
        const std::string entry = root.path() + "/user.desktop";
        std::string text = "[Desktop Entry]\nName=Mine\n";
        if (c.entryMarked) {
            text += std::string(layout::kMenuEntryMark) + "\n";
        }
        {
            // The inner block closes the stream, so the text is on disk before DeleteShortcut
            // reads it.
            std::ofstream out(entry);
            out << text;
        }
        root.Write(c.shortcut, entry + "\r\n");
        DeleteShortcut(root.host(), c.shortcut);
        // The shortcut itself goes in each row, whatever happens to the entry it names.
        EXPECT_FALSE(root.Exists(c.shortcut));
        EXPECT_EQ(ExistsOnHost(entry), !c.entryGoes);
    }
}

TEST(DeleteShortcut, LeavesWhatDoesNotProbeAsAFile) {
    TempRoot root;
    root.Drive('C').Dir("WINDOWS/Start Menu/Programs/.ZR KELVANOR.LNK");
    root.Drive('C').Dir("A").File(".ZR KELVANOR.LNK", "hidden");
    // One path is a dot file, the other a directory. The search does find dot files, but the
    // deletion leaves them, so finding and deleting follow different rules.
    for (const char* path : {"C:\\A\\.ZR KELVANOR.LNK", "C:\\WINDOWS\\Start Menu\\Programs"}) {
        SCOPED_TRACE(path);
        DeleteShortcut(root.host(), path);
        EXPECT_TRUE(root.Exists(path));
    }
}

TEST(DeleteShortcut, ALinkedMenuEntryIsNeverFollowed) {
    InstalledRoot installed;
    // The user replaced the menu entry by a link to a marked file of theirs.
    const std::string own = installed.outside() + "/own.desktop";
    // Moving setup's own entry keeps its mark in the target. A deletion that followed the link
    // would find the mark and take the user's file for setup's.
    fs::rename(installed.menuEntry(), own);
    fs::create_symlink(own, installed.menuEntry());
    DeleteShortcut(installed.host(), std::string(layout::kShortcutPath));
    // The shortcut still goes: a doubtful menu entry does not hold back the rest of the step.
    EXPECT_FALSE(installed.root().Exists(layout::kShortcutPath));
    // The link stays as well as its target, since what stands at the entry's path is not the file
    // setup wrote.
    EXPECT_TRUE(fs::is_symlink(installed.menuEntry()));
    EXPECT_NE(ReadHostFile(own).find(layout::kMenuEntryMark), std::string::npos);
}

// --- Document types ----------------------------------------------------------

TEST(RemoveDocumentTypes, DeletesSetupsPackageAndNamesTheDatabase) {
    InstalledRoot installed;
    installed.WriteEarlierTypes();
    // Makes sure there is a package to delete, so that its absence later means something.
    ASSERT_TRUE(ExistsOnHost(installed.typesPackage()));
    // The result is the database folder two levels above the package, not the package itself. The
    // caller hands it on to the final removal; an empty result means that no database changed.
    EXPECT_EQ(RemoveDocumentTypes(installed.host()), installed.dataHome() + "/mime");
    EXPECT_FALSE(ExistsOnHost(installed.typesPackage()));
    // A second run finds nothing to do and names no database.
    EXPECT_EQ(RemoveDocumentTypes(installed.host()), "");
}

TEST(RemoveDocumentTypes, ARecordNamingAnotherFileDeletesNothing) {
    InstalledRoot installed;
    // An absolute path to a file that is no types package at all.
    const std::string foreign = installed.MakeCanary("foreign") + "/KEEP.TXT";
    // This one lies in the user's own packages folder and lacks only setup's mark.
    const std::string unmarked = installed.dataHome() + "/mime/packages/user.xml";
    fs::create_directories(fs::path(unmarked).parent_path());
    {
        std::ofstream out(unmarked);
        out << "<?xml version=\"1.0\"?>\n<mime-info/>\n";
    }
    // The third name is a relative path, which must not be resolved against whatever directory the
    // program happens to run in.
    for (const std::string& named : {foreign, unmarked, std::string("relative/packages/x.xml")}) {
        SCOPED_TRACE(named);
        installed.root().Write(layout::kDocumentTypesRecord, named + "\r\n");
        EXPECT_EQ(RemoveDocumentTypes(installed.host()), "");
        // Only the two absolute names stand for files made here, so only they can be checked for
        // survival.
        if (named.front() == '/') {
            EXPECT_TRUE(ExistsOnHost(named));
        }
    }
}

TEST(RemoveDocumentTypes, OnlySetupsPackageInTheUsersDataFolderGoes) {
    // The record names a package that carries setup's mark, but not the one
    // setup writes: $XDG_DATA_HOME/mime/packages/kelvanor.xml.
    struct Case {
        const char* what;
        std::string package; // below the folder outside the system root
    };
    const Case cases[] = {
        {"a packages folder elsewhere", "/elsewhere/packages/kelvanor.xml"},
        {"a type database elsewhere", "/other-data/mime/packages/kelvanor.xml"},
        {"another name in the user's packages folder", "/data/mime/packages/other.xml"},
        {"a folder below the user's packages folder", "/data/mime/packages/sub/kelvanor.xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InstalledRoot installed;
        installed.WriteEarlierTypes();
        // The two rows below /data keep to the user's data folder and differ from setup's path in
        // the file name or by one extra folder.
        const std::string package = installed.outside() + c.package;
        fs::create_directories(fs::path(package).parent_path());
        {
            std::ofstream out(package);
            // The text is the same as in setup's real package, so the mark cannot be what spares
            // this file; only its path can.
            out << InstalledRoot::EarlierTypesText();
        }
        installed.root().Write(layout::kDocumentTypesRecord, package + "\r\n");
        EXPECT_EQ(RemoveDocumentTypes(installed.host()), "");
        EXPECT_EQ(ReadHostFile(package), InstalledRoot::EarlierTypesText());
        // The real package stays too: the record does not name it, and the step does not go
        // looking for it by itself.
        EXPECT_TRUE(ExistsOnHost(installed.typesPackage()));
    }
}

// --- Question, marker, Run value ----------------------------------------------

TEST(QuestionText, AsksAboutTheSafeAreaOnlyWhenItHoldsAFile) {
    TempRoot root;
    const auto safeArea = root.Drive('C').Dir("KELVANOR/SaveArea");
    // An existing but empty Safe Area asks the plain question.
    EXPECT_EQ(QuestionText(root.host()), "Do you really want to uninstall ZR Kelvanor ?");
    // A dot file and a subdirectory do not count as files in the Safe Area, so the question stays
    // the plain one.
    safeArea.File(".hidden", "x").Dir("SUBDIR");
    EXPECT_EQ(QuestionText(root.host()), kPlainQuestion);
    safeArea.File("C#!WINDOWS#!A.TMP", "saved");
    // The padding is given as counts, ten and eleven spaces, because the exact widths are part of
    // the expected text and hard to see in a literal.
    EXPECT_EQ(QuestionText(root.host()), std::string(10, ' ') +
                                             "There are files in Safe Area ...\r\n\r\n" +
                                             std::string(11, ' ') + "Do you want to continue ?");
}

TEST(WriteSplashMarker, WritesTheMarkerAnew) {
    TempRoot root;
    // The old text is 33 bytes long and the new one 18. Writing over it without truncating would
    // leave 15 bytes of the old marker behind.
    root.Write(layout::kSplashMarker, "an older and much longer marker\r\n");
    WriteSplashMarker(root.host());
    EXPECT_EQ(root.Read(layout::kSplashMarker), "Don't load form4\r\n");
}

TEST(DeleteRunValue, DeletesTheValueAndNeverMakesTheKey) {
    TempRoot root;
    ASSERT_EQ(platform::SetRunValue(root.host(), layout::kRunValueName, layout::kStarter), 0);
    // Both values hold the same program, so only the name can decide which one goes.
    ASSERT_EQ(platform::SetRunValue(root.host(), "Other", layout::kStarter), 0);
    DeleteRunValue(root.host());
    EXPECT_FALSE(platform::RunValueExists(root.host(), layout::kRunValueName));
    EXPECT_TRUE(platform::RunValueExists(root.host(), "Other"));
    DeleteRunValue(root.host()); // a missing value changes nothing

    // A root in which no Run value was ever set: deleting must not create the directory that holds
    // the values.
    TempRoot bare;
    DeleteRunValue(bare.host());
    EXPECT_FALSE(ExistsOnHost(bare.host().autostartDirectory()));
}

// --- The tree removal --------------------------------------------------------

TEST(RemoveTreeInPlace, RemovesTheTreeAndLinksButNoTarget) {
    InstalledRoot installed;
    const std::string canary = installed.MakeCanary("canary");
    // Taken before the links are made, to be compared after the removal: the links lead here, and
    // nothing behind them may change.
    const auto before = Snapshot(canary);
    const auto install = installed.root().Drive('C').Dir("KELVANOR");
    // One link to a directory and one to a file, since a removal that follows links would go wrong
    // in different ways: emptying the one, deleting the other.
    install.Symlink("LINKED", canary).Symlink("LINKFILE", canary + "/KEEP.TXT");
    install.Dir("SaveArea").Symlink("LINKED", canary);
    install.Dir("SUB/LOCKED").File("READONLY", "r").Chmod("READONLY", 0444);
    // Comes last: once LOCKED has mode 0, an ordinary user can no longer put anything into it. The
    // removal has to cope with the same lock to return 0.
    install.Dir("SUB").Chmod("LOCKED", 0);
    install.File(".hidden", "h");

    EXPECT_EQ(platform::RemoveTreeInPlace(installed.host(), layout::kInstallDir), 0);
    EXPECT_FALSE(installed.root().Exists(layout::kInstallDir));
    EXPECT_EQ(Snapshot(canary), before);
    // The neighbour on the same drive shows that the removal did not climb above the install
    // directory.
    EXPECT_TRUE(installed.root().Exists("C:\\WINDOWS"));
}

// Installed from the package, the programs of C:\KELVANOR are links to the
// packaged ones: the uninstaller's copy is a link too (it runs where the home
// may not run programs), and removing the install directory removes the
// links and never a packaged program.
TEST(RemoveTreeInPlace, LinkedProgramsGoAsLinksAndThePackagedOnesStay) {
    // The argument asks for programs installed as links, which the next line confirms.
    InstalledRoot installed(true);
    ASSERT_TRUE(fs::is_symlink(installed.root().HostPath(layout::kMainProgram)));
    const auto before = Snapshot(installed.programs());
    ASSERT_EQ(platform::CopyFile(installed.host(), layout::kUninstaller, layout::kUninstallerCopy),
              0);
    const std::string copy = installed.root().HostPath(layout::kUninstallerCopy);
    ASSERT_TRUE(fs::is_symlink(copy));
    // The copy points at the packaged program itself and not at the link in the install directory,
    // so it still leads somewhere once that directory is gone.
    EXPECT_EQ(fs::read_symlink(copy), fs::path(installed.programs()) / "UNINST");

    EXPECT_EQ(platform::RemoveTreeInPlace(installed.host(), layout::kInstallDir), 0);
    EXPECT_FALSE(installed.root().Exists(layout::kInstallDir));
    EXPECT_EQ(Snapshot(installed.programs()), before);
    // The copy lies outside the install directory and outlives the removal.
    EXPECT_TRUE(fs::is_symlink(copy));
}

TEST(RemoveTreeInPlace, RefusesADriveRootALinkAndAPathThroughALink) {
    TempRoot root;
    // The folder lies beside the root and not in it, so the test removes it by hand at the end.
    const std::string canary = root.path() + "-canary";
    fs::create_directories(canary + "/KELVANOR");
    std::ofstream(canary + "/KELVANOR/KEEP.TXT") << "keep";
    root.Drive('C').Symlink("VIA", canary);
    root.Drive('C').Symlink("ALINK", canary + "/KELVANOR");
    EXPECT_EQ(platform::RemoveTreeInPlace(root.host(), "C:\\"), EBUSY);
    EXPECT_EQ(platform::RemoveTreeInPlace(root.host(), "C:\\ALINK"), ENOTDIR);
    // Here the link is in the middle of the path and the last part is a real directory. Checking
    // only the last part would let it through, so the test asks for a refusal and leaves the error
    // code open.
    EXPECT_NE(platform::RemoveTreeInPlace(root.host(), "C:\\VIA\\KELVANOR"), 0);
    EXPECT_EQ(ReadHostFile(canary + "/KELVANOR/KEEP.TXT"), "keep");
    EXPECT_TRUE(fs::is_symlink(root.HostPath("C:\\ALINK")));
    fs::remove_all(canary);
}

TEST(RemoveTreeInPlace, NeverEntersAnotherFileSystemOrABindMount) {
    InstalledRoot installed;
    const auto install = installed.root().Drive('C').Dir("KELVANOR");
    // The mount point has to exist before anything can be mounted on it.
    install.Dir("MNT");
    test::ScratchMount mount(install.HostPath() + "/MNT", "size=1m");
    if (!mount.mounted()) {
        GTEST_SKIP() << mount.why();
    }
    // Written after the mount, so the file lies on the tmpfs and not in the directory beneath it.
    install.Dir("MNT/DEEP").File("ON.TMPFS", "kept");
    // A bind mount of a directory on the same file system as the tree.
    const std::string canary = installed.MakeCanary("bound");
    install.Dir("BOUND");
    // Such a mount has the same device number as the tree around it, so comparing device numbers
    // alone would not reveal it.
    ASSERT_EQ(
        ::mount(canary.c_str(), (install.HostPath() + "/BOUND").c_str(), nullptr, MS_BIND, nullptr),
        0);
    const auto canaryBefore = Snapshot(canary);

    // The error tells the caller that mounted directories were left standing, although the rest
    // was removed.
    EXPECT_EQ(platform::RemoveTreeInPlace(installed.host(), layout::kInstallDir), EXDEV);
    ::umount2((install.HostPath() + "/BOUND").c_str(), MNT_DETACH);
    EXPECT_EQ(ReadHostFile(install.HostPath() + "/MNT/DEEP/ON.TMPFS"), "kept");
    EXPECT_EQ(Snapshot(canary), canaryBefore);
    // Everything else of the install directory is gone.
    std::vector<std::string> left = test::HostEntries(install.HostPath());
    // The two mount points remain, and with them the install directory that holds them.
    EXPECT_EQ(left, (std::vector<std::string>{"BOUND", "MNT"}));
}

// --- Mounted directories -----------------------------------------------------

// Every step of the uninstaller, in the order its windows run them.
void RunEveryStep(const platform::Host& host) {
    WriteSplashMarker(host);
    DeleteRunValue(host);
    // Carried to the last step, which needs to know the database whose package was deleted here.
    const std::string typeDatabase = RemoveDocumentTypes(host);
    // The result goes straight into the deletion, also when the search finds nothing and returns
    // an empty path.
    DeleteShortcut(host, FindShortcut(host, [](const std::string&) { return true; }));
    DeleteProgramFiles(host);
    // Waits for the removal to end, so that the checks afterwards do not look at a tree still
    // being taken down.
    FinalRemoval(host, typeDatabase, "").Wait();
}

TEST(UninstallSteps, ADirectoryAnotherFileSystemIsMountedOnKeepsItsFiles) {
    struct Case {
        const char* what;
        const char* mountedOn; // below drive C
        bool bind;             // a bind mount of a folder outside, else a tmpfs
        std::vector<std::string> files;
        // False for a mount on the install directory itself: there the program file is one of the
        // user's, lies on the mount and has to stay.
        bool programGoes; // C:\KELVANOR\ZRKELVA.EXE, where no mount covers it
    };
    const Case cases[] = {
        {"a tmpfs on the Safe Area", "KELVANOR/SaveArea", false, {"C#!A.TMP", "D#!B.TMP"}, true},
        {"a bind mount on the Safe Area", "KELVANOR/SaveArea", true, {"C#!A.TMP"}, true},
        {"a tmpfs on the install directory",
         "KELVANOR",
         false,
         {"ZRKELVA.EXE", "KELVANOR.INI", "SaveArea/C#!A.TMP"},
         false},
        {"a bind mount on the install directory",
         "KELVANOR",
         true,
         {"ZRKELVA.EXE", "REG.HWD", "SaveArea/C#!A.TMP", "SUB/X"},
         false},
        {"a bind mount on the shortcut's folder",
         "WINDOWS/Start Menu/Programs",
         true,
         {"ZR KELVANOR.LNK", "OTHER.LNK"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InstalledRoot installed;
        const std::string directory = installed.root().Drive('C').Dir(c.mountedOn).HostPath();
        const std::string canary = installed.MakeCanary("bound");
        // Declared after the installed root and so destroyed before it: the mount objects go
        // before the directories they were mounted on.
        std::optional<test::ScratchMount> tmpfs;
        std::optional<BindMount> bind;
        if (c.bind) {
            bind.emplace(canary, directory);
            if (!bind->mounted()) {
                // Leaves the whole test and not just this row, since a system that refuses one
                // mount gives no basis for the rest.
                GTEST_SKIP() << bind->why();
            }
        } else {
            tmpfs.emplace(directory, "size=1m");
            if (!tmpfs->mounted()) {
                GTEST_SKIP() << tmpfs->why();
            }
        }
        // Written through the mounted directory, so the files land on the mounted file system.
        // Some carry the names of setup's own files, which a removal by name alone would delete.
        for (const std::string& file : c.files) {
            fs::create_directories(fs::path(directory + "/" + file).parent_path());
            // A shortcut there names setup's menu entry, as setup's own does.
            std::ofstream(directory + "/" + file) << installed.menuEntry() << "\r\n";
        }
        const auto before = Snapshot(directory);

        RunEveryStep(installed.host());

        EXPECT_EQ(Snapshot(directory), before);
        EXPECT_EQ(installed.root().Exists(layout::kMainProgram), !c.programGoes);
        // The menu entry goes only together with its shortcut. As the mount keeps the shortcut,
        // the entry has to stay, or the shortcut would name nothing.
        if (std::string_view(c.mountedOn).starts_with("WINDOWS")) {
            EXPECT_TRUE(ExistsOnHost(installed.menuEntry())); // its shortcut stayed
        }
    }
}

// --- Host files that are no regular files --------------------------------------

TEST(UninstallSteps, AHostFileThatIsNoRegularFileIsNeverOpened) {
    // Opening a FIFO may block and opening a device node acts on the device:
    // what stands where setup's file was is looked at without being opened.
    enum class Place { MenuEntry, TypesPackage, TypesRecord, Shortcut };
    struct Case {
        const char* what;
        Place place;
        bool device;
    };
    const Case cases[] = {
        {"a FIFO as the menu entry", Place::MenuEntry, false},
        {"a device node as the menu entry", Place::MenuEntry, true},
        {"a FIFO as the types package", Place::TypesPackage, false},
        {"a device node as the types package", Place::TypesPackage, true},
        {"a FIFO as the types record", Place::TypesRecord, false},
        {"a device node as the shortcut", Place::Shortcut, true},
    };
    // Counts the rows that really ran, so that a run in which no node could be made is not
    // reported as passed.
    std::size_t ran = 0;
    std::string skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InstalledRoot installed;
        const std::string node = c.place == Place::MenuEntry      ? installed.menuEntry()
                                 : c.place == Place::TypesPackage ? installed.typesPackage()
                                 : c.place == Place::TypesRecord
                                     ? installed.root().HostPath(layout::kDocumentTypesRecord)
                                     : installed.root().HostPath(layout::kShortcutPath);
        // A non-empty reason means that the node could not be made, for example a device node
        // without the privilege for it. Only this row is passed over, and the reason is kept for
        // the output.
        if (const std::string why = MakeNode(node, c.device); !why.empty()) {
            skipped += std::string(c.what) + ": " + why + "; ";
            continue;
        }
        // The check below rests on telling a look from an open. Where the kernel reports both
        // alike, it would fail without any open.
        if (!OpenWatch::TellsLooksFromOpens(node)) {
            GTEST_SKIP() << "this kernel reports looking at an entry as opening it";
        }
        // Starts after the node is made and probed, right before the step under test.
        OpenWatch watch(node);
        ASSERT_TRUE(watch.watching());

        // The shortcut and the menu entry it names are reached through DeleteShortcut, the record
        // and the package through RemoveDocumentTypes.
        if (c.place == Place::MenuEntry || c.place == Place::Shortcut) {
            DeleteShortcut(installed.host(), std::string(layout::kShortcutPath));
        } else {
            // Nothing was deleted, so no database is named for updating.
            EXPECT_EQ(RemoveDocumentTypes(installed.host()), "");
        }

        EXPECT_FALSE(watch.Opened());
        struct stat st {};
        // lstat neither opens the node nor follows a link. It shows that the node is still there
        // and of the kind that was made.
        ASSERT_EQ(::lstat(node.c_str(), &st), 0);
        EXPECT_EQ(S_ISCHR(st.st_mode), c.device);
        EXPECT_EQ(S_ISFIFO(st.st_mode), !c.device);
        ++ran;
    }
    if (!skipped.empty()) {
        std::cout << "Passed over: " << skipped << "\n";
    }
    // Reports the test as skipped only when no row ran; with at least one, the passed-over rows
    // are merely printed.
    if (ran == 0) {
        GTEST_SKIP() << skipped;
    }
}

} // namespace
} // namespace kelvanor::uninstall
