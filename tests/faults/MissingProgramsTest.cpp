// SPDX-License-Identifier: GPL-3.0-or-later
// The program with every notice program and companion gone from C:\KELVANOR
// and C:\WINDOWS, and no document opener on the desktop: start-up goes on or
// ends as it must, and every button that starts a program passes the missing
// one over in silence, goes on, and changes no file it should not.
#include "app/MainWindow.h"
#include "app/StartupWindows.h"
#include "core/Config.h"
#include "core/InstallLayout.h"
#include "faults/FaultSupport.h"
#include "results/ResultsWindow.h"
#include "services/AboutWindow.h"
#include "services/PathListBox.h"
#include "services/PictureButton.h"
#include "support/ControlOf.h"
#include "support/StartedProgram.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <set>

using kelvanor::test::ControlOf;

using namespace kelvanor;
using kelvanor::test::Lines;
using kelvanor::test::TempRoot;

namespace {

namespace fs = std::filesystem;

// The names in C:\KELVANOR.
std::set<std::string> InstallDirectory(const TempRoot& root) {
    const auto names = test::HostEntries(root.HostPath("C:\\KELVANOR"));
    return {names.begin(), names.end()};
}

// The program started on a root that holds its configuration and nothing
// else: no notice program, no viewer, no uninstaller, no disk tool, no
// picture, no help file.
struct Bare : test::StartedProgram {
    // `config` empty: no configuration file either.
    explicit Bare(const std::string& config) : StartedProgram(BareOptions(config)) {
        root.Drive('D').Dir("DOCS").File("A.TMP", "a").File("B.TXT", "b");
        root.LinkDrive('E', root.path() + "/unplugged");
        Start();
    }

    static Options BareOptions(const std::string& config) {
        Options options = Loaded(config.empty() ? nullptr : &config);
        options.notices = false;
        options.start = false;
        options.show = true;
        return options;
    }
};

// The installed program's configuration the main window's own tests use.
const std::string& kConfig = test::kMainWindowConfig;

} // namespace

class MissingProgramsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startUpGoesOnOrEndsAsItMust_data();
    void startUpGoesOnOrEndsAsItMust();
    void everyButtonGoesOnWithoutItsProgram();
    void scansWithMissingPiecesEnd();
};

void MissingProgramsTest::startUpGoesOnOrEndsAsItMust_data() {
    QTest::addColumn<QString>("config");
    QTest::addColumn<bool>("loaded");
    QTest::newRow("no configuration file") << QString() << false;
    QTest::newRow("no Windows directory")
        << QString::fromStdString(Lines({"[KelvanorEnh]", "INSTALL=X", "FILTER01=A,*.tmp"}))
        << false;
    QTest::newRow("no install flag")
        << QString::fromStdString(Lines({"[KelvanorEnh]", "WINDIR95=C:\\WINDOWS"})) << true;
    QTest::newRow("first start after setup")
        << QString::fromStdString(Lines({"[KelvanorEnh]", "INSTALL=1", "WINDIR95=C:\\WINDOWS"}))
        << true;
}

void MissingProgramsTest::startUpGoesOnOrEndsAsItMust() {
    QFETCH(QString, config);
    QFETCH(bool, loaded);
    test::NoDocumentOpener noOpener;
    Bare program(config.toStdString());
    QCOMPARE(program.loaded, loaded);
    QCOMPARE(program.main->isVisible(), loaded);
    if (InstallNotice* notice = program.main->installNotice()) {
        // Its readme opens with the desktop's opener, which is not there.
        ControlOf<QPushButton>(notice, "Command1")->click();
        QCOMPARE(program.root.Read(layout::kIniPath),
                 Lines({"[KelvanorEnh]", "INSTALL=X", "WINDIR95=C:\\WINDOWS", ""}));
    } else if (!config.isEmpty()) {
        QCOMPARE(program.root.Read(layout::kIniPath), config.toStdString());
    }
    // Nothing but the configuration file is in the install directory.
    QCOMPARE(InstallDirectory(program.root),
             config.isEmpty() ? std::set<std::string>{} : std::set<std::string>{"KELVANOR.INI"});
}

void MissingProgramsTest::everyButtonGoesOnWithoutItsProgram() {
    test::NoDocumentOpener noOpener;
    Bare program(kConfig);
    QVERIFY(program.loaded);
    MainWindow& w = *program.main;

    // The drive information is written for the viewer that is not there; a
    // drive that does not answer gets its drive error file.
    program.SelectDrive('D');
    QTest::mouseClick(ControlOf<PictureButton>(&w, "Image1"), Qt::LeftButton);
    QVERIFY(program.root.Read(layout::kDriveInfoFile).ends_with("Drive - ( D )\r\n\r\n"));
    program.SelectDrive('E');
    QTest::mouseClick(ControlOf<PictureButton>(&w, "Image1"), Qt::LeftButton);
    QCOMPARE(program.root.Read(layout::kDriveErrorFile),
             std::string("Error : Unknown drive ( E ) - unable to process -\r\n\r\n"));
    // Disk tools, help, the web page, the Safe Area with nothing saved, and
    // Start scanning on the drive that does not answer.
    QTest::mouseClick(ControlOf<PictureButton>(&w, "Image2"), Qt::LeftButton);
    QTest::mouseClick(ControlOf<PictureButton>(&w, "Image3"), Qt::LeftButton);
    QTest::mouseClick(ControlOf<PictureButton>(&w, "Image4"), Qt::LeftButton);
    QTest::mouseClick(ControlOf<QLabel>(&w, "Label9"), Qt::LeftButton);
    QTest::mouseClick(ControlOf<PictureButton>(&w, "Image9"), Qt::LeftButton);
    QVERIFY(w.safeAreaWindow() == nullptr);
    QTest::mouseClick(ControlOf<PictureButton>(&w, "Image8"), Qt::LeftButton);
    QVERIFY(w.scanNowWindow() == nullptr);
    // About opens its own window, which needs no program.
    ControlOf<QPushButton>(&w, "Command8")->click();
    QVERIFY(w.aboutWindow() != nullptr);
    ControlOf<QPushButton>(w.aboutWindow(), "Command1")->click();
    // Uninstall without the uninstaller: no copy, and the program goes on.
    QTest::mouseClick(ControlOf<PictureButton>(&w, "Image6"), Qt::LeftButton);
    QVERIFY(!w.endedForUninstall());
    QVERIFY(!program.root.Exists(layout::kUninstallerCopy));

    QVERIFY(w.isVisible());
    QCOMPARE(program.root.Read(layout::kIniPath), kConfig);
    QCOMPARE(InstallDirectory(program.root),
             (std::set<std::string>{"DDRIVE.XLT", "DVERR.XLT", "KELVANOR.INI"}));
    QCOMPARE(program.root.Read("D:\\DOCS\\A.TMP"), std::string("a"));
    QCOMPARE(test::HostEntries(program.root.HostPath("C:\\")),
             (std::vector<std::string>{"KELVANOR", "WINDOWS"}));
}

void MissingProgramsTest::scansWithMissingPiecesEnd() {
    test::NoDocumentOpener noOpener;
    Bare program(kConfig);
    QVERIFY(program.loaded);
    MainWindow& w = *program.main;
    auto scan = [&] {
        program.SelectDrive('D');
        QTest::mouseClick(ControlOf<PictureButton>(&w, "Image8"), Qt::LeftButton);
        ScanNowWindow* scanNow = w.scanNowWindow();
        QVERIFY(scanNow != nullptr);
        QSignalSpy finished(scanNow, &ScanNowWindow::scanFinished);
        ControlOf<QPushButton>(scanNow, "Command1")->click();
        QVERIFY(finished.wait(20000));
    };

    // The file list cannot be made (a folder stands in its place): the notice
    // that says so is not there either; no results window opens.
    fs::create_directory(program.root.HostPath(layout::kFileList));
    scan();
    QVERIFY(w.resultsWindow() == nullptr);
    fs::remove(program.root.HostPath(layout::kFileList));

    // The configuration file went away after start-up: the results window
    // shows the counters only.
    fs::remove(program.root.HostPath(layout::kIniPath));
    scan();
    ResultsWindow* results = w.resultsWindow();
    QVERIFY(results != nullptr);
    QCOMPARE(ControlOf<QLabel>(results, "Label5")->text(), QString(" 2"));
    QCOMPARE(ControlOf<QLabel>(results, "Label6")->text(), QString(" 0"));
    QCOMPARE(ControlOf<PathListBox>(results, "List1")->count(), 0);
    QVERIFY(w.isVisible());
    QCOMPARE(program.root.Read("D:\\DOCS\\A.TMP"), std::string("a"));
    QCOMPARE(program.root.Read("D:\\DOCS\\B.TXT"), std::string("b"));
}

QTEST_MAIN(MissingProgramsTest)
#include "MissingProgramsTest.moc"
