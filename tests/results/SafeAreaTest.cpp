// SPDX-License-Identifier: GPL-3.0-or-later
// Saved names, saving into the Safe Area, restoring and listing it, on real
// trees in temporary system roots.
#include "safearea/SafeArea.h"

#include "core/InstallLayout.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace kelvanor;
using kelvanor::test::TempRoot;
namespace fs = std::filesystem;

namespace {

// « as the Safe Area stores it.
const std::string kG = "\xC2\xAB";

// Uses lstat, so a link is described itself and not the file it points to. EXPECT is used because
// ASSERT cannot return from a function with a result; after a failure the caller gets a zeroed
// struct.
struct stat StatOf(const std::string& hostPath) {
    struct stat st {};
    EXPECT_EQ(::lstat(hostPath.c_str(), &st), 0) << hostPath;
    return st;
}

// Sets the access time to the whole second and the modification time to the nanosecond, on a link
// itself if the path is one. A failed ASSERT leaves this helper only, not the test that called it.
void SetModified(const std::string& hostPath, time_t seconds, long nanoseconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, hostPath.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// --- Saved names -----------------------------------------------------------

struct NameCase {
    std::string path;
    std::string saved;
};

// The drive letter becomes the next character, its colon a semicolon and each backslash a «:
// C:\A.TMP gives D;«A.TMP. There is no wrapping after Z, which gives "[". A semicolon further on,
// as in "a b;c.x", stays, and so do other UTF-8 characters.
TEST(SavedName, EncodesAndDecodesEveryCase) {
    const NameCase cases[] = {
        {"C:\\WINDOWS\\TEMP\\A.TMP", "D;" + kG + "WINDOWS" + kG + "TEMP" + kG + "A.TMP"},
        {"C:\\WINDOWS\\TEMP\\~DF12.TMP", "D;" + kG + "WINDOWS" + kG + "TEMP" + kG + "~DF12.TMP"},
        {"D:\\DOCS\\notes.txt", "E;" + kG + "DOCS" + kG + "notes.txt"},
        {"C:\\A.TMP", "D;" + kG + "A.TMP"},
        {"C:\\r\xC3\xA9sum\xC3\xA9\\caf\xC3\xA9 noir.doc",
         "D;" + kG + "r\xC3\xA9sum\xC3\xA9" + kG + "caf\xC3\xA9 noir.doc"},
        {"E:\\\xE6\x97\xA5\xE6\x9C\xAC\\a b;c.x",
         "F;" + kG + "\xE6\x97\xA5\xE6\x9C\xAC" + kG + "a b;c.x"},
        {"Z:\\", "[;" + kG},
    };
    // Each pair is checked both ways, which shows that these paths come back unchanged from their
    // saved names.
    for (const NameCase& c : cases) {
        EXPECT_EQ(EncodeSavedName(c.path), c.saved) << c.path;
        EXPECT_EQ(DecodeSavedName(c.saved), c.path) << c.path;
    }
}

TEST(SavedName, GuillemetInTheSourceComesBackAsBackslash) {
    const std::string path = "C:\\DOCS\\say " + kG + "hi" + kG + ".txt";
    const std::string saved = EncodeSavedName(path);
    // Encoding leaves a « of the source as it is, so the saved name no longer tells it from a
    // backslash. Decoding turns each of them into a backslash, and such a path does not come back
    // as it was.
    EXPECT_EQ(saved, "D;" + kG + "DOCS" + kG + "say " + kG + "hi" + kG + ".txt");
    EXPECT_EQ(DecodeSavedName(saved), "C:\\DOCS\\say \\hi\\.txt");
}

TEST(SavedName, DecodesShortAndOddNamesWithoutHarm) {
    // An empty name stays empty and a lone letter is still moved back by one, without a colon
    // being added. Names shorter than the two leading characters must not be read past their end.
    EXPECT_EQ(DecodeSavedName(""), "");
    EXPECT_EQ(DecodeSavedName("D"), "C");
    // A lone first byte of « is kept as it is.
    EXPECT_EQ(DecodeSavedName("D;x\xC2"), "C:x\xC2");
    // SavedCopyPath only puts the Safe Area's folder in front; the saved name itself is not
    // decoded.
    EXPECT_EQ(SavedCopyPath("D;" + kG + "A.TMP"), "C:\\KELVANOR\\SaveArea\\D;" + kG + "A.TMP");
}

// --- EnsureSafeArea --------------------------------------------------------

TEST(EnsureSafeArea, CreatesTheDirectoryEvenWhenTheLastDirectoryListNamesIt) {
    TempRoot root;
    // The last directory list names the Safe Area although it is not on the drive. EnsureSafeArea
    // has to go by the drive: trusting the list would leave the folder uncreated, and saves need
    // it to exist.
    root.Write(layout::kDirList, test::Lines({"C:\\", "C:\\KELVANOR", "C:\\KELVANOR\\SaveArea"}));
    ASSERT_FALSE(root.Exists(layout::kSafeArea));
    EnsureSafeArea(root.host());
    EXPECT_TRUE(fs::is_directory(root.HostPath(layout::kSafeArea)));

    // An existing Safe Area keeps what it holds.
    root.Write(SavedCopyPath("D;" + kG + "A.TMP"), "kept");
    EnsureSafeArea(root.host());
    EXPECT_EQ(root.Read(SavedCopyPath("D;" + kG + "A.TMP")), "kept");
}

// --- SaveToSafeArea --------------------------------------------------------

TEST(SaveToSafeArea, CopyKeepsBytesPermissionsAndModificationTime) {
    TempRoot root;
    std::string bytes(70000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The pattern repeats after 251 bytes, which does not divide the usual block sizes. A
        // block copied twice or to the wrong place would therefore show in the comparison.
        bytes[i] = static_cast<char>(i * 31 % 251);
    }
    auto temp = root.Drive('C').Dir("WINDOWS/TEMP");
    temp.File("A.TMP", bytes).Chmod("A.TMP", 0640);
    temp.File(".hidden", "h").Chmod(".hidden", 0400);
    // The time is set last, after the bytes are written, since writing would move it again.
    SetModified(temp.HostPath() + "/A.TMP", 869637600, 123456789);
    EnsureSafeArea(root.host());

    ASSERT_TRUE(SaveToSafeArea(root.host(), "C:\\WINDOWS\\TEMP\\A.TMP"));
    ASSERT_TRUE(SaveToSafeArea(root.host(), "C:\\WINDOWS\\TEMP\\.hidden"));

    const std::string saved = "D;" + kG + "WINDOWS" + kG + "TEMP" + kG + "A.TMP";
    EXPECT_EQ(root.Read(SavedCopyPath(saved)), bytes);
    const struct stat copy = StatOf(root.HostPath(SavedCopyPath(saved)));
    // The mask drops the bits for the file type and leaves the permissions with the set-id and
    // sticky bits. The copy must have exactly those of its source, whatever the umask is.
    EXPECT_EQ(copy.st_mode & 07777, 0640u);
    EXPECT_EQ(copy.st_mtim.tv_sec, 869637600);
    // The nanoseconds are compared too: a copy that kept whole seconds would pass the line above
    // and fail here.
    EXPECT_EQ(copy.st_mtim.tv_nsec, 123456789);
    // The source stays where it is.
    EXPECT_EQ(root.Read("C:\\WINDOWS\\TEMP\\A.TMP"), bytes);

    const std::string hidden = "D;" + kG + "WINDOWS" + kG + "TEMP" + kG + ".hidden";
    EXPECT_EQ(root.Read(SavedCopyPath(hidden)), "h");
    // A source that its owner may only read can be saved too, and its copy is just as read-only.
    // The permissions must therefore not get in the way of writing the copy.
    EXPECT_EQ(StatOf(root.HostPath(SavedCopyPath(hidden))).st_mode & 07777, 0400u);
}

TEST(SaveToSafeArea, SavingTwiceLeavesOneCopyWithTheSecondContents) {
    // Runs the same steps with a copy that may be written and with one that may not. The second
    // save must succeed in both.
    for (const bool firstCopyReadOnly : {false, true}) {
        SCOPED_TRACE(firstCopyReadOnly ? "read-only first copy" : "writable first copy");
        TempRoot root;
        root.Drive('D').Dir("DOCS").File("a.txt", "first");
        EnsureSafeArea(root.host());
        ASSERT_TRUE(SaveToSafeArea(root.host(), "D:\\DOCS\\a.txt"));
        const std::string saved = "E;" + kG + "DOCS" + kG + "a.txt";
        if (firstCopyReadOnly) {
            // An ordinary user cannot open such a copy for writing. The second save has to replace
            // the file in the folder rather than write into it.
            fs::permissions(root.HostPath(SavedCopyPath(saved)), fs::perms::owner_read,
                            fs::perm_options::replace);
        }
        root.Write("D:\\DOCS\\a.txt", "second, longer");

        ASSERT_TRUE(SaveToSafeArea(root.host(), "D:\\DOCS\\a.txt"));
        EXPECT_EQ(root.Read(SavedCopyPath(saved)), "second, longer");
        // HostEntries also shows hidden names, so this checks that no temporary file was left
        // beside the copy.
        EXPECT_EQ(kelvanor::test::HostEntries(root.HostPath(layout::kSafeArea)),
                  std::vector<std::string>{saved});
    }
}

TEST(SaveToSafeArea, FailedSaveKeepsTheOlderCopy) {
    TempRoot root;
    auto docs = root.Drive('D').Dir("DOCS");
    docs.File("a.txt", "older");
    EnsureSafeArea(root.host());
    ASSERT_TRUE(SaveToSafeArea(root.host(), "D:\\DOCS\\a.txt"));

    // The source turned into a FIFO: it is not copied, and the copy that was
    // there stays.
    fs::remove(docs.HostPath() + "/a.txt");
    // Opening a FIFO for reading normally waits until someone writes to it. The save must find out
    // that the source is no ordinary file without getting stuck there.
    ASSERT_EQ(::mkfifo((docs.HostPath() + "/a.txt").c_str(), 0644), 0);
    EXPECT_FALSE(SaveToSafeArea(root.host(), "D:\\DOCS\\a.txt"));
    const std::string saved = "E;" + kG + "DOCS" + kG + "a.txt";
    // The older copy must not be removed or emptied before the new one is complete; otherwise a
    // failed save would lose the last saved version.
    EXPECT_EQ(root.Read(SavedCopyPath(saved)), "older");
    EXPECT_EQ(kelvanor::test::HostEntries(root.HostPath(layout::kSafeArea)),
              std::vector<std::string>{saved});
}

TEST(SaveToSafeArea, FailsWithoutSafeAreaOrSource) {
    TempRoot root;
    root.Drive('D').Dir("DOCS").File("a.txt", "x");
    EXPECT_FALSE(SaveToSafeArea(root.host(), "D:\\DOCS\\a.txt")); // no Safe Area yet
    EnsureSafeArea(root.host());
    // A vanished source and a folder are both refused, and the check at the end shows that neither
    // leaves an entry behind. A folder is not saved as a whole; its files are saved one by one.
    EXPECT_FALSE(SaveToSafeArea(root.host(), "D:\\DOCS\\gone.txt"));
    EXPECT_FALSE(SaveToSafeArea(root.host(), "D:\\DOCS")); // a directory
    EXPECT_TRUE(kelvanor::test::HostEntries(root.HostPath(layout::kSafeArea)).empty());
}

TEST(SaveToSafeArea, WritesNothingThroughASafeAreaReplacedByALink) {
    TempRoot root;
    auto drive = root.Drive('D');
    drive.Dir("DOCS").File("a.txt", "x");
    drive.Dir("CANARY");
    // The link is in place before EnsureSafeArea runs, so a folder seems to exist at that path.
    // The save must notice the link itself: following it would put the copy into CANARY.
    fs::create_directory_symlink(drive.HostPath() + "/CANARY", root.HostPath(layout::kSafeArea));
    EnsureSafeArea(root.host());
    EXPECT_FALSE(SaveToSafeArea(root.host(), "D:\\DOCS\\a.txt"));
    EXPECT_TRUE(fs::is_empty(drive.HostPath() + "/CANARY"));
    EXPECT_EQ(root.Read("D:\\DOCS\\a.txt"), "x");
}

// --- RestoreFromSafeArea ---------------------------------------------------

TEST(RestoreFromSafeArea, OverANewerFileSwapsTheTwoAndLosesNeither) {
    TempRoot root;
    auto temp = root.Drive('C').Dir("WINDOWS/TEMP");
    // The two versions differ in bytes, permissions and modification time, so after the swap each
    // of these shows which file ended up where.
    temp.File("A.TMP", "saved bytes").Chmod("A.TMP", 0604);
    SetModified(temp.HostPath() + "/A.TMP", 900000000, 0);
    EnsureSafeArea(root.host());
    ASSERT_TRUE(SaveToSafeArea(root.host(), "C:\\WINDOWS\\TEMP\\A.TMP"));
    root.Write("C:\\WINDOWS\\TEMP\\A.TMP", "a newer file of that name");
    ::chmod(root.HostPath("C:\\WINDOWS\\TEMP\\A.TMP").c_str(), 0640);
    SetModified(temp.HostPath() + "/A.TMP", 1500000000, 0);
    const std::string saved = "D;" + kG + "WINDOWS" + kG + "TEMP" + kG + "A.TMP";

    // Swapped, not Yes: a different file stood at the target and has taken the place of the saved
    // copy. The caller can tell from this that the saved name still exists.
    EXPECT_EQ(RestoreFromSafeArea(root.host(), saved).restored, Restored::Swapped);

    // The saved copy is in place, with its permissions and time ...
    EXPECT_EQ(root.Read("C:\\WINDOWS\\TEMP\\A.TMP"), "saved bytes");
    const struct stat restored = StatOf(temp.HostPath() + "/A.TMP");
    EXPECT_EQ(restored.st_mode & 07777, 0604u);
    EXPECT_EQ(restored.st_mtim.tv_sec, 900000000);
    // ... and the file it replaced is the saved copy of that name, whole.
    EXPECT_EQ(root.Read(SavedCopyPath(saved)), "a newer file of that name");
    // The replaced file keeps its own permissions and time in the Safe Area, so a later restore
    // can put it back just as it was.
    const struct stat kept = StatOf(root.HostPath(SavedCopyPath(saved)));
    EXPECT_EQ(kept.st_mode & 07777, 0640u);
    EXPECT_EQ(kept.st_mtim.tv_sec, 1500000000);
    // One entry under the same name: the swap leaves nothing hidden behind. ListSafeArea, which
    // skips hidden names, agrees.
    EXPECT_EQ(kelvanor::test::HostEntries(root.HostPath(layout::kSafeArea)),
              std::vector<std::string>{saved});
    EXPECT_EQ(ListSafeArea(root.host()), std::vector<std::string>{saved});
    // Nothing else was left beside the target.
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.HostPath()), fs::directory_iterator{}), 1);

    // Restored again: the two swap back.
    EXPECT_TRUE(RestoreFromSafeArea(root.host(), saved));
    // Two restores in a row cancel each other out. The result used as a bool counts a swap as
    // success.
    EXPECT_EQ(root.Read("C:\\WINDOWS\\TEMP\\A.TMP"), "a newer file of that name");
    EXPECT_EQ(root.Read(SavedCopyPath(saved)), "saved bytes");
}

TEST(RestoreFromSafeArea, OverAnIdenticalFileOnlyRemovesTheSavedCopy) {
    // A file and a link, each restored onto the same: the target is left as
    // it is (the very same file), the saved copy goes.
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "a link" : "a file");
        TempRoot root;
        auto docs = root.Drive('D').Dir("DOCS");
        if (link) {
            // The link points to nothing. Whether it equals the saved one can only be judged by
            // the text of the link, as there is no file behind it to compare.
            docs.Symlink("a.txt", "somewhere/else");
        } else {
            docs.File("a.txt", "same bytes");
        }
        EnsureSafeArea(root.host());
        ASSERT_TRUE(SaveToSafeArea(root.host(), "D:\\DOCS\\a.txt"));
        // The inode is that of the file or of the link itself. If it is unchanged after the
        // restore, the target was not replaced by an equal copy.
        const ino_t before = StatOf(docs.HostPath() + "/a.txt").st_ino;
        const std::string saved = "E;" + kG + "DOCS" + kG + "a.txt";

        // Yes, not Swapped: with both sides equal there is no second version to keep, so the saved
        // copy can go.
        EXPECT_EQ(RestoreFromSafeArea(root.host(), saved).restored, Restored::Yes);
        EXPECT_EQ(StatOf(docs.HostPath() + "/a.txt").st_ino, before);
        EXPECT_TRUE(kelvanor::test::HostEntries(root.HostPath(layout::kSafeArea)).empty());
    }
}

TEST(RestoreFromSafeArea, ASavedLinkComesBackAsALinkAndAFileInItsPlaceIsKept) {
    TempRoot root;
    auto docs = root.Drive('D').Dir("DOCS");
    docs.Dir("CANARY").File("c.txt", "canary");
    docs.Symlink("l.txt", "CANARY/c.txt");
    EnsureSafeArea(root.host());
    ASSERT_TRUE(SaveToSafeArea(root.host(), "D:\\DOCS\\l.txt"));
    const std::string saved = "E;" + kG + "DOCS" + kG + "l.txt";
    // The link is saved as a link, with its text unchanged. The relative path would lead elsewhere
    // from the Safe Area, but it fits again once the link is back in its folder.
    EXPECT_EQ(fs::read_symlink(root.HostPath(SavedCopyPath(saved))), "CANARY/c.txt");

    // A file took the link's place: the link comes back and the file is kept.
    fs::remove(docs.HostPath() + "/l.txt");
    docs.File("l.txt", "a file now");
    EXPECT_TRUE(RestoreFromSafeArea(root.host(), saved));
    EXPECT_EQ(fs::read_symlink(docs.HostPath() + "/l.txt"), "CANARY/c.txt");
    // The two kinds have changed places: the saved name, which was a link, now holds the ordinary
    // file.
    EXPECT_FALSE(fs::is_symlink(root.HostPath(SavedCopyPath(saved))));
    EXPECT_EQ(root.Read(SavedCopyPath(saved)), "a file now");
    // The file the link points to was neither written nor moved; saving and restoring dealt with
    // the link alone.
    EXPECT_EQ(root.Read("D:\\DOCS\\CANARY\\c.txt"), "canary");
}

TEST(RestoreFromSafeArea, AKilledSwapIsCompletedOrUndoneWithBothVersionsKept) {
    // The two states a kill inside the swap can leave, besides the temporaries
    // the start-up removes: the file at the target copied aside (hidden in the
    // Safe Area) and the target not yet replaced, or already replaced.
    for (const bool targetReplaced : {false, true}) {
        SCOPED_TRACE(targetReplaced ? "target replaced" : "target not yet replaced");
        TempRoot root;
        auto docs = root.Drive('D').Dir("DOCS");
        docs.File("a.txt", "old");
        EnsureSafeArea(root.host());
        ASSERT_TRUE(SaveToSafeArea(root.host(), "D:\\DOCS\\a.txt"));
        const std::string saved = "E;" + kG + "DOCS" + kG + "a.txt";
        // During a swap the target's file is kept under this name: a dot, the saved name, then
        // ".kvswap". The dot hides it from ListSafeArea, as checked below, and the saved name in
        // the middle ties it to its copy.
        const std::string aside = std::string(layout::kSafeArea) + "\\." + saved + ".kvswap";
        root.Write(aside, "new");
        // In both rounds the saved copy is "old" and the file set aside is "new". If the target
        // still reads "new" it was not yet replaced; if it reads "old" the saved copy is already
        // in place.
        root.Write("D:\\DOCS\\a.txt", targetReplaced ? "old" : "new");
        EXPECT_TRUE(ListSafeArea(root.host()) == std::vector<std::string>{saved});

        FinishInterruptedRestores(root.host());

        EXPECT_EQ(root.Read("D:\\DOCS\\a.txt"), targetReplaced ? "old" : "new");
        // With the target not replaced, the file set aside is a duplicate of it and goes, and the
        // copy stays "old". With the target replaced, the file set aside holds the last "new" and
        // takes over the saved name. Either way both versions remain, one at each place.
        EXPECT_EQ(root.Read(SavedCopyPath(saved)), targetReplaced ? "new" : "old");
        EXPECT_EQ(kelvanor::test::HostEntries(root.HostPath(layout::kSafeArea)),
                  std::vector<std::string>{saved});
    }
    // Where neither is the case (the target written to since), nothing goes.
    TempRoot root;
    root.Drive('D').Dir("DOCS").File("a.txt", "newest");
    const std::string saved = "E;" + kG + "DOCS" + kG + "a.txt";
    EnsureSafeArea(root.host());
    root.Write(SavedCopyPath(saved), "old");
    root.Write(std::string(layout::kSafeArea) + "\\." + saved + ".kvswap", "new");
    FinishInterruptedRestores(root.host());
    // The target reads "newest", which matches neither the copy nor the file set aside. Each of
    // the three may then be the last of its kind, so both entries stay in the Safe Area.
    EXPECT_EQ(kelvanor::test::HostEntries(root.HostPath(layout::kSafeArea)).size(), 2u);
    // Nor does a restore of that name overwrite what was set aside.
    EXPECT_FALSE(RestoreFromSafeArea(root.host(), saved));
    // The refused restore changes none of the three versions. Going on would have needed the name
    // that is already taken by the file set aside.
    EXPECT_EQ(root.Read("D:\\DOCS\\a.txt"), "newest");
    EXPECT_EQ(root.Read(SavedCopyPath(saved)), "old");
    EXPECT_EQ(root.Read(std::string(layout::kSafeArea) + "\\." + saved + ".kvswap"), "new");
}

// Another program writes the target while a restore is under way, after
// the file standing there was set aside and before the saved copy takes its
// place: the write is kept, the restore is refused, and nothing is left
// aside or beside the target. The same for a file that comes where none
// stood, and for one renamed over the target.
TEST(RestoreFromSafeArea, AWriteToTheTargetDuringTheRestoreIsKept) {
    struct Case {
        const char* what;
        // False removes the target before the restore begins, so the file written meanwhile
        // appears where the restore found none.
        bool targetThere;
        std::function<void(const std::string& hostTarget)> write;
    };
    // Each case escapes a simpler check: appending changes the length, "wEwer" has the five bytes
    // of "newer", a rename brings another inode, and the last one has no earlier file to compare
    // with.
    const Case cases[] = {
        {"written to", true,
         [](const std::string& target) { std::ofstream(target, std::ios::app) << " and more"; }},
        {"rewritten, same length", true,
         [](const std::string& target) { std::ofstream(target) << "wEwer"; }},
        {"renamed over", true,
         [](const std::string& target) {
             // The stream is a temporary and closes at the end of this statement, so the bytes are
             // in the file before it is renamed over the target.
             std::ofstream(target + ".new") << "renamed over";
             fs::rename(target + ".new", target);
         }},
        {"made where none stood", false,
         [](const std::string& target) { std::ofstream(target) << "made meanwhile"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempRoot root;
        auto docs = root.Drive('D').Dir("DOCS");
        docs.File("a.txt", "saved bytes");
        EnsureSafeArea(root.host());
        ASSERT_TRUE(SaveToSafeArea(root.host(), "D:\\DOCS\\a.txt"));
        const std::string saved = EncodeSavedName("D:\\DOCS\\a.txt");
        const std::string target = docs.HostPath() + "/a.txt";
        if (c.targetThere) {
            root.Write("D:\\DOCS\\a.txt", "newer");
        } else {
            fs::remove(target);
        }
        std::string written;
        RestoreSteps steps;
        // The restore calls this step just before it places the saved copy, so the write falls
        // between its look at the target and the exchange on each run, with no need for a second
        // thread or for luck in timing.
        steps.aboutToPlace = [&](std::string_view at) {
            EXPECT_EQ(at, "D:\\DOCS\\a.txt");
            c.write(target);
            // What the target holds right after the write is what it must still hold once the
            // restore has been refused.
            written = kelvanor::test::ReadHostFile(target);
        };

        const RestoreResult result = RestoreFromSafeArea(root.host(), saved, steps);

        EXPECT_EQ(result.restored, Restored::No);
        // Shows that the step was called. Without it, a restore refused for another reason would
        // also return No and prove nothing about the write.
        ASSERT_FALSE(written.empty()) << "the restore never came to its exchange";
        EXPECT_EQ(kelvanor::test::ReadHostFile(target), written);
        EXPECT_EQ(root.Read(SavedCopyPath(saved)), "saved bytes");
        EXPECT_EQ(kelvanor::test::HostEntries(root.HostPath(layout::kSafeArea)),
                  std::vector<std::string>{saved});
        // The folder of the target is checked as well as the Safe Area, since a temporary file
        // could have been left in either.
        EXPECT_EQ(kelvanor::test::HostEntries(docs.HostPath()), std::vector<std::string>{"a.txt"});
    }
}

// A home whose trash holds `entries` (a trashed file or folder each, with
// its .trashinfo): the drive paths of the trash.
struct TrashHome {
    // The trash lies on drive D of this root. Its place comes from dataHome, so the user places
    // must be set before a save or restore can recognise these paths as trash.
    TempRoot root;
    std::string trash = "D:\\.local\\share\\Trash\\";
    TrashHome() {
        platform::UserPlaces places;
        places.dataHome = root.Drive('D').HostPath() + "/.local/share";
        root.SetUserPlaces(places);
        root.Drive('D').Dir(".local/share/Trash/files");
        root.Drive('D').Dir(".local/share/Trash/info");
    }
    std::string File(const std::string& relative) const { return trash + "files\\" + relative; }
    // The .trashinfo is named after the entry at the top of the trash. For "old project\sub\b.txt"
    // that is "old project.trashinfo", one for the whole folder.
    std::string Info(const std::string& entry) const {
        return trash + "info\\" + entry + ".trashinfo";
    }
    // The files are given relative to the trash's "files" folder: the entry's own name for a
    // single file, or paths that begin with the entry's name for a folder.
    void Trash(const std::string& entry, const std::vector<std::string>& files) const {
        for (const std::string& file : files) {
            const std::string host = root.HostPath(File(file));
            // A file inside a trashed folder needs its folders made first; for a single file this
            // is the "files" folder, which is there already.
            fs::create_directories(fs::path(host).parent_path());
            root.Write(File(file), "bytes of " + file);
        }
        root.Write(Info(entry), "[Trash Info]\nPath=/home/ann/" + entry + "\n");
    }
    std::vector<std::string> Saved() const {
        std::vector<std::string> names = ListSafeArea(root.host());
        // Sorted, so that comparisons do not depend on the order in which the folder is read.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST(RestoreFromSafeArea, EitherHalfOfATrashEntryBringsTheWholeEntryBack) {
    TrashHome home;
    home.Trash("notes.tmp", {"notes.tmp"});
    home.Trash("old project", {"old project\\a.txt", "old project\\sub\\b.txt"});
    EnsureSafeArea(home.root.host());
    // Saving a file of an entry saves its .trashinfo with it.
    ASSERT_TRUE(SaveToSafeArea(home.root.host(), home.File("notes.tmp")));
    EXPECT_EQ(home.root.Read(SavedCopyPath(EncodeSavedName(home.Info("notes.tmp")))),
              "[Trash Info]\nPath=/home/ann/notes.tmp\n");
    for (const std::string& file :
         {home.File("old project\\a.txt"), home.File("old project\\sub\\b.txt")}) {
        // Both files belong to one entry, so they share one .trashinfo. The Safe Area now holds
        // five copies: two for notes.tmp and three for the folder.
        ASSERT_TRUE(SaveToSafeArea(home.root.host(), file));
    }
    // The trash emptied since, folders and all.
    const std::string trash = home.root.HostPath(home.trash);
    fs::remove_all(trash + "/files");
    fs::remove_all(trash + "/info");
    // The two folders of the trash come back empty, but "old project" does not. The restore
    // further down has to make it and its "sub" itself.
    fs::create_directories(trash + "/files");
    fs::create_directories(trash + "/info");

    // The file alone: its .trashinfo comes back with it.
    const RestoreResult file =
        RestoreFromSafeArea(home.root.host(), EncodeSavedName(home.File("notes.tmp")));
    // The field restored tells about the name that was asked for; with lists the other copies
    // brought back, each with its own outcome.
    EXPECT_EQ(file.restored, Restored::Yes);
    EXPECT_EQ(file.with, (std::vector<std::pair<std::string, Restored>>{
                             {EncodeSavedName(home.Info("notes.tmp")), Restored::Yes}}));
    EXPECT_EQ(home.root.Read(home.File("notes.tmp")), "bytes of notes.tmp");
    EXPECT_EQ(home.root.Read(home.Info("notes.tmp")), "[Trash Info]\nPath=/home/ann/notes.tmp\n");

    // The .trashinfo alone: the files of its folder come back first, in the
    // folders cleaning removed, then the .trashinfo beside them.
    const std::string info = EncodeSavedName(home.Info("old project"));
    const RestoreResult folder = RestoreFromSafeArea(home.root.host(), info);
    EXPECT_EQ(folder.restored, Restored::Yes);
    std::vector<std::string> with;
    for (const auto& [name, restored] : folder.with) {
        EXPECT_EQ(restored, Restored::Yes) << name;
        with.push_back(name);
    }
    // The order in which the folder's files come back is left open, so the names are sorted before
    // the comparison.
    std::sort(with.begin(), with.end());
    EXPECT_EQ(with,
              (std::vector<std::string>{EncodeSavedName(home.File("old project\\a.txt")),
                                        EncodeSavedName(home.File("old project\\sub\\b.txt"))}));
    EXPECT_EQ(home.root.Read(home.File("old project\\sub\\b.txt")),
              "bytes of old project\\sub\\b.txt");
    EXPECT_EQ(home.root.Read(home.File("old project\\a.txt")), "bytes of old project\\a.txt");
    EXPECT_TRUE(home.root.Exists(home.Info("old project")));
    // Each copy is removed once it is back, including the .trashinfo files, so nothing is left to
    // restore a second time.
    EXPECT_TRUE(home.Saved().empty());
    EXPECT_EQ(kelvanor::test::HostEntries(trash + "/files"),
              (std::vector<std::string>{"notes.tmp", "old project"}));
    EXPECT_EQ(kelvanor::test::HostEntries(trash + "/info"),
              (std::vector<std::string>{"notes.tmp.trashinfo", "old project.trashinfo"}));
}

TEST(RestoreFromSafeArea, ATrashInfoGoesBackOnlyBesideItsEntry) {
    TrashHome home;
    home.Trash("gone.txt", {"gone.txt"});
    home.Trash("kept.txt", {"kept.txt"});
    EnsureSafeArea(home.root.host());
    // Saved alone: one .trashinfo whose entry is gone for good, one whose
    // entry is still in the trash.
    for (const char* entry : {"gone.txt", "kept.txt"}) {
        // Saving a .trashinfo by its own path does not take the trashed file along, unlike the
        // other way round. The Safe Area then holds a .trashinfo without its entry.
        ASSERT_TRUE(SaveToSafeArea(home.root.host(), home.Info(entry)));
        fs::remove(home.root.HostPath(home.Info(entry)));
    }
    fs::remove(home.root.HostPath(home.File("gone.txt")));

    // The entry is neither in the trash nor in the Safe Area. Putting the .trashinfo back would
    // describe a file that does not exist, so it stays saved; with is empty because there was
    // nothing to bring along.
    const RestoreResult gone =
        RestoreFromSafeArea(home.root.host(), EncodeSavedName(home.Info("gone.txt")));
    EXPECT_EQ(gone.restored, Restored::No);
    EXPECT_TRUE(gone.with.empty());
    EXPECT_FALSE(home.root.Exists(home.Info("gone.txt")));
    // Here the entry still lies in the trash, so its .trashinfo can go back beside it although no
    // file comes with it.
    const RestoreResult kept =
        RestoreFromSafeArea(home.root.host(), EncodeSavedName(home.Info("kept.txt")));
    EXPECT_EQ(kept.restored, Restored::Yes);
    EXPECT_TRUE(home.root.Exists(home.Info("kept.txt")));
    EXPECT_EQ(home.Saved(), std::vector<std::string>{EncodeSavedName(home.Info("gone.txt"))});

    // A file of a trashed folder that cannot come back leaves no folder made
    // for it, and its .trashinfo stays saved.
    home.Trash("album", {"album\\2001\\a.jpg"});
    // This save also saves album.trashinfo, which the last check of this test relies on.
    ASSERT_TRUE(SaveToSafeArea(home.root.host(), home.File("album\\2001\\a.jpg")));
    fs::remove_all(home.root.HostPath(home.File("album")));
    fs::remove(home.root.HostPath(home.Info("album")));
    const std::string jpg = EncodeSavedName(home.File("album\\2001\\a.jpg"));
    const std::string copy = home.root.HostPath(SavedCopyPath(jpg));
    fs::remove(copy);
    ASSERT_EQ(::mkfifo(copy.c_str(), 0600), 0); // no file that could be put back
    // Putting the file back would need the folders album and 2001, both gone. The copy is now a
    // FIFO and cannot be restored, so neither folder may remain, as the check on album shows.
    const RestoreResult album = RestoreFromSafeArea(home.root.host(), jpg);
    EXPECT_EQ(album.restored, Restored::No);
    EXPECT_FALSE(home.root.Exists(home.File("album")));
    // The .trashinfo waits in the Safe Area, since its entry did not come back. The first part of
    // this test has the same rule.
    EXPECT_TRUE(home.root.Exists(SavedCopyPath(EncodeSavedName(home.Info("album")))));
}

TEST(RestoreFromSafeArea, RestoresAFileWhoseTargetIsGone) {
    TempRoot root;
    root.Drive('D').Dir("DOCS").File("a.txt", "bytes");
    EnsureSafeArea(root.host());
    ASSERT_TRUE(SaveToSafeArea(root.host(), "D:\\DOCS\\a.txt"));
    fs::remove(root.HostPath("D:\\DOCS\\a.txt"));

    // With nothing at the target there is nothing to swap, so the saved copy moves out and the
    // Safe Area is empty afterwards.
    EXPECT_TRUE(RestoreFromSafeArea(root.host(), "E;" + kG + "DOCS" + kG + "a.txt"));
    EXPECT_EQ(root.Read("D:\\DOCS\\a.txt"), "bytes");
    EXPECT_TRUE(kelvanor::test::HostEntries(root.HostPath(layout::kSafeArea)).empty());
}

TEST(RestoreFromSafeArea, AReadOnlySavedCopyStaysInTheSafeArea) {
    TempRoot root;
    root.Drive('D').Dir("DOCS").File("r.txt", "kept").Chmod("r.txt", 0444);
    EnsureSafeArea(root.host());
    ASSERT_TRUE(SaveToSafeArea(root.host(), "D:\\DOCS\\r.txt"));
    fs::remove(root.HostPath("D:\\DOCS\\r.txt"));
    const std::string saved = "E;" + kG + "DOCS" + kG + "r.txt";

    // The restore counts as done although the copy stays. That is a rule of restoring, not a limit
    // of the drive: DeleteSavedCopy does remove read-only copies, as its test below shows.
    EXPECT_TRUE(RestoreFromSafeArea(root.host(), saved));
    EXPECT_EQ(root.Read("D:\\DOCS\\r.txt"), "kept");
    EXPECT_EQ(root.Read(SavedCopyPath(saved)), "kept");
}

TEST(RestoreFromSafeArea, IntoARemovedFolderKeepsTheSavedCopyAndCreatesNothing) {
    TempRoot root;
    root.Drive('D').Dir("DOCS/OLD").File("a.txt", "bytes");
    EnsureSafeArea(root.host());
    ASSERT_TRUE(SaveToSafeArea(root.host(), "D:\\DOCS\\OLD\\a.txt"));
    fs::remove_all(root.HostPath("D:\\DOCS\\OLD"));
    const std::string saved = "E;" + kG + "DOCS" + kG + "OLD" + kG + "a.txt";

    // Outside the trash a removed folder is not made again, unlike the folders of a trashed entry.
    // The restore fails and the copy is kept for when the folder is back.
    EXPECT_FALSE(RestoreFromSafeArea(root.host(), saved));
    EXPECT_FALSE(root.Exists("D:\\DOCS\\OLD"));
    EXPECT_EQ(root.Read(SavedCopyPath(saved)), "bytes");
}

TEST(RestoreFromSafeArea, OverAReadOnlyFileFailsAndKeepsBoth) {
    TempRoot root;
    auto docs = root.Drive('D').Dir("DOCS");
    docs.File("a.txt", "saved");
    EnsureSafeArea(root.host());
    ASSERT_TRUE(SaveToSafeArea(root.host(), "D:\\DOCS\\a.txt"));
    // The file is written first and made read-only after, as the mode would stop an ordinary user
    // from writing it.
    docs.File("a.txt", "read-only one").Chmod("a.txt", 0444);
    const std::string saved = "E;" + kG + "DOCS" + kG + "a.txt";

    // A writable file in this place would have been swapped. A read-only one is left alone with
    // its mode, and the saved copy stays, so the user can decide what to do with the two.
    EXPECT_FALSE(RestoreFromSafeArea(root.host(), saved));
    EXPECT_EQ(root.Read("D:\\DOCS\\a.txt"), "read-only one");
    EXPECT_EQ(StatOf(docs.HostPath() + "/a.txt").st_mode & 07777, 0444u);
    EXPECT_EQ(root.Read(SavedCopyPath(saved)), "saved");
}

TEST(RestoreFromSafeArea, NeverFollowsALinkOnTheWayOrAtTheTarget) {
    TempRoot root;
    auto drive = root.Drive('D');
    drive.Dir("DOCS").File("a.txt", "saved a");
    drive.Dir("DOCS").File("b.txt", "saved b");
    // The two files have the same names as those in DOCS but other bytes, so a restore that went
    // through a link would show up in them.
    drive.Dir("CANARY").File("a.txt", "canary a").File("b.txt", "canary b");
    EnsureSafeArea(root.host());
    ASSERT_TRUE(SaveToSafeArea(root.host(), "D:\\DOCS\\a.txt"));
    ASSERT_TRUE(SaveToSafeArea(root.host(), "D:\\DOCS\\b.txt"));
    const std::string canary = drive.HostPath() + "/CANARY";

    // The target itself a link: the link is replaced, its target untouched.
    fs::remove(root.HostPath("D:\\DOCS\\b.txt"));
    fs::create_symlink(canary + "/b.txt", root.HostPath("D:\\DOCS\\b.txt"));
    EXPECT_TRUE(RestoreFromSafeArea(root.host(), "E;" + kG + "DOCS" + kG + "b.txt"));
    // The target is now an ordinary file: the restore replaced the name in the folder and did not
    // open the link to write to what it points at.
    EXPECT_FALSE(fs::is_symlink(root.HostPath("D:\\DOCS\\b.txt")));
    EXPECT_EQ(root.Read("D:\\DOCS\\b.txt"), "saved b");
    EXPECT_EQ(root.Read("D:\\CANARY\\b.txt"), "canary b");

    // The folder on the way replaced by a link: nothing is written through it.
    fs::rename(root.HostPath("D:\\DOCS"), root.HostPath("D:\\DOCS.moved"));
    // The path D:\DOCS\a.txt now leads to CANARY\a.txt for a program that follows links. The
    // restore must refuse a link among the folders, whereas a link at the target itself was simply
    // replaced.
    fs::create_directory_symlink(canary, root.HostPath("D:\\DOCS"));
    const std::string savedA = "E;" + kG + "DOCS" + kG + "a.txt";
    EXPECT_FALSE(RestoreFromSafeArea(root.host(), savedA));
    EXPECT_EQ(root.Read("D:\\CANARY\\a.txt"), "canary a");
    EXPECT_EQ(root.Read(SavedCopyPath(savedA)), "saved a");
}

TEST(RestoreFromSafeArea, RefusesNamesOutsideTheSafeArea) {
    TempRoot root;
    root.Drive('D').Dir("DOCS").File("a.txt", "x");
    // The nested file is really there and its last part is a valid saved name, so the refusals
    // below come from the name that was passed, not from a file that could not be found.
    root.Drive('C').Dir("KELVANOR/SaveArea/SUB").File("E;" + kG + "DOCS" + kG + "a.txt", "sub");
    EXPECT_FALSE(RestoreFromSafeArea(root.host(), "SUB\\E;" + kG + "DOCS" + kG + "a.txt"));
    // An empty name would lead to the Safe Area's own folder, so it is refused as well.
    EXPECT_FALSE(RestoreFromSafeArea(root.host(), ""));
    EXPECT_FALSE(DeleteSavedCopy(root.host(), "SUB\\E;" + kG + "DOCS" + kG + "a.txt"));
    EXPECT_EQ(root.Read("D:\\DOCS\\a.txt"), "x");
    EXPECT_TRUE(root.Exists("C:\\KELVANOR\\SaveArea\\SUB\\E;" + kG + "DOCS" + kG + "a.txt"));
}

// --- Listing and deleting saved copies -------------------------------------

TEST(ListSafeArea, ListsOrdinaryFilesAsStored) {
    TempRoot root;
    EXPECT_TRUE(ListSafeArea(root.host()).empty()); // no Safe Area at all
    EXPECT_FALSE(SafeAreaHasFiles(root.host()));

    auto area = root.Drive('C').Dir("KELVANOR/SaveArea");
    area.Dir("SUBDIR");
    // A hidden name, as a temporary file has. Such files and subfolders do not count as saved
    // copies, so the Safe Area is still reported as having none.
    area.File(".D;" + kG + "A.kvtmp-abc123", "temporary");
    EXPECT_TRUE(ListSafeArea(root.host()).empty()); // hidden files and directories only
    EXPECT_FALSE(SafeAreaHasFiles(root.host()));

    const std::vector<std::string> stored = {"D;" + kG + "WINDOWS" + kG + "A.TMP",
                                             "E;" + kG + "r\xC3\xA9sum\xC3\xA9.doc",
                                             "D;" + kG + "B.TMP"};
    for (const std::string& name : stored) {
        area.File(name, name);
    }
    // A read-only copy must be listed like the others, as restoring leaves such copies in place.
    area.Chmod(stored[2], 0444);
    std::vector<std::string> listed = ListSafeArea(root.host());
    std::vector<std::string> expected = stored;
    // Both lists are sorted, so the test does not require an order from ListSafeArea.
    std::sort(listed.begin(), listed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
    EXPECT_TRUE(SafeAreaHasFiles(root.host()));
}

TEST(DeleteSavedCopy, DeletesReadOnlyCopiesAndTellsWhatHappened) {
    TempRoot root;
    auto area = root.Drive('C').Dir("KELVANOR/SaveArea");
    const std::string name = "D;" + kG + "A.TMP";
    area.File(name, "x").Chmod(name, 0444);
    area.File("D;" + kG + "B.TMP", "y");

    EXPECT_TRUE(DeleteSavedCopy(root.host(), name));
    // The second call finds no copy under that name and returns false, so true means that a copy
    // was really deleted by this call.
    EXPECT_FALSE(DeleteSavedCopy(root.host(), name));
    EXPECT_EQ(ListSafeArea(root.host()), std::vector<std::string>{"D;" + kG + "B.TMP"});
}

} // namespace
