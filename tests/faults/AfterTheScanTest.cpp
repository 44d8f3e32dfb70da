// SPDX-License-Identifier: GPL-3.0-or-later
// Found files that change between the scan and the command: one deleted, one
// replaced by a symbolic link to a read-only file outside every drive. Each
// command of the results window, and a restore from the Safe Area window,
// acts on the listed entries only, never reaches the file behind the link,
// and its summary tells what it did.
#include "core/InstallLayout.h"
#include "faults/FaultSupport.h"
#include "platform/ScratchMount.h"
#include "results/ResultsWindow.h"
#include "safearea/SafeArea.h"
#include "safearea/SafeAreaWindow.h"
#include "services/PathListBox.h"
#include "services/PictureButton.h"
#include "support/ControlOf.h"
#include "support/PathLists.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sys/stat.h>

using kelvanor::test::ControlOf;
using kelvanor::test::PathRow;

using namespace kelvanor;

namespace {

namespace fs = std::filesystem;

const char* const kListed[] = {"A.TMP", "B.TMP", "C.TMP", "D.TMP", "E.TMP"};

// Drive D with five temporary files and one the filters pass over, scanned
// through the windows; beside the drives a read-only file that no command
// may touch.
struct Scanned : test::StartedProgram {
    std::string outside;
    QStringList told;

    Scanned() : StartedProgram(false) {
        // Two more drives to choose after the scan: E does not answer, F may
        // be made a CD-ROM.
        root.LinkDrive('E', root.path() + "/unplugged");
        root.Drive('F');
        auto docs = root.Drive('D').Dir("DOCS");
        for (const char* name : kListed) {
            docs.File(name, std::string("contents of ") + name);
        }
        docs.File("KEEP.TXT", "kept");
        outside = root.path() + "/outside/PRECIOUS.TXT";
        fs::create_directories(root.path() + "/outside");
        std::ofstream(outside) << "precious";
        fs::permissions(outside, fs::perms::owner_read, fs::perm_options::replace);
        Start();
        if (!ScanThroughWindows('D')) {
            qFatal("the scan did not end");
        }
        dialogs.askYesNo = [](const QString&, const QString&) { return true; };
        dialogs.tell = [this](const QString&, const QString& text) { told << text; };
    }

    ResultsWindow* results() const { return main->resultsWindow(); }
    static std::string Path(const char* name) { return std::string("D:\\DOCS\\") + name; }

    // After the scan: A.TMP is deleted, B.TMP becomes a link to the file outside.
    void ChangeAfterTheScan() const {
        fs::remove(root.HostPath(Path("A.TMP")));
        SwapForLink(Path("B.TMP"));
    }
    void SwapForLink(const std::string& path) const {
        fs::remove(root.HostPath(path));
        fs::create_symlink(outside, root.HostPath(path));
    }
    bool IsLink(const char* name) const { return fs::is_symlink(root.HostPath(Path(name))); }

    void Select(const char* name) const {
        auto* list = ControlOf<PathListBox>(results(), "List1");
        const int row = PathRow(list, Path(name));
        QVERIFY(row >= 0);
        list->setCurrentRow(row);
    }

    // The file outside is as it was, and only the files of the drive that a
    // command may act on were touched.
    void ExpectOutsideUntouched() const {
        QCOMPARE(test::ReadHostFile(outside), std::string("precious"));
        struct stat st {};
        QCOMPARE(::lstat(outside.c_str(), &st), 0);
        QVERIFY(S_ISREG(st.st_mode));
        QCOMPARE(st.st_mode & 07777, 0400u);
        QCOMPARE(root.Read("D:\\DOCS\\KEEP.TXT"), std::string("kept"));
        // A saved copy is never the file behind a link: a link is saved as
        // a link.
        for (const std::string& name : ListSafeArea(root.host())) {
            const std::string saved = root.HostPath(SavedCopyPath(name));
            QVERIFY(fs::is_symlink(saved) || root.Read(SavedCopyPath(name)) != "precious");
        }
    }
};

} // namespace

class AfterTheScanTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void commandsActOnTheListedEntriesOnly_data();
    void commandsActOnTheListedEntriesOnly();
    void restoreReplacesTheLinkNotItsTarget();
    void theDriveChosenAtTheClickDecides_data();
    void theDriveChosenAtTheClickDecides();
};

void AfterTheScanTest::commandsActOnTheListedEntriesOnly_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<bool>("linkKept");
    QTest::addColumn<int>("saved");
    // The link is another entry than the file the scan listed at that path:
    // every command keeps it, says so, and never reaches its target.
    QTest::newRow("Clean all")
        << 0
        << "Deleted :  3 files\r\n1 file was kept: in use or changed since the scan\r\n" +
               QString::fromStdString(Scanned::Path("B.TMP"))
        << true << 0;
    QTest::newRow("Save then clean all")
        << 1
        << "Saved :  3  files\r\nDeleted :  3  files\r\n1 file was kept: in use or changed since "
           "the scan\r\n" +
               QString::fromStdString(Scanned::Path("B.TMP"))
        << true << 3;
    QTest::newRow("Delete selected file") << 2 << "" << true << 0;
    QTest::newRow("Save then clean selected") << 3 << "" << true << 0;
}

void AfterTheScanTest::commandsActOnTheListedEntriesOnly() {
    QFETCH(int, command);
    QFETCH(QString, summary);
    QFETCH(bool, linkKept);
    QFETCH(int, saved);
    Scanned program;
    ResultsWindow* window = program.results();
    QVERIFY(window != nullptr);
    QCOMPARE(ControlOf<PathListBox>(window, "List1")->count(), 5);
    program.ChangeAfterTheScan();

    switch (command) {
    case 0:
        QTest::mouseClick(ControlOf<kelvanor::PictureButton>(window, "Image2"), Qt::LeftButton);
        QVERIFY(test::AwaitBatch(window));
        break;
    case 1:
        QTest::mouseClick(ControlOf<kelvanor::PictureButton>(window, "Image1"), Qt::LeftButton);
        QVERIFY(test::AwaitBatch(window));
        break;
    default:
        // The link's entry stays on the list, selected, and the hint line
        // says why; the vanished file's entry leaves it.
        for (const char* name : {"B.TMP", "A.TMP"}) {
            program.Select(name);
            if (command == 2) {
                QTest::mouseClick(ControlOf<kelvanor::PictureButton>(window, "Image4"),
                                  Qt::LeftButton);
            } else {
                ControlOf<QPushButton>(window, "Command4")->click();
            }
            if (std::string_view(name) == "B.TMP") {
                QCOMPARE(ControlOf<PathListBox>(window, "List1")->SelectedPath(),
                         Scanned::Path("B.TMP"));
                QCOMPARE(ControlOf<QLabel>(window, "Label10")->text(),
                         QString("Kept: it changed since the scan"));
            }
        }
        QCOMPARE(ControlOf<PathListBox>(window, "List1")->count(), 4);
        QCOMPARE(ControlOf<QLabel>(window, "Label6")->text(), QString(" 4"));
        break;
    }

    QCOMPARE(program.told, summary.isEmpty() ? QStringList() : QStringList{summary});
    QCOMPARE(program.IsLink("B.TMP"), linkKept);
    QVERIFY(!program.root.Exists(Scanned::Path("A.TMP")));
    QCOMPARE(static_cast<int>(ListSafeArea(program.root.host()).size()), saved);
    // What the batch commands did to the three unchanged files is what
    // their summary says.
    if (command <= 1) {
        for (const char* name : {"C.TMP", "D.TMP", "E.TMP"}) {
            QVERIFY(!program.root.Exists(Scanned::Path(name)));
            if (saved > 0) {
                QCOMPARE(program.root.Read(SavedCopyPath(EncodeSavedName(Scanned::Path(name)))),
                         std::string("contents of ") + name);
            }
        }
    } else {
        for (const char* name : {"C.TMP", "D.TMP", "E.TMP"}) {
            QCOMPARE(program.root.Read(Scanned::Path(name)), std::string("contents of ") + name);
        }
    }
    program.ExpectOutsideUntouched();
}

void AfterTheScanTest::restoreReplacesTheLinkNotItsTarget() {
    Scanned program;
    QTest::mouseClick(ControlOf<kelvanor::PictureButton>(program.results(), "Image1"),
                      Qt::LeftButton);
    QVERIFY(test::AwaitBatch(program.results()));
    QCOMPARE(program.told, QStringList{"Saved :  5  files\r\nDeleted :  5  files"});
    // Before the restore, two targets became links to the file outside.
    program.SwapForLink(Scanned::Path("A.TMP"));
    program.SwapForLink(Scanned::Path("C.TMP"));

    QTest::mouseClick(ControlOf<PictureButton>(program.main.get(), "Image9"), Qt::LeftButton);
    SafeAreaWindow* safeArea = program.main->safeAreaWindow();
    QVERIFY(safeArea != nullptr);
    QCOMPARE(ControlOf<kelvanor::PathListBox>(safeArea, "List1")->count(), 5);
    ControlOf<QPushButton>(safeArea, "Command5")->click();

    for (const char* name : kListed) {
        QVERIFY(!program.IsLink(name));
        QCOMPARE(program.root.Read(Scanned::Path(name)), std::string("contents of ") + name);
    }
    // The two links the restore replaced are the saved copies of their names
    // now: links still, their target unread.
    std::vector<std::string> left = ListSafeArea(program.root.host());
    std::sort(left.begin(), left.end());
    QCOMPARE(left, (std::vector<std::string>{EncodeSavedName(Scanned::Path("A.TMP")),
                                             EncodeSavedName(Scanned::Path("C.TMP"))}));
    for (const std::string& name : left) {
        QCOMPARE(fs::read_symlink(program.root.HostPath(SavedCopyPath(name))).string(),
                 program.outside);
    }
    program.ExpectOutsideUntouched();
}

void AfterTheScanTest::theDriveChosenAtTheClickDecides_data() {
    QTest::addColumn<char>("drive");
    QTest::addColumn<int>("kind");
    QTest::newRow("an unknown drive") << 'E' << static_cast<int>(platform::DriveKind::Unknown);
    QTest::newRow("a CD-ROM drive") << 'F' << static_cast<int>(platform::DriveKind::CdRom);
}

void AfterTheScanTest::theDriveChosenAtTheClickDecides() {
    QFETCH(char, drive);
    QFETCH(int, kind);
    Scanned program;
    // A CD-ROM is told by its device: a small file system mounted on F from
    // a device named as the first CD drive is one.
    std::optional<test::ScratchMount> cdrom;
    if (drive == 'F') {
        cdrom.emplace(program.root.HostPath("F:\\"), test::ScratchMount::Tmpfs{"/dev/sr0"});
        if (!cdrom->mounted()) {
            QSKIP(cdrom->why().c_str());
        }
    }
    QPointer<ResultsWindow> window = program.results();
    auto* list = ControlOf<PathListBox>(window, "List1");
    QCOMPARE(list->count(), 5);
    // The drive is chosen in the main window after the scan of D.
    program.SelectDrive(drive);
    QCOMPARE(static_cast<int>(program.state.driveKind), kind);

    QTest::mouseClick(ControlOf<kelvanor::PictureButton>(window, "Image2"), Qt::LeftButton);
    QVERIFY(test::AwaitBatch(window));
    QVERIFY(window && !window->unloaded());
    QTest::mouseClick(ControlOf<kelvanor::PictureButton>(window, "Image1"), Qt::LeftButton);
    QVERIFY(test::AwaitBatch(window));
    QVERIFY(window && !window->unloaded());
    program.Select("A.TMP");
    QTest::mouseClick(ControlOf<kelvanor::PictureButton>(window, "Image4"), Qt::LeftButton);
    ControlOf<QPushButton>(window, "Command4")->click();
    QVERIFY(program.told.isEmpty());
    QCOMPARE(list->count(), 5);
    QCOMPARE(ControlOf<QLabel>(window, "Label6")->text(), QString(" 5"));
    for (const char* name : kListed) {
        QCOMPARE(program.root.Read(Scanned::Path(name)), std::string("contents of ") + name);
    }
    QVERIFY(ListSafeArea(program.root.host()).empty());
    // "+" still saves, and Remove from list still works.
    QTest::keyClick(list, '+');
    QCOMPARE(ListSafeArea(program.root.host()).size(), std::size_t(1));
    QTest::mouseClick(ControlOf<kelvanor::PictureButton>(window, "Image3"), Qt::LeftButton);
    QCOMPARE(list->count(), 4);

    // With the scanned drive chosen again, the commands act.
    program.SelectDrive('D');
    program.Select("B.TMP");
    QTest::mouseClick(ControlOf<kelvanor::PictureButton>(window, "Image4"), Qt::LeftButton);
    QVERIFY(!program.root.Exists(Scanned::Path("B.TMP")));
    QCOMPARE(list->count(), 3);
}

QTEST_MAIN(AfterTheScanTest)
#include "AfterTheScanTest.moc"
