// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's smaller commands: drive information, the disk tools,
// start at log-in, help, the web label, uninstall and the About window.
#include "app/MainWindow.h"
#include "core/Config.h"
#include "core/InstallLayout.h"
#include "filters/ExclusionWindow.h"
#include "filters/FilterCommands.h"
#include "filters/FilterWindows.h"
#include "results/ResultsWindow.h"
#include "safearea/SafeAreaWindow.h"
#include "scan/ScanNowWindow.h"
#include "services/AboutWindow.h"
#include "services/Controls.h"
#include "services/DriveInfo.h"
#include "services/PictureButton.h"
#include "support/ControlOf.h"
#include "support/RecordingPrograms.h"
#include "support/StartedProgram.h"
#include "support/TempRoot.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>

using kelvanor::test::ControlOf;

using namespace kelvanor;
using kelvanor::test::RecordingPrograms;
using kelvanor::test::TempRoot;

namespace {

namespace fs = std::filesystem;

// The constructor only lays out two drives, and each test calls Start() itself. This lets a test
// install programs, link drives or leave old files before the main window exists.
struct Program : test::StartedProgram {
    Program() : StartedProgram(false) {
        root.Drive('C').Dir("WINDOWS");
        root.Drive('D').File("A.TXT", "a");
    }

    // The entry lies in a folder of the host, outside the emulated drives, so tests check this
    // path with fs::exists and not with root.Exists(), which they give the program's own paths.
    std::string AutostartEntry() const {
        return root.host().autostartDirectory() + "/ZR Kelvanor.desktop";
    }
};

// Puts a desktop opener first on the PATH that records what it was asked to
// open in the recording programs' log; the old PATH comes back at the end.
class RecordingOpener {
public:
    // The old PATH is saved in the initialiser, before the body changes it. The root's path is
    // written into the script, so the root must exist first.
    explicit RecordingOpener(const TempRoot& root) : path_(qgetenv("PATH")) {
        QFile script(bin_.filePath("xdg-open"));
        script.open(QIODevice::WriteOnly);
        // Each call appends one line, "open " and the first argument, to started.log. Documents
        // opened and programs started so share one log and one count. The single quotes keep a
        // root path with spaces in one piece.
        script.write(QString("#!/bin/sh\necho \"open $1\" >> '%1/started.log'\n")
                         .arg(QString::fromStdString(root.path()))
                         .toUtf8());
        // Closing flushes the buffered text, so the script is complete on disk before anything can
        // run it.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", bin_.path().toUtf8() + ":" + path_);
    }
    // All tests run in one process, so a PATH left changed would reach the tests that follow.
    ~RecordingOpener() { qputenv("PATH", path_); }

private:
    QTemporaryDir bin_;
    QByteArray path_;
};

// A PATH of one folder: without an opener, or with one whose script body is
// `body` (xdg-open's status 3: no program for the document). The old PATH
// comes back.
class FailingOpener {
public:
    // With `openerExists` false the folder stays empty and `body` is ignored. The scripts work
    // even on this bare PATH, because /bin/sh is named in full and echo, exit and kill are built
    // into the shell.
    explicit FailingOpener(bool openerExists,
                           const QByteArray& body = "echo 'xdg-open: no method available for "
                                                    "opening' >&2\nexit 3\n")
        : path_(qgetenv("PATH")) {
        if (openerExists) {
            QFile script(bin_.filePath("xdg-open"));
            script.open(QIODevice::WriteOnly);
            script.write("#!/bin/sh\n" + body);
            script.close();
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // PATH is replaced here, not extended: an xdg-open installed on the machine would
        // otherwise be found and open a real document.
        qputenv("PATH", bin_.path().toUtf8());
    }
    ~FailingOpener() { qputenv("PATH", path_); }

private:
    QTemporaryDir bin_;
    QByteArray path_;
};

// The texts of the message boxes shown that say no program opens a
// document; `close` closes them once read.
QStringList NoOpenerMessages(bool close = false) {
    QStringList texts;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // The object name tells this box from other message boxes, and the visibility test leaves
        // out one that was closed but not yet deleted. A caller in a loop can so expect exactly
        // one box each time round.
        if (auto* box = qobject_cast<QMessageBox*>(window);
            box != nullptr && box->objectName() == "NoOpener" && box->isVisible()) {
            texts << box->text();
            if (close) {
                box->close();
            }
        }
    }
    return texts;
}

} // namespace

// Qt Test runs the private slots in the order declared. Each builds its own Program or TempRoot,
// so no test relies on what another left behind.
class ServicesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void driveSpaceStartsTheViewerOrReportsTheDrive();
    void diskToolsStartWithTheirDriveOrTheirNotice();
    void submitSetsAndDeletesTheAutostartEntry();
    void everyHelpButtonOpensTheHelpFile();
    void noProgramToOpenADocumentIsSaid();
    void uninstallPictureStartsTheCopyAndEndsAtOnce();
    void uninstallerMissingGetsItsNotice();
    void aboutWindowShowsItsTextsAndCloses();
};

void ServicesTest::driveSpaceStartsTheViewerOrReportsTheDrive() {
    Program program;
    program.programs.Install(layout::kSpaceViewer);
    program.root.LinkDrive('E', program.root.path() + "/nowhere");
    program.Start();
    program.SelectDrive('D');
    QCOMPARE(program.state.driveKind, platform::DriveKind::Fixed);
    QTest::mouseClick(ControlOf<PictureButton>(program.main.get(), "Image1"), Qt::LeftButton);
    // The list from Started() is cumulative and its argument is the number of entries expected so
    // far: one here, and two after the click on drive E, with WSPACE.EXE still first.
    QCOMPARE(program.programs.Started(1), std::vector<std::string>{"WSPACE.EXE"});
    const std::string info = program.root.Read(layout::kDriveInfoFile);
    // Only the first line and the closing drive line are compared; the text between them is not
    // checked. Both ends use CR LF line breaks.
    QVERIFY(info.starts_with("C:\\KELVANOR\\HDISK.BMP\r\n"));
    QVERIFY(info.ends_with("Drive - ( D )\r\n\r\n"));
    QCOMPARE(program.state.driveInfoPath, std::string(layout::kDriveInfoFile));

    // A letter whose link points nowhere: an unknown kind, the drive error, no viewer,
    // and the last drive information stays as it was.
    program.SelectDrive('E');
    QCOMPARE(program.state.driveLetter, 'E');
    QCOMPARE(program.state.driveKind, platform::DriveKind::Unknown);
    QTest::mouseClick(ControlOf<PictureButton>(program.main.get(), "Image1"), Qt::LeftButton);
    QCOMPARE(program.programs.Started(2), (std::vector<std::string>{"WSPACE.EXE", "ERR72.EXE"}));
    QVERIFY(program.root.Exists(layout::kDriveErrorFile));
    // `info` was read before the click on E, so equality shows that the failed request did not
    // rewrite the file for D.
    QCOMPARE(program.root.Read(layout::kDriveInfoFile), info);
}

void ServicesTest::diskToolsStartWithTheirDriveOrTheirNotice() {
    Program program;
    program.Start();
    // No tools in the Windows directory: the notice of a missing file, twice.
    QTest::mouseClick(ControlOf<PictureButton>(program.main.get(), "Image2"), Qt::LeftButton);
    QTest::mouseClick(ControlOf<PictureButton>(program.main.get(), "Image3"), Qt::LeftButton);
    QCOMPARE(program.programs.Started(2), (std::vector<std::string>{"ERR32.EXE", "ERR32.EXE"}));

    // The tools are added while the program runs. The same window that just gave two notices must
    // now start them, so a tool has to be looked up at each click and not once at start.
    program.programs.Install("C:\\WINDOWS\\scandskw.exe");
    program.programs.Install("C:\\WINDOWS\\defrag.exe");
    program.SelectDrive('D');
    QTest::mouseClick(ControlOf<PictureButton>(program.main.get(), "Image2"), Qt::LeftButton);
    // The log already holds two ERR32.EXE entries, so this start is the third and only the last
    // entry is compared.
    QCOMPARE(program.programs.Started(3).back(), std::string("scandskw.exe"));
    // The drive is read back through the host, as the log entry gives just the tool's name. D here
    // and C after the second tool show that each start replaces the drive stored before.
    QCOMPARE(ReadDiskToolDrive(program.root.host()), std::optional<char>('D'));
    program.SelectDrive('C');
    QTest::mouseClick(ControlOf<PictureButton>(program.main.get(), "Image3"), Qt::LeftButton);
    QCOMPARE(program.programs.Started(4).back(), std::string("defrag.exe"));
    QCOMPARE(ReadDiskToolDrive(program.root.host()), std::optional<char>('C'));
}

void ServicesTest::submitSetsAndDeletesTheAutostartEntry() {
    Program program;
    program.Start();
    QCheckBox* box = ControlOf<QCheckBox>(program.main.get(), "Check1");
    QPushButton* submit = ControlOf<QPushButton>(program.main.get(), "Command10");
    QVERIFY(!box->isChecked());
    // Ticked and cleared again before Submit: nothing changes.
    box->click();
    box->click();
    submit->click();
    QVERIFY(!fs::exists(program.AutostartEntry()));

    box->click();
    submit->click();
    QVERIFY(fs::exists(program.AutostartEntry()));
    const std::string entry = test::ReadHostFile(program.AutostartEntry());
    // The entry must hold the starter's path on the host, since the desktop that reads it knows
    // nothing of the emulated drive letters.
    QVERIFY(entry.find(program.root.HostPath(layout::kStarter)) != std::string::npos);

    // A second change in the same run reaches the folder too.
    box->click();
    submit->click();
    QVERIFY(!fs::exists(program.AutostartEntry()));
    // The box is left ticked and submitted on purpose: the next start has to find this entry in
    // order to show its box ticked.
    box->click();
    submit->click();
    QVERIFY(fs::exists(program.AutostartEntry()));

    // The next start shows the box ticked.
    program.Start();
    // The check box is looked up again, because `box` was found in the window of the first start.
    QVERIFY(ControlOf<QCheckBox>(program.main.get(), "Check1")->isChecked());
}

void ServicesTest::noProgramToOpenADocumentIsSaid() {
    TempRoot root;
    const QString help = QString::fromStdString(*root.host().HostPath(layout::kHelpFile));
    for (const bool openerExists : {false, true}) {
        // The opener lives for one pass of the loop, so the real PATH is back before the next pass
        // saves it.
        const FailingOpener opener(openerExists);
        OpenHelpFile(root.host());
        // The retry keeps the event loop running until the box is up. A count of exactly one also
        // shows that one failure does not bring two boxes.
        QTRY_COMPARE(NoOpenerMessages().size(), 1);
        // It names the file and what to install.
        const QStringList texts = NoOpenerMessages(true);
        QVERIFY(texts.at(0).contains(help));
        QVERIFY(texts.at(0).contains("web browser"));
    }
    // xdg-open ends as the program it started ends: a browser that fails or
    // is killed after it opened the page is no failure to open.
    for (const QByteArray& body :
         {QByteArray("exit 4\n"), QByteArray("exit 1\n"), QByteArray("kill -TERM $$\n")}) {
        // The last body makes the shell end itself by a signal, so there is no exit status at all,
        // unlike the two bodies that exit with 4 and 1.
        const FailingOpener opener(true, body);
        OpenHelpFile(root.host());
        // A box that must not appear cannot be waited for, so the test gives it 300 ms to show up.
        // The message of the check below names the script body that failed.
        QTest::qWait(300);
        QVERIFY2(NoOpenerMessages(true).isEmpty(), body.constData());
    }
}

void ServicesTest::everyHelpButtonOpensTheHelpFile() {
    Program program;
    // Declared after `program`, as it needs that root for its log, and so destroyed before it.
    RecordingOpener opener(program.root);
    program.Start();
    MainWindow& w = *program.main;
    const std::string help = "open " + program.root.HostPath(layout::kHelpFile);
    std::size_t opened = 0;
    // Each call raises the count and wants the log to be exactly that long, so a click that opens
    // nothing, or opens twice, fails. With one main window, five filter forms, four further
    // windows and the web label, the count ends at eleven. A failed QVERIFY2 returns only from the
    // lambda: the failure is recorded and the test goes on.
    auto expectOpened = [&](const char* where, const std::string& what) {
        const auto started = program.programs.Started(++opened);
        QVERIFY2(started.size() == opened && started.back() == what, where);
    };

    QTest::mouseClick(ControlOf<PictureButton>(&w, "Image4"), Qt::LeftButton);
    expectOpened("main window", help);
    const std::pair<QPushButton*, const char*> filterButtons[] = {
        {ControlOf<QPushButton>(&w, "Command1"), "Form2"},
        {ControlOf<QPushButton>(&w, "Command2"), "Form3"},
        {ControlOf<QPushButton>(&w, "Command3"), "Form4"},
        {ControlOf<QPushButton>(&w, "Command4"), "Form5"},
        {ControlOf<QPushButton>(&w, "Command5"), "Form6"}};
    for (const auto& [button, form] : filterButtons) {
        button->click();
        // Asked for after the click, so it is the form just opened. `form` serves both as the
        // object name expected and as the label of a failure.
        QWidget* window = w.filterCommands()->openWindow();
        QCOMPARE(window->objectName(), QString(form));
        window->findChild<QPushButton*>("Command2")->click();
        expectOpened(form, help);
    }
    ControlOf<QCheckBox>(&w, "Check2")->click();
    ControlOf<QPushButton>(&w, "Command11")->click();
    // exclusionWindow() is read only after both clicks above, which bring that window up.
    ControlOf<QPushButton>(w.exclusionWindow(), "Command4")->click();
    expectOpened("Form8", help);
    QTest::mouseClick(ControlOf<PictureButton>(&w, "Image8"), Qt::LeftButton);
    ControlOf<QPushButton>(w.scanNowWindow(), "Command2")->click();
    expectOpened("Form13", help);
    QTest::mouseClick(ControlOf<kelvanor::PictureButton>(w.ShowResultsWindow(), "Image6"),
                      Qt::LeftButton);
    expectOpened("Form10", help);
    // This window is built directly on the same host, not through the main window, so its help
    // request still lands in the shared log.
    SafeAreaWindow safeArea(program.root.host());
    QTest::mouseClick(ControlOf<kelvanor::PictureButton>(&safeArea, "Image1"), Qt::LeftButton);
    expectOpened("Form11", help);

    // The web label opens the local page, whatever it shows.
    QTest::mouseClick(ControlOf<QLabel>(&w, "Label9"), Qt::LeftButton);
    expectOpened("Label9", "open " + program.root.HostPath(layout::kWebPage));
}

void ServicesTest::uninstallPictureStartsTheCopyAndEndsAtOnce() {
    Program program;
    program.programs.Install(layout::kUninstaller);
    // A copy left from an earlier attempt is replaced.
    program.root.Drive('C').File("UNZRKELVA.EXE", "old copy");
    program.Start();
    // Written after Start(), so it is a work file that came up during the run, and the last check
    // can tell whether ending removed it.
    program.root.Drive('C').Dir("KELVANOR").File("SELFIL.XLT", "D:\\A.TXT\r\n");
    QTest::mouseClick(ControlOf<PictureButton>(program.main.get(), "Image6"), Qt::LeftButton);
    QCOMPARE(program.programs.Started(1), std::vector<std::string>{"UNZRKELVA.EXE"});
    // Equal contents show that the copy was made from the installed uninstaller and that the text
    // "old copy" is gone.
    QCOMPARE(program.root.Read(layout::kUninstallerCopy), program.root.Read(layout::kUninstaller));
    QVERIFY(program.main->endedForUninstall());
    QVERIFY(!program.main->isVisible());
    // No shutdown step ran: the work files stay for the uninstaller.
    QVERIFY(program.root.Exists(layout::kFileList));
}

void ServicesTest::uninstallerMissingGetsItsNotice() {
    Program program;
    program.Start();
    QTest::mouseClick(ControlOf<PictureButton>(program.main.get(), "Image6"), Qt::LeftButton);
    QCOMPARE(program.programs.Started(1), std::vector<std::string>{"ERR32.EXE"});
    // With no uninstaller to copy, nothing may be left in its place, and the program must stay
    // open and usable after the notice.
    QVERIFY(!program.root.Exists(layout::kUninstallerCopy));
    QVERIFY(!program.main->endedForUninstall());
    QVERIFY(program.main->isVisible());
}

void ServicesTest::aboutWindowShowsItsTextsAndCloses() {
    Program program;
    program.Start();
    ControlOf<QPushButton>(program.main.get(), "Command8")->click();
    AboutWindow* about = program.main->aboutWindow();
    QVERIFY(about != nullptr);
    QCOMPARE(about->objectName(), QString("Form12"));
    QCOMPARE(about->windowTitle(), QString("About"));
    QCOMPARE(ControlOf<QLabel>(about, "Label1")->text(), QString("ZR Kelvanor     version 2.0"));
    // For the two long texts only the opening words are compared, so a change further on in them
    // does not fail this test.
    QVERIFY(ControlOf<QLabel>(about, "Label3")
                ->text()
                .startsWith("ZR Kelvanor searches for then may clean files"));
    QVERIFY(ControlOf<QLabel>(about, "Label4")
                ->text()
                .startsWith("You can create and combine up to 100 filters ,"));
    QCOMPARE(ControlOf<QLabel>(about, "Label6")->text(),
             QString("ZR Kelvanor scans any drive, prevents problems, frees your disk space, and "
                     "displays disk and files information."));
    QCOMPARE(ControlOf<QLabel>(about, "Label2")->text(), QString("Copyright (c) 1998 ZR Kelvanor"));
    // Beside them, the licence the program is given under.
    const QString licence = ControlOf<QLabel>(about, "Licence")->text();
    QVERIFY(licence.contains("GPL-3.0-or-later"));
    QVERIFY(licence.contains("no warranty"));
    // QPointer turns null when its object is destroyed, so the check proves the window was deleted
    // and not merely hidden. `about` itself must not be used after the click.
    QPointer<AboutWindow> watched = about;
    ControlOf<QPushButton>(about, "Command1")->click();
    QTRY_VERIFY(watched.isNull());

    // Clicking the main window closes it.
    ControlOf<QPushButton>(program.main.get(), "Command8")->click();
    watched = program.main->aboutWindow();
    // The window has to be active first: only then does activating the main window take the focus
    // away from it, which is what stands in for the click here.
    QVERIFY(QTest::qWaitForWindowActive(watched.data()));
    program.main->activateWindow();
    QTRY_VERIFY(watched.isNull());
}

// The macro creates the QApplication that the widgets need before it runs the tests.
QTEST_MAIN(ServicesTest)
#include "ServicesTest.moc"
