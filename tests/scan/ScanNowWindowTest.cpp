// SPDX-License-Identifier: GPL-3.0-or-later
// A scan driven through the real windows: Start scanning on the main window,
// the Scan Now window's options and Continue, into the results window.
#include "scan/ScanNowWindow.h"
#include "app/MainWindow.h"
#include "core/InstallLayout.h"
#include "results/ResultsWindow.h"
#include "services/BusyHold.h"
#include "services/HoverHints.h"
#include "services/PathListBox.h"
#include "services/PictureButton.h"
#include "support/ControlOf.h"
#include "support/StartedProgram.h"
#include "support/TempRoot.h"

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <filesystem>

using kelvanor::test::ControlOf;

using namespace kelvanor;
using kelvanor::test::TempRoot;

namespace {

// Keeps the rows' order, so comparing the result checks the sequence too.
QStringList Entries(const PathListBox* list) {
    QStringList entries;
    for (int row = 0; row < list->count(); ++row) {
        entries << list->Text(row);
    }
    return entries;
}

// Drive D: 40 directories (the root and 39 below it) and 500 files, of which
// the initial filters find three, of 10, 0 and 2048 bytes.
void BuildExampleDrive(const TempRoot& root) {
    auto d = root.Drive('D');
    d.File("A.TMP", std::string(10, 'a'));
    int others = 0;
    for (int dir = 1; dir < 40; ++dir) {
        auto sub = d.Dir("DIR" + std::to_string(dir));
        for (int i = 0; i < 13 && others < 497; ++i, ++others) {
            sub.File("FILE" + std::to_string(i) + ".DAT", "data");
        }
    }
    d.Dir("DIR1").File("B.TMP", "");
    d.Dir("DIR2").File("C.TXT~", std::string(2048, 'c'));
}

} // namespace

class ScanNowWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void completeScanFillsTheResultsWindow();
    void fastScanIsOfferedOnlyAfterACompleteScan();
    void aDriveThatDoesNotAnswerIsReported();
    void scanNowWindowHasItsControlsAndCloses();
    void busyHoldKeepsClicksFromTheWindows();
    void aScanStoppedAtTheFolderLimitSaysSo();
    void eachFoundFileTellsWhichFilterFoundIt();
    void aScanLockThatCannotBeTakenStopsTheScan();
};

void ScanNowWindowTest::completeScanFillsTheResultsWindow() {
    test::StartedProgram program(false);
    BuildExampleDrive(program.root);
    program.Start();
    program.SelectDrive('D');
    QCOMPARE(program.state.driveLetter, 'D');
    ScanNowWindow* scanNow = program.OpenScanNow();
    QVERIFY(scanNow != nullptr);
    QVERIFY(ControlOf<QRadioButton>(scanNow, "Option1")->isChecked());
    QPointer<ScanNowWindow> watched = scanNow;
    QVERIFY(program.Continue(scanNow));

    ResultsWindow* results = program.main->resultsWindow();
    QVERIFY(results != nullptr);
    QVERIFY(results->isVisible());
    QCOMPARE(results->windowTitle(), QString("ZezuVozes  -  Drive ( D )"));
    QCOMPARE(ControlOf<QLabel>(results, "Label4")->text(), QString(" 40"));
    QCOMPARE(ControlOf<QLabel>(results, "Label5")->text(), QString(" 500"));
    QCOMPARE(ControlOf<QLabel>(results, "Label6")->text(), QString(" 3"));
    QCOMPARE(ControlOf<QLabel>(results, "Label9")->text(), QString(" 2058"));
    QCOMPARE(ControlOf<QLabel>(results, "Label10")->text(), QString(" ... / ... "));
    QVERIFY(!ControlOf<QProgressBar>(results, "ProgressBar1")->isVisible());
    QCOMPARE(Entries(ControlOf<PathListBox>(results, "List1")),
             QStringList({"D:\\A.TMP", "D:\\DIR1\\B.TMP", "D:\\DIR2\\C.TXT~"}));
    QCOMPARE(ControlOf<QLabel>(program.main.get(), "Label6")->text(),
             QString("Scanning Files ..."));
    // The directory list is the drive's saved tree now, and the Scan Now
    // window has gone.
    QCOMPARE(program.root.Read("C:\\KELVANOR\\DTree"), program.root.Read(layout::kDirList));
    QTRY_VERIFY(watched.isNull());
    // The program takes clicks again.
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

void ScanNowWindowTest::fastScanIsOfferedOnlyAfterACompleteScan() {
    test::StartedProgram program(false);
    BuildExampleDrive(program.root);
    program.Start();
    program.SelectDrive('D');
    ScanNowWindow* scanNow = program.OpenScanNow();
    // The fast scan option of the Scan Now window open now.
    auto fastScan = [&scanNow] { return ControlOf<QRadioButton>(scanNow, "Option2"); };
    QVERIFY(!fastScan()->isEnabled());
    QVERIFY(program.Continue(scanNow));

    // A directory made since is not visited by a fast scan, and hidden files
    // are not listed.
    program.root.Drive('D').Dir("NEWDIR").File("NEW.TMP", "n");
    program.root.Drive('D').Dir("DIR3").File(".HIDDEN.TMP", "h");
    scanNow = program.OpenScanNow();
    QVERIFY(fastScan()->isEnabled());
    QTest::mouseClick(fastScan(), Qt::LeftButton, {}, QPoint(6, fastScan()->height() / 2));
    QVERIFY(fastScan()->isChecked());
    QVERIFY(program.Continue(scanNow));
    ResultsWindow* results = program.main->resultsWindow();
    QCOMPARE(ControlOf<QLabel>(results, "Label5")->text(), QString(" 500"));
    QCOMPARE(Entries(ControlOf<PathListBox>(results, "List1")),
             QStringList({"D:\\A.TMP", "D:\\DIR1\\B.TMP", "D:\\DIR2\\C.TXT~"}));

    // A saved tree that holds no line: Continue does nothing and the window
    // stays open.
    program.root.Write("C:\\KELVANOR\\DTree", "");
    scanNow = program.OpenScanNow();
    QVERIFY(fastScan()->isEnabled());
    QTest::mouseClick(fastScan(), Qt::LeftButton, {}, QPoint(6, fastScan()->height() / 2));
    QPointer<ScanNowWindow> staying = scanNow;
    QVERIFY(program.Continue(scanNow));
    QTest::qWait(50);
    QVERIFY(!staying.isNull() && staying->isVisible());
    QCOMPARE(program.root.Read("C:\\KELVANOR\\DTree"), std::string());
    staying->close();

    // Another drive has no saved tree yet.
    program.SelectDrive('C');
    scanNow = program.OpenScanNow();
    QVERIFY(!fastScan()->isEnabled());
}

void ScanNowWindowTest::aDriveThatDoesNotAnswerIsReported() {
    test::StartedProgram program(false);
    program.root.LinkDrive('E', program.root.path() + "/no-such-stick");
    program.Start();
    program.SelectDrive('E');
    QCOMPARE(program.state.driveKind, platform::DriveKind::Unknown);
    program.root.Write(layout::kDriveErrorFile, "old\r\n");
    QVERIFY(program.OpenScanNow() == nullptr);
    QCOMPARE(program.programs.Started(1), std::vector<std::string>{"ERR72.EXE"});
    QCOMPARE(program.root.Read(layout::kDriveErrorFile),
             std::string("Error : Unknown drive ( E ) - unable to process -\r\n\r\n"));
}

void ScanNowWindowTest::scanNowWindowHasItsControlsAndCloses() {
    test::StartedProgram program(false);
    program.Start();
    ScanNowWindow* scanNow = program.OpenScanNow();
    QCOMPARE(scanNow->objectName(), QString("Form13"));
    QCOMPARE(scanNow->windowTitle(), QString("Scan Now ..."));
    QCOMPARE(scanNow->size(), QSize(234, 177));
    QCOMPARE(ControlOf<QLabel>(scanNow, "Label1")->text(), QString("Scan Now ..."));
    QCOMPARE(ControlOf<QRadioButton>(scanNow, "Option1")->text(),
             QString("Complete Drive Scan... (create a fresh information (directories))"));
    QCOMPARE(ControlOf<QRadioButton>(scanNow, "Option2")->text(),
             QString("Fast Drive Scan ... (use the saved information (directories))"));
    QCOMPARE(ControlOf<QPushButton>(scanNow, "Command1")->text(), QString("Continue"));
    QCOMPARE(ControlOf<QPushButton>(scanNow, "Command2")->text(), QString("?"));
    QCOMPARE(ControlOf<QPushButton>(scanNow, "Command3")->text(), QString("Exit"));
    QPointer<ScanNowWindow> watched = scanNow;
    ControlOf<QPushButton>(scanNow, "Command3")->click();
    QTRY_VERIFY(watched.isNull());

    // It goes as soon as another window of the program becomes active.
    watched = program.OpenScanNow();
    QVERIFY(QTest::qWaitForWindowActive(watched.data()));
    program.main->activateWindow();
    QTRY_VERIFY(watched.isNull());
}

void ScanNowWindowTest::busyHoldKeepsClicksFromTheWindows() {
    QPushButton button("Display");
    button.show();
    // Input is sent only once the button is on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    QSignalSpy clicked(&button, &QPushButton::clicked);
    QLabel hintLine("Building Directories information ...");
    HoverHints hints(&hintLine, true, nullptr);
    hints.Add(&button, "Display filter/list");
    {
        // The hold lasts as long as this block; its end restores the cursor and lets input through
        // again.
        BusyHold busy;
        // The pointer's moves write no hint over the progress text.
        QTest::mouseMove(&button);
        // Lets the events caused by the move be handled before the hint line is read.
        QTest::qWait(20);
        QCOMPARE(hintLine.text(), QString("Building Directories information ..."));
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        QTest::mouseClick(&button, Qt::LeftButton);
        // Space presses a focused button, so the hold has to stop keys as well as the mouse.
        QTest::keyClick(&button, Qt::Key_Space);
        QCOMPARE(clicked.count(), 0);
        // Closing is refused too while the hold lasts.
        button.close();
        QVERIFY(button.isVisible());
    }
    QVERIFY(QApplication::overrideCursor() == nullptr);
    QTest::mouseClick(&button, Qt::LeftButton);
    // Exactly one: the click and key press made during the hold are dropped, not delivered later.
    QCOMPARE(clicked.count(), 1);
}

void ScanNowWindowTest::aScanStoppedAtTheFolderLimitSaysSo() {
    test::StartedProgram program(false);
    // As many folders as a limit of 100 lets the scan list: the root and 99
    // below it, and one more.
    const std::string d = program.root.HostPath("D:\\");
    std::filesystem::create_directories(d);
    for (int dir = 0; dir < 100; ++dir) {
        std::filesystem::create_directory(d + "/F" + std::to_string(dir));
    }
    program.Start();
    program.state.directoryLimit = 100;
    program.SelectDrive('D');
    QVERIFY(program.Continue(program.OpenScanNow()));
    ResultsWindow* results = program.main->resultsWindow();
    QVERIFY(results != nullptr);
    QCOMPARE(ControlOf<QLabel>(results, "Label4")->text(), QString(" 100"));
    QVERIFY(ControlOf<QLabel>(results, "LimitNote")->isVisible());
    QCOMPARE(ControlOf<QLabel>(results, "LimitNote")->text(),
             QString("Folder limit: only the first 100 folders were searched"));

    // Two folders fewer: everything was searched, no note.
    std::filesystem::remove(d + "/F0");
    std::filesystem::remove(d + "/F1");
    QVERIFY(program.Continue(program.OpenScanNow()));
    QCOMPARE(ControlOf<QLabel>(results, "Label4")->text(), QString(" 99"));
    QVERIFY(!ControlOf<QLabel>(results, "LimitNote")->isVisible());

    // Without a limit, as the program scans: every folder, no note.
    program.state.directoryLimit = 0;
    for (int dir = 100; dir < 31'000; ++dir) {
        std::filesystem::create_directory(d + "/F" + std::to_string(dir));
    }
    QVERIFY(program.Continue(program.OpenScanNow()));
    QCOMPARE(ControlOf<QLabel>(results, "Label4")->text(), QString(" 30999"));
    QVERIFY(!ControlOf<QLabel>(results, "LimitNote")->isVisible());
}

// A scan lock that cannot be taken (here a directory in its place) is never
// taken for a free one: no scan writes the work files, and a box names the
// lock and why.
void ScanNowWindowTest::aScanLockThatCannotBeTakenStopsTheScan() {
    test::StartedProgram program(false);
    BuildExampleDrive(program.root);
    const std::string lock = program.root.path() + "/scan.lock";
    std::filesystem::create_directory(lock);
    program.root.Write(layout::kFileList, "an earlier scan's list\r\n");
    program.Start();
    program.SelectDrive('D');
    QVERIFY(program.Continue(program.OpenScanNow()));

    QVERIFY(program.main->resultsWindow() == nullptr);
    QCOMPARE(program.root.Read(layout::kFileList), std::string("an earlier scan's list\r\n"));
    QVERIFY(!program.root.Exists(layout::kFoundList));
    QVERIFY(!program.root.Exists("C:\\KELVANOR\\DTree"));
    auto* box = program.main->findChild<QMessageBox*>("LockFailed");
    QVERIFY(box != nullptr);
    QVERIFY(box->isVisible());
    QVERIFY2(box->text().startsWith("The scan cannot start.\n\nThe lock file\n" +
                                    QString::fromStdString(lock) + "\n"),
             qPrintable(box->text()));
    QVERIFY2(box->text().contains("cannot be taken: it is a directory, not a plain file."),
             qPrintable(box->text()));
    QVERIFY(QApplication::overrideCursor() == nullptr);
    box->close();
}

// Supplies main() with the application object the widgets need. The .moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(ScanNowWindowTest)
#include "ScanNowWindowTest.moc"

// Each row of the results list tells why its file was found, as its tool
// tip and its accessible description, and beside the row when the keyboard
// selects it; the list's texts and the window's layout stay as they were.
void ScanNowWindowTest::eachFoundFileTellsWhichFilterFoundIt() {
    test::StartedProgram program(false);
    BuildExampleDrive(program.root);
    program.Start();
    program.SelectDrive('D');
    QVERIFY(program.Continue(program.OpenScanNow()));
    ResultsWindow* results = program.main->resultsWindow();
    QVERIFY(results != nullptr);
    auto* list = ControlOf<PathListBox>(results, "List1");
    QCOMPARE(Entries(list), QStringList({"D:\\A.TMP", "D:\\DIR1\\B.TMP", "D:\\DIR2\\C.TXT~"}));
    const QStringList reasons = {
        "Selected by \"*.tmp\": the name matches \"*.tmp\"",
        "Selected by \"empty\": an empty file", // B.TMP is empty: that rule comes first
        "Selected by \"~*.*\": a backup (a name ending in \"~\") or an office program's "
        "temporary or owner file (a name beginning with \"~$\", or with \"~\" and ending in "
        "\".tmp\")",
    };
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(list);
    QVERIFY(accessible != nullptr);
    for (int row = 0; row < list->count(); ++row) {
        const QModelIndex index = list->model()->index(row, 0);
        QCOMPARE(index.data(Qt::ToolTipRole).toString(), reasons[row]);
        QCOMPARE(index.data(Qt::AccessibleDescriptionRole).toString(), reasons[row]);
        QAccessibleInterface* item = accessible->child(row);
        QVERIFY(item != nullptr);
        QCOMPARE(item->text(QAccessible::Description), reasons[row]);
    }
    QCOMPARE(list->geometry(), QRect(8, 160, 513, 173));

    results->activateWindow();
    list->setFocus();
    QTRY_VERIFY(list->hasFocus());
    QTest::keyClick(list, Qt::Key_End);
    QCOMPARE(list->currentRow(), 2);
    QTRY_COMPARE(QToolTip::text(), reasons[2]);
    QTest::keyClick(list, Qt::Key_Up);
    QCOMPARE(list->currentRow(), 1);
    QTRY_COMPARE(QToolTip::text(), reasons[1]);
}
