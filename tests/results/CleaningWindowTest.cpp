// SPDX-License-Identifier: GPL-3.0-or-later
// Cleaning and saving from the results window, on real files: the commands,
// their questions and summaries, the counters and the list.
#include "HeldFile.h"
#include "InUseTree.h"
#include "core/InstallLayout.h"
#include "core/Text.h"
#include "platform/FileSystem.h"
#include "platform/ScratchMount.h"
#include "results/ResultsWindow.h"
#include "safearea/SafeArea.h"
#include "services/Controls.h"
#include "services/PathListBox.h"
#include "services/PictureButton.h"
#include "support/ControlOf.h"
#include "support/PathLists.h"
#include "support/RecordingPrograms.h"
#include "support/ResultsWindowTests.h"
#include "support/TempRoot.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <linux/fs.h>
#include <memory>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using kelvanor::test::ControlOf;
using kelvanor::test::FoundOf;
using kelvanor::test::PathsOf;

using namespace kelvanor;
using kelvanor::test::TempRoot;

namespace {

// The Safe Area path of a saved file.
std::string Saved(const std::string& path) {
    // EncodeSavedName turns the whole listed path into one file name, so the copy lies directly
    // below the Safe Area folder. Building the expected path with the same function keeps the
    // tests independent of how that name is spelt.
    return std::string(layout::kSafeArea) + "\\" + EncodeSavedName(path);
}

// One call of a dialog callback. The text is kept as passed, with its "\r\n" line breaks, so the
// comparisons below cover the line layout as well as the words.
struct Message {
    QString title;
    QString text;
};

// A results window over files of drive D, with the questions answered by
// `answer` and the summaries recorded.
struct Cleaning {
    // Declared before the window on purpose: the window works on root's host and points to
    // dialogs, and the destructor body deletes it before these members go.
    TempRoot root;
    test::AnsweredDialogs dialogs;
    // Turns null when the window is deleted by something else, so a test or the destructor does
    // not act on a dangling pointer.
    QPointer<ResultsWindow> window;
    // Grows with each List call. The window is always handed the whole of it, so rows keep the
    // order in which the paths were added.
    ListedFiles listed{'D'};
    // Read when the question comes up, not when the fixture is built, so a test can set it to
    // false after construction.
    bool answer = true;
    // Calls in order. An empty vector proves that the window asked nothing, which is how the
    // refusal tests tell a refusal from a question answered with No.
    std::vector<Message> asked;
    std::vector<Message> told;

    // Files D:\F1.TMP ... of 1, 2, 3 ... bytes, listed as a scan lists
    // them; `missing` of them (from the end) vanish after they were listed.
    explicit Cleaning(int files, int missing = 0,
                      platform::DriveKind driveKind = platform::DriveKind::Fixed) {
        auto d = root.Drive('D');
        // The null argument is the DriveChoice; without one, the drive kind the tests vary is the
        // one given to ShowScanCounts below.
        window = new ResultsWindow(root.host(), nullptr, &dialogs);
        // Kept after a batch closed it, for the test to look at.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        // Total of the files that will still exist. With 12 files and 2 missing it is 1 + 2 + ...
        // + 10 = 55.
        long long size = 0;
        std::vector<std::string> paths;
        for (int i = 1; i <= files; ++i) {
            const std::string name = "F" + std::to_string(i) + ".TMP";
            // File i holds i bytes, so a size counter shows which files were counted out and not
            // only how many.
            d.File(name, std::string(static_cast<std::size_t>(i), 'x'));
            paths.push_back("D:\\" + name);
            size += i <= files - missing ? i : 0;
        }
        // A drive of 100 files, `files` of them found, `size` bytes listed.
        window->ShowScanCounts('D', driveKind, 0, 100, files);
        // Must come before the removal below: List looks up the identity of each file on disk, and
        // a file that is already gone would be listed without one.
        List(paths, static_cast<double>(size));
        for (int i = files - missing + 1; i <= files; ++i) {
            std::filesystem::remove(root.HostPath("D:\\F" + std::to_string(i) + ".TMP"));
        }
        // The window holds a pointer to dialogs, so callbacks set after its construction still
        // reach it. They capture this, so a Cleaning must stay where it was built.
        dialogs.askYesNo = [this](const QString& title, const QString& text) {
            asked.push_back({title, text});
            return answer;
        };
        dialogs.tell = [this](const QString& title, const QString& text) {
            told.push_back({title, text});
        };
    }
    // Deletes the window explicitly because delete-on-close is switched off and it has no parent.
    // Deleting a null QPointer does nothing.
    ~Cleaning() { delete window; }

    // Lists these paths after those listed before, as a scan's load does:
    // each with the file its path names now.
    void List(const std::vector<std::string>& paths, double bytes = 0) {
        // The identity recorded is that of this moment. What a test does to a file before List is
        // part of the listed state; what it does afterwards is a change since the scan. A path
        // with no entry gets no identity.
        for (const std::string& path : paths) {
            const auto entry = platform::QueryEntry(root.host(), path);
            listed.Add(path, entry ? std::optional(entry->identity) : std::nullopt);
        }
        // Replaces the rows of the window with the full list, old entries included. `bytes` is
        // therefore the total for the whole list, not for the paths just added; it stays 0 where a
        // test does not look at the size counter.
        window->ShowFoundFiles(FoundFiles{listed, bytes, {}});
    }

    // Takes the number in the file name, which starts at 1, whereas Select takes a row, which
    // starts at 0. Row 0 shows F1.TMP until an entry above it or that one leaves the list.
    bool Exists(int i) const { return root.Exists("D:\\F" + std::to_string(i) + ".TMP"); }
    void Select(int row) const { ControlOf<PathListBox>(window, "List1")->setCurrentRow(row); }
};

// A listed file that a command keeps, one way for each reason it may have.
struct KeptCase {
    // Label of the test row, and also compared as text in eachKeptFileIsToldAndStaysListed to pick
    // out two cases. Changing "in use" or "a delete that fails" means changing it there too.
    const char* name;
    // Written in the drive-letter form with backslashes, since it is also expected word for word
    // in the closing message.
    const char* path; // the listed path
    // Made before the list is loaded, and after; may hold what keeps it.
    std::function<void(Cleaning&)> before;
    // Runs after the identity was recorded. The returned pointer must be kept alive while the
    // command runs, because releasing it ends the hold. Null means there is nothing to hold,
    // except from RefuseDelete, where it means failure.
    std::function<std::shared_ptr<void>(Cleaning&)> after;
    // Raises the expected "Saved" figure from 3 to 4 and leaves a copy in the Safe Area, although
    // the original stays.
    bool savedFirst; // a save command copies it before it is kept
    bool onlySaves;  // the delete commands delete it
    // Expected in Label10 after a command on the selected entry alone.
    const char* hint;
    // Expected in the closing message of the two commands that act on the whole list. It is less
    // specific than the hint: several reasons share one line.
    const char* line;
};

// Makes the file's folder immutable (root) or unwritable (anyone else): its
// delete fails either way, and the file itself is neither changed nor held.
// Undone when the result is released.
std::shared_ptr<void> RefuseDelete(const std::string& file) {
    // Unlinking a file needs write access to its folder, not to the file. Acting on the folder
    // therefore blocks the delete while the file stays readable and can still be copied.
    const std::string folder = std::filesystem::path(file).parent_path();
    // Root is not stopped by permission bits, so a mode of 0555 would not make the delete fail;
    // the immutable flag does.
    if (test::RunningAsRoot()) {
        // The descriptor stays open for as long as the result lives, because the flags are put
        // back through it.
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int flags = 0;
        if (fd < 0 || ::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
            // Null tells the caller that the delete could not be blocked, for instance on a file
            // system without these flags; the test then skips.
            return nullptr;
        }
        // Adds the one flag to those already set, so that the others survive and the old value can
        // be restored exactly.
        const int immutable = flags | FS_IMMUTABLE_FL;
        if (::ioctl(fd, FS_IOC_SETFLAGS, &immutable) != 0) {
            ::close(fd);
            return nullptr;
        }
        // A shared_ptr<void> hides whether a descriptor or a folder name is held, so both branches
        // return the same type. The deleter receives the raw pointer, restores the saved flags,
        // closes the descriptor and frees the number.
        return std::shared_ptr<void>(new int(fd), [flags](void* held) {
            const int opened = *static_cast<int*>(held);
            ::ioctl(opened, FS_IOC_SETFLAGS, &flags);
            ::close(opened);
            delete static_cast<int*>(held);
        });
    }
    ::chmod(folder.c_str(), 0555);
    // Here the folder name is what must outlive the call, since the deleter needs it to give the
    // owner write access again.
    return std::shared_ptr<void>(new std::string(folder), [](void* held) {
        ::chmod(static_cast<std::string*>(held)->c_str(), 0755);
        delete static_cast<std::string*>(held);
    });
}

// Built anew on each call. The data function and the test both call it and share only an index, so
// the order of the cases must not depend on anything that differs between calls.
std::vector<KeptCase> KeptCases() {
    const auto nothing = [](Cleaning&) -> std::shared_ptr<void> { return nullptr; };
    // Captures the bare pointer, which is fine for the string literals passed below because they
    // live as long as the program. The file holds "kept", four bytes.
    const auto plain = [](const char* relative) {
        return [relative](Cleaning& c) { c.root.Write(std::string("D:\\") + relative, "kept"); };
    };
    // Each case fails at a different point. With the locked folder the copy succeeds and only the
    // delete fails, hence savedFirst. With the « in the name saving itself fails, so a plain
    // delete would remove the file, hence onlySaves. That name is split into two literals because
    // a B right after \xAB would be read as another hex digit.
    return {
        {"in use", "D:\\HELD.TMP", plain("HELD.TMP"),
         [](Cleaning& c) -> std::shared_ptr<void> {
             // Held only after listing, so that the hold and not a different identity is the
             // reason given. The shared pointer keeps the holder going until the test ends.
             return std::make_shared<test::HeldFile>(c.root.HostPath("D:\\HELD.TMP"),
                                                     test::Hold::Open);
         },
         false, false, "Kept: a running program has it open",
         "1 file was kept: in use or changed since the scan"},
        {"changed since the scan", "D:\\CHANGED.TMP", plain("CHANGED.TMP"),
         [](Cleaning& c) -> std::shared_ptr<void> {
             // Thirteen bytes in place of four, written to the same path after its identity was
             // taken.
             c.root.Write("D:\\CHANGED.TMP", "written since");
             return nullptr;
         },
         false, false, "Kept: it changed since the scan",
         "1 file was kept: in use or changed since the scan"},
        {"on another drive", "E:\\OTHER.TMP",
         [](Cleaning& c) { c.root.Drive('E').File("OTHER.TMP", "kept"); }, nothing, false, false,
         "Kept: it is on another drive or disk", "1 file was kept: could not be deleted"},
        {"a folder in its place", "D:\\NOW A FOLDER", plain("NOW A FOLDER"),
         [](Cleaning& c) -> std::shared_ptr<void> {
             // The path still names something, but no longer a file. The entry inside makes the
             // folder non-empty, so a plain directory removal would fail as well.
             const std::string host = c.root.HostPath("D:\\NOW A FOLDER");
             std::filesystem::remove(host);
             std::filesystem::create_directory(host);
             std::ofstream(host + "/inside") << "kept";
             return nullptr;
         },
         false, false, "Kept: it is a folder or a special file",
         "1 file was kept: could not be deleted"},
        {"the .trashinfo of an entry that stays", "D:\\.local\\share\\Trash\\info\\album.trashinfo",
         [](Cleaning& c) {
             auto trash = c.root.Drive('D').Dir(".local/share/Trash");
             // This file is not on the list, so no command removes it and the album entry stays in
             // the trash. That is what makes its .trashinfo a file to keep.
             trash.Dir("files/album").File("not listed.jpg", "photo");
             // Shares the base name "album" with the folder under files, which is how a .trashinfo
             // is tied to its entry.
             trash.Dir("info").File("album.trashinfo", "[Trash Info]\nPath=/home/ann/album\n");
         },
         nothing, false, false, "Kept: the trash entry it describes is still there",
         "1 file was kept: part of a trash entry that stays"},
        {"a delete that fails", "D:\\LOCKED\\FAST.TMP",
         [](Cleaning& c) { c.root.Drive('D').Dir("LOCKED").File("FAST.TMP", "kept"); },
         [](Cleaning& c) { return RefuseDelete(c.root.HostPath("D:\\LOCKED\\FAST.TMP")); }, true,
         false, "Kept: it could not be deleted", "1 file was kept: could not be deleted"},
        {"a name that cannot be saved",
         "D:\\A\xC2\xAB"
         "B.TMP",
         plain("A\xC2\xAB"
               "B.TMP"),
         nothing, false, true, "Kept: it could not be saved into the Safe Area",
         "1 file was kept: not saved into the Safe Area"},
    };
}

} // namespace

// The controls, by their effect here: Image2 cleans all and Image1 saves first; Image4 deletes the
// selected entry and Command4 saves it first; Image3 only takes it off the list. Label5 counts the
// drive's files, Label6 those found, Label9 the listed bytes, Label10 shows hints. Commands on the
// whole list run as a batch that must be awaited; the single ones are checked straight after the
// click.
class CleaningWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanAllAnsweredNoChangesNothing();
    void cleanAllDeletesEveryFileAndTellsHowMany();
    void cleanAllCountsOnlyFilesReallyDeleted();
    void readOnlyAndHiddenFilesAreDeleted();
    void removeAndDeleteSelected();
    void unknownAndCdRomDrivesAreRefused();
    void aStickUnpluggedAfterTheListLoadedIsRefused();
    void saveThenCleanAllKeepsFilesWhoseCopyFailed();
    void saveThenCleanSelected();
    void aFullSafeAreaShowsTheDiskFullNotice();
    void plusKeySavesAndLeavesTheFile();
    void aNameThatIsNotUtf8IsTheFileActedOn();
    void filesInUseAndChangedFilesAreKept_data();
    void filesInUseAndChangedFilesAreKept();
    void eachKeptFileIsToldAndStaysListed_data();
    void eachKeptFileIsToldAndStaysListed();
    void theClosingMessageNamesTheKeptFiles_data();
    void theClosingMessageNamesTheKeptFiles();
    void theKeptReasonStaysUntilTheNextCommandOrSelection();
    void theWindowOpensOnTheListAndEnterDeletesNothing();
    void theTrashInfoLeavesTheListWithTheLastFileOfItsEntry();
};

// Checks that the question comes before anything is touched: with No as the answer there is no
// summary, the list is intact and the window stays open.
void CleaningWindowTest::cleanAllAnsweredNoChangesNothing() {
    Cleaning c(3);
    c.answer = false;
    Q_EMIT ControlOf<kelvanor::PictureButton>(c.window, "Image2")->clicked();
    // Also returns true when the answer ended the command before any file was handled.
    QVERIFY(test::AwaitBatch(c.window));
    QCOMPARE(c.asked.size(), std::size_t(1));
    QCOMPARE(c.asked[0].title, QString("Clean ..."));
    QCOMPARE(c.asked[0].text, QString("You are about to CLEAN ALL ..."));
    QVERIFY(c.told.empty());
    QCOMPARE(ControlOf<PathListBox>(c.window, "List1")->count(), 3);
    QVERIFY(c.Exists(1) && c.Exists(2) && c.Exists(3));
    QVERIFY(!c.window->unloaded());
}

// The whole batch with nothing in its way. All 12 files go, so Found falls from 12 to 0, the
// drive's files from 100 to 88 and the listed bytes from 78 to 0.
void CleaningWindowTest::cleanAllDeletesEveryFileAndTellsHowMany() {
    Cleaning c(12);
    c.window->show();
    Q_EMIT ControlOf<kelvanor::PictureButton>(c.window, "Image2")->clicked();
    QVERIFY(test::AwaitBatch(c.window));
    QCOMPARE(c.told.size(), std::size_t(1));
    QCOMPARE(c.told[0].title, QString("Clean ..."));
    QCOMPARE(c.told[0].text, QString("Deleted :  12 files"));
    for (int i = 1; i <= 12; ++i) {
        QVERIFY(!c.Exists(i));
    }
    QCOMPARE(ControlOf<PathListBox>(c.window, "List1")->count(), 0);
    QCOMPARE(ControlOf<QLabel>(c.window, "Label6")->text(), QString(" 0"));
    QCOMPARE(ControlOf<QLabel>(c.window, "Label5")->text(), QString(" 88"));
    QCOMPARE(ControlOf<QLabel>(c.window, "Label9")->text(), QString(" 0"));
    // A batch that was carried out closes the window. The object is still there to be asked only
    // because the fixture turned delete-on-close off.
    QVERIFY(c.window->unloaded());
}

// Two of the 12 files vanished after listing. They leave the Found counter like the others, down
// to 0, but are not in the 10 reported as deleted, and the exact text also shows that they are not
// reported as kept.
void CleaningWindowTest::cleanAllCountsOnlyFilesReallyDeleted() {
    Cleaning c(12, 2);
    Q_EMIT ControlOf<kelvanor::PictureButton>(c.window, "Image2")->clicked();
    QVERIFY(test::AwaitBatch(c.window));
    QCOMPARE(c.told.at(0).text, QString("Deleted :  10 files"));
    QCOMPARE(ControlOf<QLabel>(c.window, "Label6")->text(), QString(" 0"));
}

void CleaningWindowTest::readOnlyAndHiddenFilesAreDeleted() {
    // Made read-only before the list is read: a file whose permissions
    // change after it was listed is no longer the file listed.
    Cleaning c(0);
    // Mode 0444 protects the content, not the directory entry, so the delete can succeed without
    // changing the mode first. The dot makes the second file a hidden one.
    c.root.Drive('D').File("F1.TMP", "x").Chmod("F1.TMP", 0444).File(".HIDDEN", "h");
    c.List({"D:\\F1.TMP", "D:\\.HIDDEN"});
    Q_EMIT ControlOf<kelvanor::PictureButton>(c.window, "Image2")->clicked();
    QVERIFY(test::AwaitBatch(c.window));
    QCOMPARE(c.told.at(0).text, QString("Deleted :  2 files"));
    QVERIFY(!c.Exists(1));
    QVERIFY(!c.root.Exists("D:\\.HIDDEN"));
}

// Follows one list of 1 + 2 + 3 = 6 bytes through three commands. Removing F1 leaves 2 entries and
// 5 bytes with 100 files on the drive; deleting F3 leaves 1 entry, 2 bytes and 99 files.
void CleaningWindowTest::removeAndDeleteSelected() {
    Cleaning c(3);
    ResultsWindow& w = *c.window;
    // Remove: Found and List size go down, Total files stays, the file stays.
    c.Select(0);
    Q_EMIT ControlOf<kelvanor::PictureButton>(&w, "Image3")->clicked();
    QCOMPARE(ControlOf<PathListBox>(&w, "List1")->count(), 2);
    QVERIFY(c.Exists(1));
    QCOMPARE(ControlOf<QLabel>(&w, "Label6")->text(), QString(" 2"));
    QCOMPARE(ControlOf<QLabel>(&w, "Label9")->text(), QString(" 5"));
    QCOMPARE(ControlOf<QLabel>(&w, "Label5")->text(), QString(" 100"));
    // A second click does nothing until another entry is selected.
    Q_EMIT ControlOf<kelvanor::PictureButton>(&w, "Image3")->clicked();
    // The delete button is pressed with nothing selected as well: had the next entry been selected
    // silently, a second click would delete a file nobody chose.
    Q_EMIT ControlOf<kelvanor::PictureButton>(&w, "Image4")->clicked();
    QCOMPARE(ControlOf<PathListBox>(&w, "List1")->count(), 2);

    // Delete: all three counters go down and the file goes, without a question.
    c.Select(1);
    // F1 has left the list, so row 1 is now F3 and not F2. The check pins this down before the
    // delete.
    QCOMPARE(ControlOf<PathListBox>(&w, "List1")
                 ->Text(ControlOf<PathListBox>(&w, "List1")->currentRow()),
             QString("D:\\F3.TMP"));
    Q_EMIT ControlOf<kelvanor::PictureButton>(&w, "Image4")->clicked();
    QVERIFY(!c.Exists(3));
    QVERIFY(c.Exists(2));
    QCOMPARE(ControlOf<PathListBox>(&w, "List1")->count(), 1);
    QCOMPARE(ControlOf<QLabel>(&w, "Label6")->text(), QString(" 1"));
    QCOMPARE(ControlOf<QLabel>(&w, "Label9")->text(), QString(" 2"));
    QCOMPARE(ControlOf<QLabel>(&w, "Label5")->text(), QString(" 99"));
    QVERIFY(c.asked.empty());
    // Again without a selection, right after a delete this time: F2, the one entry left, must
    // survive.
    Q_EMIT ControlOf<kelvanor::PictureButton>(&w, "Image4")->clicked();
    QVERIFY(c.Exists(2));

    // Clean all acts on the entry left on the list alone: the file taken off
    // the list stays.
    Q_EMIT ControlOf<kelvanor::PictureButton>(&w, "Image2")->clicked();
    QVERIFY(test::AwaitBatch(&w));
    QVERIFY(!c.Exists(2));
    QVERIFY(c.Exists(1));
    QCOMPARE(c.told.size(), std::size_t(1));
    // The "Deleted" line says "files" for a single file too.
    QCOMPARE(c.told[0].text, QString("Deleted :  1 files"));
}

// Runs the four deleting commands in turn on both drive kinds. A refusal comes before the question
// and before any copy, so nothing is asked, the list keeps both rows and the Safe Area holds no
// copy of F1.
void CleaningWindowTest::unknownAndCdRomDrivesAreRefused() {
    for (const platform::DriveKind kind :
         {platform::DriveKind::Unknown, platform::DriveKind::CdRom}) {
        Cleaning c(2, 0, kind);
        ResultsWindow& w = *c.window;
        Q_EMIT ControlOf<kelvanor::PictureButton>(&w, "Image2")->clicked();
        QVERIFY(test::AwaitBatch(&w));
        Q_EMIT ControlOf<kelvanor::PictureButton>(&w, "Image1")->clicked();
        QVERIFY(test::AwaitBatch(&w));
        c.Select(0);
        Q_EMIT ControlOf<kelvanor::PictureButton>(&w, "Image4")->clicked();
        // Selected again so that this command too has an entry to act on; otherwise an unchanged
        // list would prove nothing about the refusal.
        c.Select(0);
        ControlOf<QPushButton>(&w, "Command4")->click();
        QVERIFY(c.asked.empty());
        QVERIFY(c.Exists(1) && c.Exists(2));
        QCOMPARE(ControlOf<PathListBox>(&w, "List1")->count(), 2);
        QVERIFY(!c.root.Exists(Saved("D:\\F1.TMP")));
        // Remove from list and the "+" key still work.
        c.Select(0);
        // Copying does not touch the drive's own files, which is why this key works where the
        // deleting commands are refused.
        QTest::keyClick(ControlOf<PathListBox>(&w, "List1"), '+');
        QVERIFY(c.root.Exists(Saved("D:\\F1.TMP")));
        c.Select(0);
        Q_EMIT ControlOf<kelvanor::PictureButton>(&w, "Image3")->clicked();
        QCOMPARE(ControlOf<PathListBox>(&w, "List1")->count(), 1);
    }
}

void CleaningWindowTest::aStickUnpluggedAfterTheListLoadedIsRefused() {
    // Drive E is a stick, chosen in the main window as a removable drive and
    // scanned; then it is unplugged: its link points nowhere.
    struct Chosen : DriveChoice {
        // Keeps answering Removable after the stick is gone. The kind alone would allow the
        // commands, so the refusal has to come from the drive no longer being reachable.
        platform::DriveKind ChosenDriveKind() const override {
            return platform::DriveKind::Removable;
        }
    } chosen;
    TempRoot root;
    // The stick is an ordinary folder and drive E a link to it, so a rename is enough to unplug it
    // and a second rename plugs it back in with the same files.
    const std::string stick = root.path() + "/media/STICK";
    std::filesystem::create_directories(stick);
    root.LinkDrive('E', stick);
    std::vector<std::string> paths;
    for (const char* name : {"A.TMP", "B.TMP", "C.TMP"}) {
        root.Write(std::string("E:\\") + name, name);
        paths.push_back(std::string("E:\\") + name);
    }
    test::AnsweredDialogs dialogs;
    QPointer<ResultsWindow> window = new ResultsWindow(root.host(), &chosen, &dialogs);
    window->ShowScanCounts('E', platform::DriveKind::Removable, 1, 3, 3);
    ListedFiles listed('E');
    for (const std::string& path : paths) {
        // Dereferenced without a check because the files were written just above; the lookup has
        // to happen while the stick is still there.
        listed.Add(path, platform::QueryEntry(root.host(), path)->identity);
    }
    window->ShowFoundFiles(FoundFiles{listed, 3, {}});
    std::vector<Message> asked;
    std::vector<Message> told;
    dialogs.askYesNo = [&](const QString& title, const QString& text) {
        asked.push_back({title, text});
        return true;
    };
    dialogs.tell = [&](const QString& title, const QString& text) {
        told.push_back({title, text});
    };
    // Done after the list was loaded and before the first command, so each command meets a list
    // whose files cannot be reached.
    std::filesystem::rename(stick, stick + ".away");

    Q_EMIT ControlOf<kelvanor::PictureButton>(window, "Image2")->clicked();
    QVERIFY(test::AwaitBatch(window));
    Q_EMIT ControlOf<kelvanor::PictureButton>(window, "Image1")->clicked();
    QVERIFY(test::AwaitBatch(window));
    ControlOf<PathListBox>(window, "List1")->setCurrentRow(0);
    Q_EMIT ControlOf<kelvanor::PictureButton>(window, "Image4")->clicked();
    // The selection made for the delete is still in place, since a refused command leaves it
    // alone.
    ControlOf<QPushButton>(window, "Command4")->click();

    // No question, no summary, the list and its counters as they were; and
    // with the stick back, every file is on it.
    QVERIFY(asked.empty() && told.empty());
    QVERIFY(!window->unloaded());
    // Comparing the paths, not just their number, shows that files out of reach were not taken for
    // files already gone and dropped from the list.
    QCOMPARE(PathsOf(ControlOf<PathListBox>(window, "List1")), paths);
    QCOMPARE(ControlOf<QLabel>(window, "Label6")->text(), QString(" 3"));
    std::filesystem::rename(stick + ".away", stick);
    for (const std::string& path : paths) {
        QVERIFY(root.Exists(path));
    }
    // The two saving commands were refused before they copied, so the Safe Area is empty too.
    QVERIFY(ListSafeArea(root.host()).empty());
    delete window;
}

// Twelve entries with three fates. Eight of the ten F files and the link are saved and deleted,
// which gives 9 and 9; two had vanished and appear in no line; one cannot be saved and is named as
// kept.
void CleaningWindowTest::saveThenCleanAllKeepsFilesWhoseCopyFailed() {
    Cleaning c(10, 2);
    // A symbolic link is saved as a link; a file whose saved name would not
    // lead back to it (its name holds the mark of a backslash) is kept.
    c.root.Drive('D').File("TARGET", "t").Symlink("LINK.TMP", "TARGET");
    c.root.Drive('D').File("A\xC2\xAB"
                           "B.TMP",
                           "kept");
    // A second load on top of the first, so the new entries come after F1 to F10 and the window
    // shows all twelve.
    c.List({"D:\\LINK.TMP", "D:\\A\xC2\xAB"
                            "B.TMP"});
    Q_EMIT ControlOf<kelvanor::PictureButton>(c.window, "Image1")->clicked();
    QVERIFY(test::AwaitBatch(c.window));
    QCOMPARE(c.asked.at(0).title, QString("Save then Clean ..."));
    QCOMPARE(c.asked.at(0).text, QString("You are about to save THEN CLEAN ALL ..."));
    QCOMPARE(c.told.at(0).title, QString("Save Then Clean ..."));
    QCOMPARE(c.told.at(0).text, QString("Saved :  9  files\r\nDeleted :  9  files\r\n1 file was "
                                        "kept: not saved into the Safe Area\r\nD:\\A\u00AB"
                                        "B.TMP"));
    for (int i = 1; i <= 8; ++i) {
        QVERIFY(!c.Exists(i));
        const std::string saved = Saved("D:\\F" + std::to_string(i) + ".TMP");
        // Compares content and not just presence, as the original is gone and the copy is all that
        // is left.
        QCOMPARE(c.root.Read(saved), std::string(static_cast<std::size_t>(i), 'x'));
    }
    QVERIFY(!c.root.Exists("D:\\LINK.TMP"));
    // Reads the link itself. The copy must hold the text "TARGET" and not the file it leads to.
    QCOMPARE(std::filesystem::read_symlink(c.root.HostPath(Saved("D:\\LINK.TMP"))).string(),
             std::string("TARGET"));
    // Deleting a link removes the link alone, so the file it points to is left with its content.
    QCOMPARE(c.root.Read("D:\\TARGET"), std::string("t"));
    QCOMPARE(c.root.Read("D:\\A\xC2\xAB"
                         "B.TMP"),
             std::string("kept"));
    // Eight files and one link; the failed save leaves no entry behind.
    QCOMPARE(ListSafeArea(c.root.host()).size(), std::size_t(9));
    QVERIFY(c.window->unloaded());
}

// The same rule for one entry, without question or summary. F2 goes, so the bytes drop from 6 to
// 4, Found from 3 to 2 and the drive's files from 100 to 99.
void CleaningWindowTest::saveThenCleanSelected() {
    Cleaning c(3);
    ResultsWindow& w = *c.window;
    // Off while the Safe Area is empty. The check at the end shows that the save switches it on
    // without the window being reopened.
    QVERIFY(!ControlOf<QPushButton>(&w, "Command2")->isEnabled());
    c.Select(1);
    QCOMPARE(ControlOf<QLabel>(&w, "Label14")->text(), QString(" 2"));
    ControlOf<QPushButton>(&w, "Command4")->click();
    QVERIFY(!c.Exists(2));
    QCOMPARE(c.root.Read(Saved("D:\\F2.TMP")), std::string("xx"));
    QCOMPARE(ControlOf<PathListBox>(&w, "List1")->count(), 2);
    // With the entry gone nothing is selected, so a repeated click cannot carry on to the
    // neighbour.
    QVERIFY(ControlOf<PathListBox>(&w, "List1")->SelectedPath().empty());
    // The details of the file that left stay empty: no other entry showed
    // its details on the way.
    for (QLabel* detail : {ControlOf<QLabel>(&w, "Label14"), ControlOf<QLabel>(&w, "Label15"),
                           ControlOf<QLabel>(&w, "Label16"), ControlOf<QLabel>(&w, "Label18")}) {
        QCOMPARE(detail->text(), QString());
    }
    QCOMPARE(ControlOf<QLabel>(&w, "Label6")->text(), QString(" 2"));
    QCOMPARE(ControlOf<QLabel>(&w, "Label5")->text(), QString(" 99"));
    QCOMPARE(ControlOf<QLabel>(&w, "Label9")->text(), QString(" 4"));
    QVERIFY(ControlOf<QPushButton>(&w, "Command2")->isEnabled());
    QVERIFY(c.asked.empty() && c.told.empty());
}

void CleaningWindowTest::aFullSafeAreaShowsTheDiskFullNotice() {
    // Both commands, on a Safe Area of 256 KiB: the three small files are
    // saved and deleted, the 1 MiB one stays where it is.
    for (const bool all : {true, false}) {
        // A fresh fixture on each pass, so the copies and deletions of the first do not count in
        // the second.
        Cleaning c(3);
        c.root.Drive('D').File("BIG.TMP", std::string(1 << 20, 'b'));
        c.List({"D:\\BIG.TMP"});
        const std::string area = c.root.Drive('C').Dir("KELVANOR/SaveArea").HostPath();
        // Mounted over the Safe Area folder before any save. It is declared after the fixture and
        // so is released first, while the folder below it still exists.
        const test::ScratchMount mount(area, "size=256k");
        if (!mount.mounted()) {
            // Mounting needs rights that the machine running the tests may not grant; without the
            // small file system there is nothing to test.
            QSKIP(mount.why().c_str());
        }
        const test::RecordingPrograms programs(c.root);
        // Puts the notice programs in place, so that starting one is recorded and can be checked
        // by name below.
        programs.InstallNotices();
        if (all) {
            Q_EMIT ControlOf<kelvanor::PictureButton>(c.window, "Image1")->clicked();
            QVERIFY(test::AwaitBatch(c.window));
            QCOMPARE(
                c.told.at(0).text,
                QString("Saved :  3  files\r\nDeleted :  3  files\r\n1 file was kept: not saved "
                        "into the Safe Area\r\nD:\\BIG.TMP"));
        } else {
            // Row 3 is BIG.TMP, listed after F1 to F3 in rows 0 to 2.
            c.Select(3);
            ControlOf<QPushButton>(c.window, "Command4")->click();
            // Kept: its entry stays selected, the counters as they were.
            QCOMPARE(ControlOf<PathListBox>(c.window, "List1")->SelectedPath(),
                     std::string("D:\\BIG.TMP"));
            // Still the 3 given to ShowScanCounts by the fixture: loading BIG.TMP added a row
            // without changing this counter, and a kept file does not lower it.
            QCOMPARE(ControlOf<QLabel>(c.window, "Label6")->text(), QString(" 3"));
            QCOMPARE(ControlOf<QLabel>(c.window, "Label10")->text(),
                     QString("Kept: the Safe Area has no room for it"));
        }
        // Exactly one notice, for the batch as well as for the single entry.
        QCOMPARE(programs.Started(1), std::vector<std::string>{"ERR34.EXE"});
        QCOMPARE(c.root.Read("D:\\BIG.TMP").size(), std::size_t(1) << 20);
        // Three small copies after the batch, none after the single command. In neither case does
        // a part of the 1 MiB file remain as a saved entry.
        QCOMPARE(ListSafeArea(c.root.host()).size(), all ? std::size_t(3) : std::size_t(0));
    }
}

// Saving by key differs from the saving buttons in that the entry stays: same row, same count,
// original in place. Only the copy and the enabled Command2 show that something happened.
void CleaningWindowTest::plusKeySavesAndLeavesTheFile() {
    Cleaning c(2);
    ResultsWindow& w = *c.window;
    c.Select(0);
    QTest::keyClick(ControlOf<PathListBox>(&w, "List1"), '+');
    QCOMPARE(c.root.Read(Saved("D:\\F1.TMP")), std::string("x"));
    QVERIFY(c.Exists(1));
    QCOMPARE(ControlOf<PathListBox>(&w, "List1")->count(), 2);
    QCOMPARE(ControlOf<PathListBox>(&w, "List1")->currentRow(), 0);
    QCOMPARE(ControlOf<QLabel>(&w, "Label6")->text(), QString(" 2"));
    QVERIFY(ControlOf<QPushButton>(&w, "Command2")->isEnabled());
    // Other keys have no command of their own.
    QTest::keyClick(ControlOf<PathListBox>(&w, "List1"), '-');
    QCOMPARE(ControlOf<PathListBox>(&w, "List1")->count(), 2);
}

// Guards against turning a shown name back into a path. Such a round trip would replace the byte
// E9 by EF BF BD and act on the twin.
void CleaningWindowTest::aNameThatIsNotUtf8IsTheFileActedOn() {
    // X\xE9.TMP is listed; its twin holds the bytes that the replacement
    // character of its shown name would give.
    Cleaning c(0);
    // The contents differ in length, 6 bytes against 4, so the size shown below already tells
    // which of the two files was looked up.
    c.root.Drive('D').File("X\xE9.TMP", "listed").File("X\xEF\xBF\xBD.TMP", "twin");
    c.List({"D:\\X\xE9.TMP"});
    c.Select(0);
    QCOMPARE(ControlOf<QLabel>(c.window, "Label14")->text(), QString(" 6"));
    QCOMPARE(ControlOf<PathListBox>(c.window, "List1")->SelectedPath(),
             std::string("D:\\X\xE9.TMP"));
    QTest::keyClick(ControlOf<PathListBox>(c.window, "List1"), '+');
    QCOMPARE(c.root.Read(Saved("D:\\X\xE9.TMP")), std::string("listed"));
    // The delete is where a mix-up would do harm, so the twin is read back afterwards.
    Q_EMIT ControlOf<kelvanor::PictureButton>(c.window, "Image4")->clicked();
    QVERIFY(!c.root.Exists("D:\\X\xE9.TMP"));
    QCOMPARE(c.root.Read("D:\\X\xEF\xBF\xBD.TMP"), std::string("twin"));

    // Every entry gives back the bytes it was made of: valid UTF-8, a leading
    // byte order mark, an encoded surrogate, a lone continuation byte.
    const std::string paths[] = {"D:\\caf\xC3\xA9.TMP",
                                 "D:\\\xEF\xBB\xBF"
                                 "BOM.TMP",
                                 "D:\\\xED\xA0\x80.TMP", "D:\\\x80.TMP", "D:\\\xC2\xAB\xC2\xBB"};
    const std::vector<std::string> listed(std::begin(paths), std::end(paths));
    // These paths need no files on disk: only the way into the list and out again is tested here,
    // and this load replaces the earlier row.
    c.window->ShowFoundFiles(FoundOf(listed));
    QCOMPARE(PathsOf(ControlOf<PathListBox>(c.window, "List1")), listed);
}

// Works out the expected summaries from the tree itself, so files added to InUseTree change the
// figures without an edit here.
void CleaningWindowTest::filesInUseAndChangedFilesAreKept_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("saves");
    QTest::addColumn<QString>("summary");
    // Used for its file descriptions alone; Change is not called on it. The test builds its own
    // tree and relies on both describing the same files.
    const test::InUseTree tree;
    const int deleted = tree.Deletable(true);
    const QString gone = QString::number(deleted);
    // The line of the kept files, then the first five of them in list order
    // and how many more.
    QString kept = QString("\r\n%1 files were kept: in use or changed since the scan")
                       .arg(static_cast<int>(tree.files.size()) - deleted);
    int named = 0;
    for (const test::InUseFile& file : tree.files) {
        // The counter moves only for kept files, since && stops before it otherwise, and it goes
        // on past five. With 7 kept files five are named, the counter ends at 7 and the last line
        // reads "and 2 more".
        if (test::InUseTree::Kept(file, true) && named++ < 5) {
            kept += "\r\n" + QString::fromStdString(file.path);
        }
    }
    // Added without a condition, so this expectation needs a tree with more than five kept files.
    kept += QString("\r\nand %1 more").arg(named - 5);
    QTest::newRow("Clean all") << 0 << false << "Deleted :  " + gone + " files" + kept;
    QTest::newRow("Save then clean all")
        << 1 << true << "Saved :  " + gone + "  files\r\nDeleted :  " + gone + "  files" + kept;
    // An empty summary stands for no message at all, which is how the single-entry commands
    // behave.
    QTest::newRow("Delete selected file") << 2 << false << "";
    QTest::newRow("Save then clean selected") << 3 << true << "";
}

// The order matters: load the list, set the counters, then change the tree. Only this way do the
// recorded identities describe the files as they were before the change.
void CleaningWindowTest::filesInUseAndChangedFilesAreKept() {
    QFETCH(int, command);
    QFETCH(bool, saves);
    QFETCH(QString, summary);
    // The list loaded as a scan loads it, then files held by other programs
    // and files written or replaced: only the three unchanged files go.
    test::InUseTree tree;
    test::AnsweredDialogs dialogs;
    QPointer<ResultsWindow> window = new ResultsWindow(tree.root.host(), nullptr, &dialogs);
    // Kept after a batch closed it, for the test to look at.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->ShowFoundFiles(FoundFiles{tree.listed, static_cast<double>(tree.listedTotal), {}});
    QCOMPARE(PathsOf(ControlOf<PathListBox>(window, "List1")), tree.loaded);
    window->ShowScanCounts('D', platform::DriveKind::Fixed, 0, 100,
                           static_cast<int>(tree.files.size()));
    QStringList told;
    dialogs.askYesNo = [](const QString&, const QString&) { return true; };
    dialogs.tell = [&told](const QString&, const QString& text) { told << text; };
    // Checked because the test means nothing if a file that should be in use is not really held.
    QVERIFY2(tree.Change(), "a child could not hold its file");
    auto* list = ControlOf<PathListBox>(window, "List1");

    // Adds up the lengths from listing time, not the present ones, because the size counter is
    // lowered by what it was raised by.
    long long goneBytes = 0;
    for (const test::InUseFile& file : tree.files) {
        goneBytes +=
            test::InUseTree::Kept(file, true) ? 0 : static_cast<long long>(file.listed.size());
    }
    switch (command) {
    case 0:
        Q_EMIT ControlOf<kelvanor::PictureButton>(window, "Image2")->clicked();
        QVERIFY(test::AwaitBatch(window));
        break;
    case 1:
        Q_EMIT ControlOf<kelvanor::PictureButton>(window, "Image1")->clicked();
        QVERIFY(test::AwaitBatch(window));
        break;
    // Commands 2 and 3 handle one entry at a time, so the whole tree is walked and each outcome is
    // checked on its own.
    default:
        // Each entry in turn: a kept file keeps its entry, selected, and the
        // counters; the hint line says why.
        for (const test::InUseFile& file : tree.files) {
            // Read before the command, so that a kept file can be shown to leave the counter alone
            // whatever earlier files did to it.
            const QString found = ControlOf<QLabel>(window, "Label6")->text();
            // Looked up by path because rows shift whenever an earlier file leaves the list.
            list->setCurrentRow(test::PathRow(list, file.path));
            if (command == 2) {
                Q_EMIT ControlOf<kelvanor::PictureButton>(window, "Image4")->clicked();
            } else {
                ControlOf<QPushButton>(window, "Command4")->click();
            }
            const bool kept = test::InUseTree::Kept(file, true);
            // PathRow gives a negative number for a path that is not listed, so the entry must be
            // there exactly when the file is kept.
            QCOMPARE(test::PathRow(list, file.path) >= 0, kept);
            if (kept) {
                QCOMPARE(list->SelectedPath(), file.path);
                QCOMPARE(ControlOf<QLabel>(window, "Label6")->text(), found);
                QCOMPARE(ControlOf<QLabel>(window, "Label10")->text(),
                         QString(file.InUse() ? "Kept: a running program has it open"
                                              : "Kept: it changed since the scan"));
            }
        }
        QCOMPARE(list->count(), static_cast<int>(tree.files.size()) - tree.Deletable(true));
        break;
    }

    // One closing message for a batch, none for the single commands.
    QCOMPARE(told, summary.isEmpty() ? QStringList() : QStringList{summary});
    QVERIFY(window);
    // Only the files that went were counted out, with the lengths they were
    // listed with.
    QCOMPARE(
        ControlOf<QLabel>(window, "Label6")->text(),
        QString::fromStdString(" " + std::to_string(tree.files.size() - tree.Deletable(true))));
    QCOMPARE(ControlOf<QLabel>(window, "Label5")->text(),
             QString::fromStdString(" " + std::to_string(100 - tree.Deletable(true))));
    QCOMPARE(ControlOf<QLabel>(window, "Label9")->text(),
             QString::fromStdString(CounterText(tree.listedTotal - goneBytes)));
    // Comes back as text so that a failure shows which files are not as expected; empty means the
    // disk matches. `saves` tells it whether copies should exist too.
    QCOMPARE(QString::fromStdString(tree.Mismatches(saves)), QString());
    delete window;
}

// Crosses the seven cases with the four commands. The case that only matters when saving drops two
// of them, leaving 28 - 2 = 26 rows.
void CleaningWindowTest::eachKeptFileIsToldAndStaysListed_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("command");
    const char* const commands[] = {"Clean all", "Save then clean all", "Delete selected file",
                                    "Save then clean selected"};
    const std::vector<KeptCase> cases = KeptCases();
    for (std::size_t kind = 0; kind < cases.size(); ++kind) {
        for (int command = 0; command < 4; ++command) {
            // Commands 0 and 2 delete without saving, 1 and 3 save first. The order of the names
            // above carries this meaning, and the test uses the same parity.
            if (cases[kind].onlySaves && command % 2 == 0) {
                continue;
            }
            QTest::newRow((std::string(cases[kind].name) + ", " + commands[command]).c_str())
                << static_cast<int>(kind) << command;
        }
    }
}

void CleaningWindowTest::eachKeptFileIsToldAndStaysListed() {
    QFETCH(int, kind);
    QFETCH(int, command);
    // The row carries an index instead of the case itself, whose functions are no test data type.
    // The list is rebuilt and the same position taken.
    const KeptCase kept = KeptCases()[static_cast<std::size_t>(kind)];
    // Three plain files of 1, 2 and 3 bytes, then the kept one (4 bytes).
    Cleaning c(3);
    platform::UserPlaces places;
    // Makes drive D's .local/share the user's data folder, so that the Trash below it counts as
    // the user's trash. The other cases are not affected.
    places.dataHome = c.root.Drive('D').HostPath() + "/.local/share";
    c.root.SetUserPlaces(places);
    // The steps from here to `after` must keep their order: make the file, record its identity,
    // set the counters, then bring about the reason for keeping it.
    kept.before(c);
    // A fixed total of 10, also where the kept file is not four bytes long. Deleting the other
    // three takes off 6, so 4 remains in every case.
    c.List({kept.path}, 1 + 2 + 3 + 4);
    c.window->ShowScanCounts('D', platform::DriveKind::Fixed, 0, 100, 4);
    // Declared after the fixture, so it is released first: a locked folder is writable again
    // before the fixture goes away.
    const std::shared_ptr<void> keeping = kept.after(c);
    if (std::string(kept.name) == "a delete that fails" && !keeping) {
        QSKIP("the file system here takes no immutable flag");
    }
    // A child that failed to hold its file is an error in the setup, not a limit of the machine,
    // so this fails instead of skipping.
    if (std::string(kept.name) == "in use" &&
        !std::static_pointer_cast<test::HeldFile>(keeping)->held()) {
        QFAIL("the child could not hold its file");
    }
    auto* list = ControlOf<PathListBox>(c.window, "List1");
    const bool saves = command % 2 == 1;

    if (command >= 2) {
        // One entry at a time: the kept one stays, selected, and the
        // counters with it; the hint line says why.
        for (int i = 1; i <= 3; ++i) {
            // Always row 0, since each command removes that row and the next file moves up into
            // it. After three rounds only the kept file is left.
            c.Select(0);
            if (command == 2) {
                Q_EMIT ControlOf<kelvanor::PictureButton>(c.window, "Image4")->clicked();
            } else {
                ControlOf<QPushButton>(c.window, "Command4")->click();
            }
        }
        QCOMPARE(list->count(), 1);
        c.Select(0);
        const QStringList counters = {ControlOf<QLabel>(c.window, "Label5")->text(),
                                      ControlOf<QLabel>(c.window, "Label6")->text(),
                                      ControlOf<QLabel>(c.window, "Label9")->text()};
        // 100 - 3 files on the drive, 4 - 3 found and 10 - 6 bytes.
        QCOMPARE(counters, (QStringList{" 97", " 1", " 4"}));
        if (command == 2) {
            Q_EMIT ControlOf<kelvanor::PictureButton>(c.window, "Image4")->clicked();
        } else {
            ControlOf<QPushButton>(c.window, "Command4")->click();
        }
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->SelectedPath(), std::string(kept.path));
        QCOMPARE(ControlOf<QLabel>(c.window, "Label10")->text(), QString(kept.hint));
        QCOMPARE((QStringList{ControlOf<QLabel>(c.window, "Label5")->text(),
                              ControlOf<QLabel>(c.window, "Label6")->text(),
                              ControlOf<QLabel>(c.window, "Label9")->text()}),
                 counters);
        QVERIFY(c.told.empty());
    } else {
        Q_EMIT ControlOf<kelvanor::PictureButton>(c.window, saves ? "Image1" : "Image2")->clicked();
        QVERIFY(test::AwaitBatch(c.window));
        // The closing message keeps its first lines and tells the kept file.
        const QString saved = QString("Saved :  %1  files\r\n").arg(kept.savedFirst ? 4 : 3);
        QCOMPARE(c.told.size(), std::size_t(1));
        QCOMPARE(c.told[0].text,
                 (saves ? saved + "Deleted :  3  files" : QString("Deleted :  3 files")) + "\r\n" +
                     kept.line + "\r\n" + QString::fromUtf8(kept.path));
        QCOMPARE(ControlOf<QLabel>(c.window, "Label6")->text(), QString(" 1"));
        // The batch ends with the same counters as the commands run one by one.
        QCOMPARE(ControlOf<QLabel>(c.window, "Label9")->text(), QString(" 4"));
    }
    // The kept file is where it was, the others went.
    QVERIFY(!c.Exists(1) && !c.Exists(2) && !c.Exists(3));
    QVERIFY(c.root.Exists(kept.path));
    // A copy exists only if the command saves and the file got as far as being copied. A file
    // refused earlier must leave no copy.
    QCOMPARE(c.root.Exists(Saved(kept.path)), saves && kept.savedFirst);
}

void CleaningWindowTest::theClosingMessageNamesTheKeptFiles_data() {
    QTest::addColumn<bool>("saves");
    QTest::addColumn<int>("kept");
    // One gives the singular wording, five is the most that are named without a further line, and
    // seven needs "and 2 more".
    for (const int kept : {1, 5, 7}) {
        QTest::newRow(qPrintable(QString("Clean all, %1 kept").arg(kept))) << false << kept;
        QTest::newRow(qPrintable(QString("Save then clean all, %1 kept").arg(kept)))
            << true << kept;
    }
}

void CleaningWindowTest::theClosingMessageNamesTheKeptFiles() {
    QFETCH(bool, saves);
    QFETCH(int, kept);
    // Two files that go, then `kept` files written to after they were listed.
    Cleaning c(2);
    std::vector<std::string> changed;
    for (int i = 1; i <= kept; ++i) {
        const std::string name = "K" + std::to_string(i) + ".TMP";
        c.root.Drive('D').File(name, "listed");
        changed.push_back("D:\\" + name);
    }
    // Takes the identities before the loop below rewrites the files; with the two swapped, the
    // files would be unchanged and deleted.
    c.List(changed);
    for (const std::string& path : changed) {
        c.root.Write(path, "written since the scan");
    }
    Q_EMIT ControlOf<kelvanor::PictureButton>(c.window, saves ? "Image1" : "Image2")->clicked();
    QVERIFY(test::AwaitBatch(c.window));

    // The lines of the message as they were, the kept line, then the first
    // five kept files, one a line, and how many more.
    QString expected = saves ? "Saved :  2  files\r\nDeleted :  2  files" : "Deleted :  2 files";
    expected += kept == 1
                    ? QString("\r\n1 file was kept: in use or changed since the scan")
                    : QString("\r\n%1 files were kept: in use or changed since the scan").arg(kept);
    // At most five names, in list order.
    for (int i = 1; i <= std::min(kept, 5); ++i) {
        expected += QString("\r\nD:\\K%1.TMP").arg(i);
    }
    if (kept > 5) {
        expected += QString("\r\nand %1 more").arg(kept - 5);
    }
    QCOMPARE(c.told.size(), std::size_t(1));
    QCOMPARE(c.told[0].text, expected);
    for (const std::string& path : changed) {
        // The newer content must survive, not just the file name.
        QCOMPARE(c.root.Read(path), std::string("written since the scan"));
    }
}

// Label10 is shared by the reason and by the hints that follow the mouse. The test shows which
// events may replace the reason: a new selection or a new command, but not a mere movement.
void CleaningWindowTest::theKeptReasonStaysUntilTheNextCommandOrSelection() {
    Cleaning c(2);
    c.root.Drive('D').File("HELD.TMP", "held");
    c.List({"D:\\HELD.TMP"});
    // Started after listing, so that the reason is the open file and not a change. It lasts to the
    // end of the test because the same reason is produced twice.
    const test::HeldFile held(c.root.HostPath("D:\\HELD.TMP"), test::Hold::Open);
    QVERIFY(held.held());
    c.window->show();
    // The mouse events below need a window that is really on the screen.
    QVERIFY(QTest::qWaitForWindowExposed(c.window));
    auto* status = ControlOf<QLabel>(c.window, "Label10");
    auto* print = ControlOf<kelvanor::PictureButton>(c.window, "Image5");
    const QString reason("Kept: a running program has it open");
    // Row 2 is HELD.TMP, after F1 and F2.
    c.Select(2);
    Q_EMIT ControlOf<kelvanor::PictureButton>(c.window, "Image4")->clicked();
    QCOMPARE(status->text(), reason);
    // The pointer moves over the pictures and the list: the reason stays.
    QTest::mouseMove(print, QPoint(10, 10));
    QTest::mouseMove(print, QPoint(12, 10));
    QTest::mouseMove(ControlOf<kelvanor::PictureButton>(c.window, "Image2"), QPoint(5, 5));
    QTest::mouseMove(ControlOf<PathListBox>(c.window, "List1"), QPoint(20, 5));
    // Lets pending events and short timers run, so a hint that arrives late would be noticed.
    QTest::qWait(50);
    QCOMPARE(status->text(), reason);
    // Another selection ends it: the hints are back.
    c.Select(0);
    // A different point from the earlier ones, so that there is a real movement to react to. The
    // comparison then waits, as the hint need not appear at once.
    QTest::mouseMove(print, QPoint(14, 12));
    QTRY_COMPARE(status->text(), QString("Print list ..."));
    // As does the next command, the same one included.
    c.Select(2);
    Q_EMIT ControlOf<kelvanor::PictureButton>(c.window, "Image4")->clicked();
    QCOMPARE(status->text(), reason);
    // Locking works on no file, which shows that the reason ends with any next command and not
    // only with a deleting one.
    ControlOf<QPushButton>(c.window, "Command1")->click(); // Lock
    QTest::mouseMove(ControlOf<QPushButton>(c.window, "Command1"), QPoint(6, 6));
    QTRY_COMPARE(status->text(), QString("Lock / Unlock command buttons ..."));
}

// The focus must start on the list: if a picture button had it, pressing Enter on a window that
// just opened could start a command.
void CleaningWindowTest::theWindowOpensOnTheListAndEnterDeletesNothing() {
    Cleaning c(3);
    c.window->show();
    c.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(c.window));
    auto* list = ControlOf<PathListBox>(c.window, "List1");
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list));
    // Enter, Enter: nothing asked, nothing deleted, the list as it was.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
    QVERIFY(c.asked.empty() && c.told.empty());
    QVERIFY(c.Exists(1) && c.Exists(2) && c.Exists(3));
    QCOMPARE(list->count(), 3);
    QVERIFY(!c.window->unloaded());
    // Tab still reaches every picture.
    QSet<QString> reached;
    // Twenty steps leave room for more than the seven pictures. Names are gathered in a set, so
    // neither the order nor a second round matters.
    for (int step = 0; step < 20; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached.insert(QApplication::focusWidget()->objectName());
    }
    for (const char* picture :
         {"Image1", "Image2", "Image3", "Image4", "Image5", "Image6", "Image7"}) {
        QVERIFY2(reached.contains(picture), picture);
    }
    // Moving the focus across the pictures must not press them.
    QVERIFY(c.asked.empty());
}

// Runs once with the plain delete and once with the saving one, as both have to clear up the trash
// entry when its last file goes.
void CleaningWindowTest::theTrashInfoLeavesTheListWithTheLastFileOfItsEntry() {
    // A trashed folder of two files and its .trashinfo, all on the list.
    for (const bool saves : {false, true}) {
        Cleaning c(0);
        platform::UserPlaces places;
        places.dataHome = c.root.Drive('D').HostPath() + "/.local/share";
        c.root.SetUserPlaces(places);
        auto trash = c.root.Drive('D').Dir(".local/share/Trash");
        trash.Dir("files/album/2001").File("a.jpg", "aaaa").File("b.jpg", "bb");
        const std::string info = "[Trash Info]\nPath=/home/ann/album\n";
        trash.Dir("info").File("album.trashinfo", info);
        const std::string t = "D:\\.local\\share\\Trash\\";
        // The .trashinfo is placed between the two pictures, so it can be tried while b.jpg still
        // keeps the entry alive.
        c.List({t + "files\\album\\2001\\a.jpg", t + "info\\album.trashinfo",
                t + "files\\album\\2001\\b.jpg"},
               static_cast<double>(4 + 2 + info.size()));
        // Ten files on the drive, three found. Removing all three gives the 7 and the 0 checked at
        // the end, so the .trashinfo counts as a deleted file.
        c.window->ShowScanCounts('D', platform::DriveKind::Fixed, 0, 10, 3);
        auto* list = ControlOf<PathListBox>(c.window, "List1");
        const auto press = [&] {
            if (saves) {
                ControlOf<QPushButton>(c.window, "Command4")->click();
            } else {
                Q_EMIT ControlOf<kelvanor::PictureButton>(c.window, "Image4")->clicked();
            }
        };
        // The first file goes; the .trashinfo stays while its entry does.
        c.Select(0);
        press();
        // The .trashinfo has moved up to row 0, with b.jpg now in row 1.
        c.Select(0);
        press();
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->SelectedPath(), t + "info\\album.trashinfo");
        QCOMPARE(ControlOf<QLabel>(c.window, "Label10")->text(),
                 QString("Kept: the trash entry it describes is still there"));
        // The last file goes, and its entry with it: the folder and the
        // .trashinfo, whose entry leaves the list too.
        c.Select(1);
        press();
        QCOMPARE(list->count(), 0);
        QCOMPARE(ControlOf<QLabel>(c.window, "Label6")->text(), QString(" 0"));
        QCOMPARE(ControlOf<QLabel>(c.window, "Label5")->text(), QString(" 7"));
        QCOMPARE(ControlOf<QLabel>(c.window, "Label9")->text(), QString(" 0"));
        // Also shows that the emptied folders album and 2001 are gone, though neither was on the
        // list.
        QCOMPARE(test::HostEntries(trash.HostPath() + "/files"), std::vector<std::string>{});
        QCOMPARE(test::HostEntries(trash.HostPath() + "/info"), std::vector<std::string>{});
        // The .trashinfo was never the selected entry in the last command, yet it is copied first
        // when that command saves.
        QCOMPARE(c.root.Exists(Saved(t + "info\\album.trashinfo")), saves);
    }
}

// Supplies main with a QApplication, which the widgets need. The generated .moc is included here
// because the class with Q_OBJECT is defined in this source and not in a header.
QTEST_MAIN(CleaningWindowTest)
#include "CleaningWindowTest.moc"
