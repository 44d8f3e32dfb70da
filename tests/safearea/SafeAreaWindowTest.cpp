// SPDX-License-Identifier: GPL-3.0-or-later
// The Safe Area window on real saved files, and both ways into it.
#include "safearea/SafeAreaWindow.h"
#include "app/MainWindow.h"
#include "core/Config.h"
#include "core/InstallLayout.h"
#include "faults/FaultSupport.h"
#include "results/ResultsWindow.h"
#include "safearea/SafeArea.h"
#include "services/PathListBox.h"
#include "services/PictureButton.h"
#include "support/ControlOf.h"
#include "support/PathLists.h"
#include "support/RecordingPrograms.h"
#include "support/TempRoot.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

using kelvanor::test::ControlOf;
using kelvanor::test::FoundOf;
using kelvanor::test::PathRow;
using kelvanor::test::PathsOf;
using kelvanor::test::TextRow;

using namespace kelvanor;
using kelvanor::test::RecordingPrograms;
using kelvanor::test::TempRoot;

namespace {

// Saves files of drive C into the Safe Area as the save commands do.
void SaveFiles(const TempRoot& root,
               std::initializer_list<std::pair<const char*, const char*>> files) {
    // Saving leaves the original in C:\WINDOWS\TEMP, so a restore straight after this meets an
    // identical file. A test that wants a free place removes the original afterwards, and one that
    // wants a swap writes other bytes over it.
    auto windows = root.Drive('C').Dir("WINDOWS/TEMP");
    EnsureSafeArea(root.host());
    for (const auto& [name, bytes] : files) {
        windows.File(name, bytes);
        SaveToSafeArea(root.host(), std::string("C:\\WINDOWS\\TEMP\\") + name);
    }
}

// The saved name encodes the whole path: A.TMP gives the text D;«WINDOWS«TEMP«A.TMP. Since the
// result is a QString, bytes that are not valid UTF-8 would be lost here; tests with such names
// call EncodeSavedName directly and compare std::string.
QString SavedName(const char* name) {
    return QString::fromStdString(EncodeSavedName(std::string("C:\\WINDOWS\\TEMP\\") + name));
}

// The bytes of every listed entry, sorted.
std::vector<std::string> ListedPaths(const PathListBox* list) {
    // Sorting keeps the comparisons free of the order in which the window lists its entries.
    // Expected values have to go through Sorted for the same reason.
    std::vector<std::string> paths = PathsOf(list);
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Takes its argument by value, so it sorts a copy of its own and can be given a braced list or the
// result of ListSafeArea directly.
std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

// Puts a folder, with a file in it, in the place of a saved copy: a saved
// copy that no delete removes.
void PutFolderInPlaceOf(const TempRoot& root, const std::string& savedName) {
    // The file has to go first, because a directory cannot be created on a path that a file holds.
    // The file put inside matters too: an empty folder could still be removed by a plain,
    // non-recursive delete, while a filled one makes that delete fail.
    const std::string copy = root.HostPath(SavedCopyPath(savedName));
    std::filesystem::remove(copy);
    std::filesystem::create_directory(copy);
    std::ofstream(copy + "/INSIDE.TMP") << "kept";
}

// One Safe Area window on its own temporary root. The destructor body deletes the window before
// the members are destroyed, so the root still exists while the window goes. If the window is
// already gone, the QPointer is null and the delete does nothing.
struct Window {
    TempRoot root;
    QPointer<SafeAreaWindow> window;

    // The window reads the Safe Area while it is constructed, so a test puts its files in place
    // before this call. A second call does not delete the first window; a test that opens it again
    // deletes the old one first.
    void Open() { window = new SafeAreaWindow(root.host()); }
    // Finds the row by its shown text, which is enough only while no two entries show the same
    // text. Where they do, or where the file is not in C:\WINDOWS\TEMP, the tests look the row up
    // by its bytes.
    void Select(const char* name) {
        ControlOf<kelvanor::PathListBox>(window, "List1")
            ->setCurrentRow(
                TextRow(ControlOf<kelvanor::PathListBox>(window, "List1"), SavedName(name)));
    }
    ~Window() { delete window; }
};

// A command of the window that the Safe Area refuses (a restore into a
// folder that is gone has a test of its own).
struct RefusalCase {
    // Becomes the name of the data row, which Qt Test prints with a failure.
    const char* what;
    const char* command; // the button that runs it
    // Prepares the refusal before the window lists the Safe Area; gives the
    // saved name to select.
    std::function<std::string(const TempRoot&)> prepare;
    // Changes the saved copy after the window listed it.
    std::function<void(const TempRoot&, const std::string&)> meanwhile;
    // The Safe Area is made read-only after the window listed it.
    bool readOnlySafeArea;
    // The exact text expected in Label3 after the command was refused.
    const char* status;
};

// The table is built anew on each call: once to name the data rows and once per row to fetch the
// case by index. Both uses rely on the cases coming in the same order every time.
std::vector<RefusalCase> RefusalCases() {
    // Captured by copy in the first case below, because the std::function there outlives this
    // function and a reference to a local would dangle. The two delete cases use it as their whole
    // preparation.
    const auto saveA = [](const TempRoot& root) {
        SaveFiles(root, {{"A.TMP", "saved"}});
        return EncodeSavedName("C:\\WINDOWS\\TEMP\\A.TMP");
    };
    // The folder case does its exchange in the meanwhile step, not in prepare: ListSafeArea does
    // not report a folder, so a window opened after the exchange would have no entry to select.
    return {
        {"restore over a read-only file", "Command4",
         [saveA](const TempRoot& root) {
             const std::string name = saveA(root);
             // The bytes have to differ from the saved ones, since a restore over an identical
             // file succeeds by just dropping the saved copy. The write also comes before the mode
             // change, which would otherwise stand in its way.
             root.Write("C:\\WINDOWS\\TEMP\\A.TMP", "newer");
             root.Drive('C').Dir("WINDOWS/TEMP").Chmod("A.TMP", 0444);
             return name;
         },
         nullptr, false, "The file could not be restored !"},
        {"delete of a copy that a folder took the place of", "Command2", saveA, PutFolderInPlaceOf,
         false, "The file could not be deleted !"},
        {"delete from a read-only Safe Area", "Command2", saveA, nullptr, true,
         "The file could not be deleted !"},
    };
}

} // namespace

// Qt Test runs each private slot as a test, and the slot ending in _data supplies the rows for the
// slot of the same name without that ending. Every test builds its own temporary root, so none
// depends on what another left behind and they can run singly or in any order.
class SafeAreaWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void listsTheSavedNamesAsStored();
    void restoreSelectedSwapsWithANewerFileAndSaysSo();
    void aKilledRestoreIsCompletedWhenTheWindowOpens();
    void restoreKeepsTheCopyWhenTheFolderIsGone();
    void deleteAndRemove();
    void aNameThatIsNotUtf8IsTheFileActedOn();
    void emptyDeletesOnlyTheListedFiles();
    void restoreAllRestoresEveryListedFile();
    void restoreAllKeepsWhatASwapPutInTheSafeArea();
    void aTrashEntryComesBackWholeAndLeavesTheListWhole();
    void aRefusedRestoreOrDeleteKeepsTheEntryAndTheCount_data();
    void aRefusedRestoreOrDeleteKeepsTheEntryAndTheCount();
    void restoreAllKeepsTheRefusedEntriesListed();
    void emptyKeepsTheRefusedEntriesListed();
    void fromTheResultsWindowAndBack();
    void fromTheMainWindow();
};

void SafeAreaWindowTest::listsTheSavedNamesAsStored() {
    Window w;
    SaveFiles(w.root, {{"A.TMP", "a"}, {"B.TMP", "b"}});
    // A hidden file in the Safe Area is not listed.
    w.root.Write("C:\\KELVANOR\\SaveArea\\.hidden", "h");
    w.Open();
    SafeAreaWindow& s = *w.window;
    QCOMPARE(s.objectName(), QString("Form11"));
    QCOMPARE(s.windowTitle(), QString("Safe Area"));
    QCOMPARE(ControlOf<QLabel>(&s, "Label1")->text(), QString("Safe Area  -  Management"));
    QCOMPARE(ControlOf<kelvanor::PathListBox>(&s, "List1")->count(), 2);
    // C2 AB is the UTF-8 form of «. The literal is split before A.TMP because a hex escape takes
    // in as many hex digits as follow it: written in one piece, the A would be read as part of the
    // escape.
    QVERIFY(TextRow(ControlOf<kelvanor::PathListBox>(&s, "List1"),
                    QString::fromUtf8("D;\xC2\xABWINDOWS\xC2\xABTEMP\xC2\xAB"
                                      "A.TMP")) >= 0);
    // The count is shown with a leading space, here and in the other tests, so the comparison is
    // with " 2" and not "2".
    QCOMPARE(ControlOf<QLabel>(&s, "Label5")->text(), QString(" 2"));
    // The text of the status line while no command has reported anything and the pointer is over
    // no button.
    QCOMPARE(ControlOf<QLabel>(&s, "Label3")->text(), QString(" ... / ..."));
    const std::tuple<QPushButton*, const char*> captions[] = {
        {ControlOf<QPushButton>(&s, "Command1"), "Empty"},
        {ControlOf<QPushButton>(&s, "Command2"), "Delete"},
        {ControlOf<QPushButton>(&s, "Command3"), "Remove"},
        {ControlOf<QPushButton>(&s, "Command5"), "Restore all"},
        {ControlOf<QPushButton>(&s, "Command4"), "Restore selected"},
        {ControlOf<QPushButton>(&s, "Command6"), "Exit"},
    };
    for (const auto& [button, caption] : captions) {
        QCOMPARE(button->text(), QString(caption));
    }
    // The pointer test needs a window that is really on screen, so the move waits until it is
    // exposed. The hover text then arrives through the event loop, which is why it is polled for
    // and not compared at once.
    s.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s));
    QTest::mouseMove(ControlOf<QPushButton>(&s, "Command5"));
    QTRY_COMPARE(ControlOf<QLabel>(&s, "Label3")->text(), QString("Restore ALL ..."));
}

void SafeAreaWindowTest::restoreSelectedSwapsWithANewerFileAndSaysSo() {
    Window w;
    // Three different starts: A.TMP gets newer bytes below, B.TMP is never restored and shows that
    // other entries are left alone, and C.TMP stays identical to its saved copy.
    SaveFiles(w.root, {{"A.TMP", "saved"}, {"B.TMP", "b"}, {"C.TMP", "same"}});
    w.root.Write("C:\\WINDOWS\\TEMP\\A.TMP", "newer");
    w.Open();
    w.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.window));
    auto* list = ControlOf<kelvanor::PathListBox>(w.window, "List1");
    auto* status = ControlOf<QLabel>(w.window, "Label3");
    // Over a newer file: the saved copy goes in place and the newer file is
    // the saved copy of that name now, so its entry stays, selected, and the
    // count with it; the status line says so, whatever the pointer passes
    // over, until the next command or selection.
    w.Select("A.TMP");
    ControlOf<QPushButton>(w.window, "Command4")->click();
    QCOMPARE(w.root.Read("C:\\WINDOWS\\TEMP\\A.TMP"), std::string("saved"));
    // Together with the line above, this proves an exchange: a plain overwrite would also leave
    // "saved" in place, but the bytes "newer" would then exist nowhere.
    QCOMPARE(w.root.Read(SavedCopyPath(SavedName("A.TMP").toStdString())), std::string("newer"));
    QCOMPARE(list->count(), 3);
    QCOMPARE(ControlOf<QLabel>(w.window, "Label5")->text(), QString(" 3"));
    QCOMPARE(QString::fromStdString(list->SelectedPath()), SavedName("A.TMP"));
    const QString swapped("Restored; the file it replaced is kept in the Safe Area");
    QCOMPARE(status->text(), swapped);
    // Passing over two buttons would normally change the status line twice. Nothing is expected to
    // happen here, so there is no condition to poll for; the short wait gives the hover events
    // time to be handled before the text is compared.
    QTest::mouseMove(ControlOf<QPushButton>(w.window, "Command5"));
    QTest::mouseMove(ControlOf<QPushButton>(w.window, "Command1"), QPoint(3, 3));
    QTest::qWait(50);
    QCOMPARE(status->text(), swapped);
    // Over the same file: the saved copy goes, the file stays, and so does
    // the entry's line until another entry is selected.
    w.Select("C.TMP");
    // The selection just made ended the hold on the status line, so hovering works again.
    QTest::mouseMove(ControlOf<QPushButton>(w.window, "Command5"), QPoint(4, 4));
    QTRY_COMPARE(status->text(), QString("Restore ALL ..."));
    ControlOf<QPushButton>(w.window, "Command4")->click();
    QCOMPARE(w.root.Read("C:\\WINDOWS\\TEMP\\C.TMP"), std::string("same"));
    // Three entries less C.TMP. A.TMP still counts, because its swap put a file back under the
    // same saved name.
    QCOMPARE(ControlOf<QLabel>(w.window, "Label5")->text(), QString(" 2"));
    QCOMPARE(list->count(), 2);
    QCOMPARE(ListSafeArea(w.root.host()).size(), std::size_t(2));

    // The count is what the Safe Area holds, also when the window opens again.
    delete w.window;
    // The old window was deleted, so this one knows only what is on disk: A.TMP, now with the
    // newer bytes, and B.TMP.
    w.Open();
    QCOMPARE(ListedPaths(ControlOf<kelvanor::PathListBox>(w.window, "List1")),
             Sorted({SavedName("A.TMP").toStdString(), SavedName("B.TMP").toStdString()}));
    QCOMPARE(ControlOf<QLabel>(w.window, "Label5")->text(), QString(" 2"));
}

void SafeAreaWindowTest::aKilledRestoreIsCompletedWhenTheWindowOpens() {
    // A restore of B.TMP killed after it put the saved copy in place: the
    // file it replaced waits, hidden, beside the saved copies.
    Window w;
    // Since saving leaves the original alone, C:\WINDOWS\TEMP\B.TMP already holds "saved b", just
    // as if the killed restore had put it there.
    SaveFiles(w.root, {{"B.TMP", "saved b"}});
    const std::string saved = SavedName("B.TMP").toStdString();
    // The waiting file is named with a dot, the saved name and .kvswap. Opening the window has to
    // move it over the saved copy, which is why the bytes "newer b" are expected under the plain
    // saved name below.
    w.root.Write(std::string(layout::kSafeArea) + "\\." + saved + ".kvswap", "newer b");
    w.Open();
    QCOMPARE(PathsOf(ControlOf<kelvanor::PathListBox>(w.window, "List1")),
             std::vector<std::string>{saved});
    QCOMPARE(w.root.Read(SavedCopyPath(saved)), std::string("newer b"));
    QCOMPARE(w.root.Read("C:\\WINDOWS\\TEMP\\B.TMP"), std::string("saved b"));
    // Looks at the folder itself and not at the window's list, which leaves out hidden names and
    // so would not show a .kvswap file left behind.
    QCOMPARE(test::HostEntries(w.root.HostPath(layout::kSafeArea)),
             std::vector<std::string>{saved});
}

void SafeAreaWindowTest::restoreKeepsTheCopyWhenTheFolderIsGone() {
    Window w;
    SaveFiles(w.root, {{"A.TMP", "saved"}});
    w.root.Drive('C').Dir("WINDOWS/TEMP");
    std::filesystem::remove_all(w.root.HostPath("C:\\WINDOWS\\TEMP"));
    w.Open();
    w.Select("A.TMP");
    ControlOf<QPushButton>(w.window, "Command4")->click();
    // A refused restore must not bring the missing folder back as a side effect.
    QVERIFY(!w.root.Exists("C:\\WINDOWS\\TEMP"));
    QCOMPARE(ListSafeArea(w.root.host()).size(), std::size_t(1));
    // The file is still in the Safe Area: so is its entry, in the list and
    // in the count.
    QCOMPARE(ControlOf<kelvanor::PathListBox>(w.window, "List1")->count(), 1);
    QCOMPARE(ControlOf<QLabel>(w.window, "Label5")->text(), QString(" 1"));
    QCOMPARE(ControlOf<QLabel>(w.window, "Label3")->text(),
             QString("The file could not be restored !"));
}

void SafeAreaWindowTest::deleteAndRemove() {
    Window w;
    SaveFiles(w.root, {{"A.TMP", "a"}, {"B.TMP", "b"}, {"C.TMP", "c"}});
    w.Open();
    SafeAreaWindow& s = *w.window;
    w.Select("B.TMP");
    ControlOf<QPushButton>(&s, "Command2")->click();
    // Delete works on the disk as well as on the list, unlike Remove further down.
    QVERIFY(!w.root.Exists("C:\\KELVANOR\\SaveArea\\" + SavedName("B.TMP").toStdString()));
    QCOMPARE(ControlOf<QLabel>(&s, "Label5")->text(), QString(" 2"));
    // No entry is selected afterwards: a second Delete does nothing.
    ControlOf<QPushButton>(&s, "Command2")->click();
    QCOMPARE(ListSafeArea(w.root.host()).size(), std::size_t(2));
    // Remove, also by a double click, leaves the file.
    s.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s));
    const int row = TextRow(ControlOf<kelvanor::PathListBox>(&s, "List1"), SavedName("A.TMP"));
    // visualRect gives coordinates of the viewport, and the viewport is also the widget that
    // receives the mouse events of an item view, so the clicks are sent there and not to the list
    // itself.
    const QPoint at =
        ControlOf<kelvanor::PathListBox>(&s, "List1")
            ->visualRect(ControlOf<kelvanor::PathListBox>(&s, "List1")->model()->index(row, 0))
            .center();
    // A double-click follows a first press and release on the same entry.
    QTest::mouseClick(ControlOf<kelvanor::PathListBox>(&s, "List1")->viewport(), Qt::LeftButton, {},
                      at);
    QTest::mouseDClick(ControlOf<kelvanor::PathListBox>(&s, "List1")->viewport(), Qt::LeftButton,
                       {}, at);
    QCOMPARE(ControlOf<kelvanor::PathListBox>(&s, "List1")->count(), 1);
    QCOMPARE(ControlOf<kelvanor::PathListBox>(&s, "List1")->Text(0), SavedName("C.TMP"));
    // The label follows the list and not the disk: after Delete took B.TMP and Remove took A.TMP
    // from view, one entry is listed while two files are still saved.
    QCOMPARE(ControlOf<QLabel>(&s, "Label5")->text(), QString(" 1"));
    QCOMPARE(ListSafeArea(w.root.host()).size(), std::size_t(2));
}

void SafeAreaWindowTest::aNameThatIsNotUtf8IsTheFileActedOn() {
    // Both names show the same text; each entry keeps the bytes of its own.
    Window w;
    // A lone E9 is not valid UTF-8 and is shown as the replacement character U+FFFD. The second
    // name really contains that character, whose bytes are EF BF BD, so the two names differ on
    // disk but look alike on screen.
    SaveFiles(w.root, {{"X\xE9.TMP", "listed"}, {"X\xEF\xBF\xBD.TMP", "twin"}});
    w.Open();
    SafeAreaWindow& s = *w.window;
    const std::string listed = EncodeSavedName("C:\\WINDOWS\\TEMP\\X\xE9.TMP");
    const std::string twin = EncodeSavedName("C:\\WINDOWS\\TEMP\\X\xEF\xBF\xBD.TMP");
    QCOMPARE(ControlOf<kelvanor::PathListBox>(&s, "List1")->count(), 2);
    QCOMPARE(ControlOf<kelvanor::PathListBox>(&s, "List1")->Text(0),
             ControlOf<kelvanor::PathListBox>(&s, "List1")->Text(1));
    // The text cannot tell the rows apart, so the row is found by its bytes. With two entries, 1 -
    // row is the other one.
    const int row = ControlOf<kelvanor::PathListBox>(&s, "List1")->Path(0) == listed ? 0 : 1;
    QCOMPARE(ControlOf<kelvanor::PathListBox>(&s, "List1")->Path(1 - row), twin);
    ControlOf<kelvanor::PathListBox>(&s, "List1")->setCurrentRow(row);
    ControlOf<QPushButton>(&s, "Command2")->click();
    QCOMPARE(ListSafeArea(w.root.host()), std::vector<std::string>{twin});
    QCOMPARE(ControlOf<kelvanor::PathListBox>(&s, "List1")->count(), 1);
    QCOMPARE(ControlOf<kelvanor::PathListBox>(&s, "List1")->Path(0), twin);
    // No row may become current by itself after a delete. Otherwise a second press of Delete would
    // take the twin, which the user never chose.
    QCOMPARE(ControlOf<kelvanor::PathListBox>(&s, "List1")->currentRow(), -1);
    QVERIFY(ControlOf<kelvanor::PathListBox>(&s, "List1")->SelectedPath().empty());
}

void SafeAreaWindowTest::emptyDeletesOnlyTheListedFiles() {
    Window w;
    SaveFiles(w.root, {{"A.TMP", "a"}, {"B.TMP", "b"}, {"C.TMP", "c"}});
    w.Open();
    SafeAreaWindow& s = *w.window;
    s.show();
    w.Select("C.TMP");
    // Takes C.TMP off the list only, so the Empty that follows has A.TMP and B.TMP to delete. An
    // Empty that went by the folder's contents would take C.TMP too and fail the check below.
    ControlOf<QPushButton>(&s, "Command3")->click();
    ControlOf<QPushButton>(&s, "Command1")->click();
    const std::vector<std::string> left = ListSafeArea(w.root.host());
    QCOMPARE(left, std::vector<std::string>{SavedName("C.TMP").toStdString()});
    QVERIFY(w.root.Exists(std::string(layout::kSafeArea)));
    // Nothing listed was refused, so the window closes itself, although the Safe Area still holds
    // C.TMP.
    QVERIFY(s.unloaded());
}

void SafeAreaWindowTest::restoreAllRestoresEveryListedFile() {
    Window w;
    SaveFiles(w.root, {{"A.TMP", "a"}, {"B.TMP", "b"}});
    // With the originals gone, both places are free and no swap can happen. The bytes read back
    // below can then come only from the saved copies, and the Safe Area ends up empty.
    std::filesystem::remove(w.root.HostPath("C:\\WINDOWS\\TEMP\\A.TMP"));
    std::filesystem::remove(w.root.HostPath("C:\\WINDOWS\\TEMP\\B.TMP"));
    w.Open();
    w.window->show();
    ControlOf<QPushButton>(w.window, "Command5")->click();
    QCOMPARE(w.root.Read("C:\\WINDOWS\\TEMP\\A.TMP"), std::string("a"));
    QCOMPARE(w.root.Read("C:\\WINDOWS\\TEMP\\B.TMP"), std::string("b"));
    QVERIFY(ListSafeArea(w.root.host()).empty());
    QVERIFY(w.window->unloaded());
}

void SafeAreaWindowTest::restoreAllKeepsWhatASwapPutInTheSafeArea() {
    // Three saved files: one whose place is free, two over newer files.
    Window w;
    SaveFiles(w.root, {{"A.TMP", "a"}, {"B.TMP", "b"}, {"C.TMP", "c"}});
    std::filesystem::remove(w.root.HostPath("C:\\WINDOWS\\TEMP\\A.TMP"));
    w.root.Write("C:\\WINDOWS\\TEMP\\B.TMP", "newer b");
    w.root.Write("C:\\WINDOWS\\TEMP\\C.TMP", "newer c");
    w.Open();
    w.window->show();
    ControlOf<QPushButton>(w.window, "Command5")->click();
    for (const char* name : {"A.TMP", "B.TMP", "C.TMP"}) {
        // Each file was saved with its own letter in lower case, so the expected bytes follow from
        // the name: for B.TMP, 'B' - 'A' + 'a' is 'b', giving the string "b".
        QCOMPARE(w.root.Read(std::string("C:\\WINDOWS\\TEMP\\") + name),
                 std::string(1, static_cast<char>(name[0] - 'A' + 'a')));
    }
    // The newer files are the saved copies now: the window stays open on
    // them, counts them and says why.
    const std::vector<std::string> swapped =
        Sorted({SavedName("B.TMP").toStdString(), SavedName("C.TMP").toStdString()});
    QCOMPARE(Sorted(ListSafeArea(w.root.host())), swapped);
    QVERIFY(!w.window->unloaded());
    QCOMPARE(ListedPaths(ControlOf<kelvanor::PathListBox>(w.window, "List1")), swapped);
    QCOMPARE(ControlOf<QLabel>(w.window, "Label5")->text(), QString(" 2"));
    QCOMPARE(ControlOf<QLabel>(w.window, "Label3")->text(),
             QString("Restored; the 2 files replaced are kept in the Safe Area"));

    // One swapped and one refused (its folder is gone): both stay, and the
    // line tells both.
    Window mixed;
    SaveFiles(mixed.root, {{"A.TMP", "a"}});
    mixed.root.Write("C:\\WINDOWS\\TEMP\\A.TMP", "newer a");
    // The folder exists only long enough for B.TMP to be saved from it. Once it is removed, the
    // restore has nowhere to put the file.
    mixed.root.Drive('C').Dir("GONE").File("B.TMP", "b");
    SaveToSafeArea(mixed.root.host(), "C:\\GONE\\B.TMP");
    std::filesystem::remove_all(mixed.root.HostPath("C:\\GONE"));
    mixed.Open();
    mixed.window->show();
    ControlOf<QPushButton>(mixed.window, "Command5")->click();
    QVERIFY(!mixed.window->unloaded());
    QCOMPARE(ControlOf<QLabel>(mixed.window, "Label5")->text(), QString(" 2"));
    QCOMPARE(ControlOf<QLabel>(mixed.window, "Label3")->text(),
             QString("1 file(s) could not be restored ! 1 replaced kept here"));
}

void SafeAreaWindowTest::aTrashEntryComesBackWholeAndLeavesTheListWhole() {
    // Two trashed files of drive D's home trash, saved with their .trashinfo
    // by the "+" key's save, and gone from the trash since; one more file.
    Window w;
    platform::UserPlaces places;
    places.dataHome = w.root.Drive('D').HostPath() + "/.local/share";
    // Set before the first save, so that D:\.local\share\Trash already counts as the home trash
    // when the files are saved and later when they are restored.
    w.root.SetUserPlaces(places);
    auto trash = w.root.Drive('D').Dir(".local/share/Trash");
    const std::string t = "D:\\.local\\share\\Trash\\";
    for (const char* name : {"notes.tmp", "draft.tmp"}) {
        trash.Dir("files").File(name, name);
        // A trashed file and its .trashinfo belong together by name alone: files/notes.tmp goes
        // with info/notes.tmp.trashinfo.
        trash.Dir("info").File(std::string(name) + ".trashinfo",
                               std::string("[Trash Info]\nPath=/home/ann/") + name + "\n");
    }
    EnsureSafeArea(w.root.host());
    for (const char* name : {"notes.tmp", "draft.tmp"}) {
        QVERIFY(SaveToSafeArea(w.root.host(), t + "files\\" + name));
    }
    std::filesystem::remove_all(trash.HostPath() + "/files");
    std::filesystem::remove_all(trash.HostPath() + "/info");
    // The two folders come back empty: the restores need a folder to write into, and with the old
    // files gone they meet free places and cause no swap.
    trash.Dir("files");
    trash.Dir("info");
    SaveFiles(w.root, {{"OTHER.TMP", "other"}});
    std::filesystem::remove(w.root.HostPath("C:\\WINDOWS\\TEMP\\OTHER.TMP"));
    w.Open();
    auto* list = ControlOf<kelvanor::PathListBox>(w.window, "List1");
    // Each of the two saves took the file and its .trashinfo, which makes four entries, and
    // OTHER.TMP is the fifth.
    QCOMPARE(list->count(), 5);

    // Restore selected of one file: its .trashinfo comes back with it, and
    // both entries leave the list and the count.
    list->setCurrentRow(PathRow(list, EncodeSavedName(t + "files\\notes.tmp")));
    ControlOf<QPushButton>(w.window, "Command4")->click();
    QVERIFY(w.root.Exists(t + "files\\notes.tmp"));
    QVERIFY(w.root.Exists(t + "info\\notes.tmp.trashinfo"));
    QCOMPARE(ListedPaths(list), Sorted({EncodeSavedName(t + "files\\draft.tmp"),
                                        EncodeSavedName(t + "info\\draft.tmp.trashinfo"),
                                        SavedName("OTHER.TMP").toStdString()}));
    QCOMPARE(ControlOf<QLabel>(w.window, "Label5")->text(), QString(" 3"));

    // Restore all: each entry once, whichever half comes first; nothing is
    // left to refuse, and the window closes.
    ControlOf<QPushButton>(w.window, "Command5")->click();
    QVERIFY(w.root.Exists(t + "files\\draft.tmp"));
    QVERIFY(w.root.Exists(t + "info\\draft.tmp.trashinfo"));
    QCOMPARE(w.root.Read("C:\\WINDOWS\\TEMP\\OTHER.TMP"), std::string("other"));
    QVERIFY(ListSafeArea(w.root.host()).empty());
    // Accepts a window that has been deleted as well as one that is only unloaded. The null test
    // comes first, so a deleted window is never dereferenced.
    QVERIFY(w.window.isNull() || w.window->unloaded());
}

void SafeAreaWindowTest::aRefusedRestoreOrDeleteKeepsTheEntryAndTheCount_data() {
    // Only an index travels through the data table; the case with its functions is fetched again
    // from RefusalCases in the test itself.
    QTest::addColumn<int>("index");
    const std::vector<RefusalCase> cases = RefusalCases();
    for (int index = 0; index < static_cast<int>(cases.size()); ++index) {
        QTest::newRow(cases[static_cast<std::size_t>(index)].what) << index;
    }
}

void SafeAreaWindowTest::aRefusedRestoreOrDeleteKeepsTheEntryAndTheCount() {
    QFETCH(int, index);
    const RefusalCase c = RefusalCases()[static_cast<std::size_t>(index)];
    Window w;
    SaveFiles(w.root, {{"OTHER.TMP", "o"}});
    // Runs before the window opens, so that the entry is listed beside OTHER.TMP, the bystander
    // that must survive every case.
    const std::string entry = c.prepare(w.root);
    w.Open();
    SafeAreaWindow& s = *w.window;
    QCOMPARE(ControlOf<kelvanor::PathListBox>(&s, "List1")->count(), 2);
    // An empty std::function tests as false, so the cases that give nullptr skip this step.
    if (c.meanwhile) {
        c.meanwhile(w.root, entry);
    }
    // Filled only for the case that needs it. Being declared after w, it is destroyed before w,
    // while the root's folder is still there.
    std::optional<test::ReadOnlyBind> readOnly;
    if (c.readOnlySafeArea) {
        readOnly.emplace(w.root.HostPath(layout::kSafeArea));
        // Not every system lets a test make this mount. The row is then skipped, not failed, since
        // the refusal could not be set up.
        if (!readOnly->mounted()) {
            QSKIP(readOnly->why().c_str());
        }
    }
    // Taken after all preparations and just before the command, so that only the command's own
    // effect is compared. In the folder case it holds OTHER.TMP alone, because the folder is not
    // reported, while the window still lists both entries.
    const std::vector<std::string> saved = Sorted(ListSafeArea(w.root.host()));
    const std::string target = w.root.Read("C:\\WINDOWS\\TEMP\\A.TMP");
    ControlOf<kelvanor::PathListBox>(&s, "List1")
        ->setCurrentRow(PathRow(ControlOf<kelvanor::PathListBox>(&s, "List1"), entry));
    QCOMPARE(ControlOf<kelvanor::PathListBox>(&s, "List1")->SelectedPath(), entry);
    ControlOf<QPushButton>(&s, c.command)->click();
    // Nothing changed on disk, and the window says so.
    QCOMPARE(Sorted(ListSafeArea(w.root.host())), saved);
    QCOMPARE(w.root.Read("C:\\WINDOWS\\TEMP\\A.TMP"), target);
    QVERIFY(w.root.Exists(SavedCopyPath(entry)));
    // Compared with the two names and not with the snapshot above, which lacks the entry in the
    // folder case.
    QCOMPARE(ListedPaths(ControlOf<kelvanor::PathListBox>(&s, "List1")),
             Sorted({entry, EncodeSavedName("C:\\WINDOWS\\TEMP\\OTHER.TMP")}));
    QCOMPARE(ControlOf<QLabel>(&s, "Label5")->text(), QString(" 2"));
    QCOMPARE(ControlOf<QLabel>(&s, "Label3")->text(), QString(c.status));
}

void SafeAreaWindowTest::restoreAllKeepsTheRefusedEntriesListed() {
    Window w;
    SaveFiles(w.root, {{"A.TMP", "a"}});
    // Frees the place of A.TMP, so that its restore leaves no swapped file and the one entry that
    // remains can only be the refused B.TMP.
    std::filesystem::remove(w.root.HostPath("C:\\WINDOWS\\TEMP\\A.TMP"));
    w.root.Drive('C').Dir("GONE").File("B.TMP", "b");
    SaveToSafeArea(w.root.host(), "C:\\GONE\\B.TMP");
    std::filesystem::remove_all(w.root.HostPath("C:\\GONE"));
    w.Open();
    w.window->show();
    ControlOf<QPushButton>(w.window, "Command5")->click();
    QCOMPARE(w.root.Read("C:\\WINDOWS\\TEMP\\A.TMP"), std::string("a"));
    const std::vector<std::string> left{EncodeSavedName("C:\\GONE\\B.TMP")};
    QCOMPARE(ListSafeArea(w.root.host()), left);
    // The window stays open on what is left.
    QVERIFY(!w.window->unloaded());
    QCOMPARE(ListedPaths(ControlOf<kelvanor::PathListBox>(w.window, "List1")), left);
    QCOMPARE(ControlOf<QLabel>(w.window, "Label5")->text(), QString(" 1"));
    QCOMPARE(ControlOf<QLabel>(w.window, "Label3")->text(),
             QString("1 file(s) could not be restored !"));
}

void SafeAreaWindowTest::emptyKeepsTheRefusedEntriesListed() {
    Window w;
    SaveFiles(w.root, {{"A.TMP", "a"}, {"B.TMP", "b"}, {"C.TMP", "c"}});
    w.Open();
    w.window->show();
    QCOMPARE(ControlOf<kelvanor::PathListBox>(w.window, "List1")->count(), 3);
    const std::string refused = SavedName("B.TMP").toStdString();
    // Done after the window listed its three files; a folder put there earlier would not be listed
    // and Empty would never try it.
    PutFolderInPlaceOf(w.root, refused);
    ControlOf<QPushButton>(w.window, "Command1")->click();
    // The folder is not reported here, yet the entry has to stay in the window, so the list is
    // kept by what was refused and is not simply read again from disk.
    QVERIFY(ListSafeArea(w.root.host()).empty());
    // The file inside survived, so the delete did not work its way down into the folder.
    QVERIFY(w.root.Exists(SavedCopyPath(refused) + "\\INSIDE.TMP"));
    QVERIFY(!w.window->unloaded());
    QCOMPARE(ListedPaths(ControlOf<kelvanor::PathListBox>(w.window, "List1")),
             std::vector<std::string>{refused});
    QCOMPARE(ControlOf<QLabel>(w.window, "Label5")->text(), QString(" 1"));
    QCOMPARE(ControlOf<QLabel>(w.window, "Label3")->text(),
             QString("1 file(s) could not be deleted !"));
}

void SafeAreaWindowTest::fromTheResultsWindowAndBack() {
    TempRoot root;
    RecordingPrograms programs(root);
    programs.InstallNotices();
    // The configuration has to be on disk before Load is called, which the test requires to
    // succeed.
    WriteInitialConfiguration(root.host(), layout::kIniPath, "C:\\WINDOWS");
    SaveFiles(root, {{"A.TMP", "a"}});
    MainWindowState state;
    MainWindow main(root.host(), state);
    QVERIFY(main.Load());
    main.show();
    ResultsWindow* results = main.ShowResultsWindow();
    results->ShowScanCounts('D', platform::DriveKind::Fixed, 1, 2, 2);
    results->ShowFoundFiles(FoundOf({"D:\\ONE.TMP", "D:\\TWO.TMP"}));
    // The selected second row serves as a mark: finding it again at the end shows that the results
    // window was only hidden and not filled anew.
    ControlOf<PathListBox>(results, "List1")->setCurrentRow(1);
    QVERIFY(ControlOf<QPushButton>(results, "Command2")->isEnabled());

    ControlOf<QPushButton>(results, "Command2")->click();
    QVERIFY(!results->isVisible());
    SafeAreaWindow* safeArea = main.safeAreaWindow();
    QVERIFY(safeArea != nullptr && safeArea->isVisible());
    // Activating the main window closes the Safe Area window, and the results
    // window comes back as it was.
    QVERIFY(QTest::qWaitForWindowActive(safeArea));
    main.activateWindow();
    // Activation is reported through the event loop, so the closing is polled for.
    QTRY_VERIFY(main.safeAreaWindow() == nullptr);
    QVERIFY(results->isVisible());
    QCOMPARE(ControlOf<PathListBox>(results, "List1")->count(), 2);
    QCOMPARE(ControlOf<PathListBox>(results, "List1")->currentRow(), 1);
    QCOMPARE(ControlOf<QLabel>(results, "Label6")->text(), QString(" 2"));
}

void SafeAreaWindowTest::fromTheMainWindow() {
    TempRoot root;
    RecordingPrograms programs(root);
    programs.InstallNotices();
    WriteInitialConfiguration(root.host(), layout::kIniPath, "C:\\WINDOWS");
    MainWindowState state;
    MainWindow main(root.host(), state);
    QVERIFY(main.Load());
    // An empty Safe Area: a notice, no window.
    QTest::mouseClick(ControlOf<PictureButton>(&main, "Image9"), Qt::LeftButton);
    // The notice is a program of its own, so it is checked by the name of the one program that was
    // started.
    QCOMPARE(programs.Started(1), std::vector<std::string>{"ERR75.EXE"});
    QVERIFY(main.safeAreaWindow() == nullptr);

    SaveFiles(root, {{"A.TMP", "a"}});
    ResultsWindow* results = main.ShowResultsWindow();
    QTest::mouseClick(ControlOf<PictureButton>(&main, "Image9"), Qt::LeftButton);
    SafeAreaWindow* safeArea = main.safeAreaWindow();
    QVERIFY(safeArea != nullptr);
    QCOMPARE(ControlOf<kelvanor::PathListBox>(safeArea, "List1")->count(), 1);
    // Opened from the main window, the Safe Area leaves the results window visible, whereas
    // opening it from the results window hides that one.
    QVERIFY(results->isVisible());
    ControlOf<QPushButton>(safeArea, "Command6")->click();
    // Exit takes effect within the click itself, so no waiting is needed here, unlike closing by
    // activation.
    QVERIFY(main.safeAreaWindow() == nullptr);
    QVERIFY(results->isVisible());
}

// Supplies a main function with the QApplication that widgets need. The .moc include after it
// carries the meta-object code, which has to be compiled here because the class is defined in this
// source file and not in a header.
QTEST_MAIN(SafeAreaWindowTest)
#include "SafeAreaWindowTest.moc"
