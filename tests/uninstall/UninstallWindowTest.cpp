// SPDX-License-Identifier: GPL-3.0-or-later
// The uninstall window and the progress window on system roots that
// kelvanor-setup installed into: the question, the marker written before any
// answer, "No", the close box, and "Yes" removing the installation and
// nothing else.

#include "uninstall/UninstallWindow.h"

#include "core/InstallLayout.h"
#include "core/SetupRecord.h"
#include "platform/RunKey.h"
#include "uninstall/InstalledRoot.h"
#include "uninstall/ProgressWindow.h"

#include "platform/ScratchMount.h"
#include "support/ControlOf.h"
#include "support/RecordingPrograms.h"
#include "support/TempRoot.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace kelvanor {
namespace {

using test::ControlOf;
using test::InstalledRoot;
using test::ReadHostFile;
using test::RecordingPrograms;
using test::Snapshot;

// Asks about the entry itself without following links, and does not throw when the lookup fails.
bool ExistsOnHost(const std::string& path) {
    std::error_code ignored;
    return fs::exists(fs::symlink_status(path, ignored));
}

// Short pauses, and a type database tool that records what it was given.
uninstall::UninstallOptions QuickOptions(const InstalledRoot& installed) {
    // The script lies outside the system root, so the snapshots of that root do not see it.
    const std::string tool = installed.outside() + "/bin/update-types";
    {
        // The inner block closes the script before it is run, because Linux refuses to execute a
        // file that is still open for writing. It logs its first argument without a line end, so
        // the log can be compared with the path as it is.
        std::ofstream script(tool);
        script << "#!/bin/sh\nprintf '%s' \"$1\" > '" << installed.outside() << "/bin/tool.log'\n";
    }
    // A file made by a stream is not executable, and without this the tool could not be started.
    fs::permissions(tool, static_cast<fs::perms>(0755), fs::perm_options::replace);
    uninstall::UninstallOptions options;
    options.shortcutPause = std::chrono::milliseconds(20);
    // The progress bar takes a hundred steps, so one millisecond each keeps that stage near a
    // tenth of a second.
    options.progressStep = std::chrono::milliseconds(1);
    options.typeDatabaseTool = tool;
    return options;
}

// Presses "Yes" and waits until the progress window has ended; the window is
// then destroyed, which waits for the removal of the install tree.
bool AnswerYesAndWait(std::unique_ptr<UninstallWindow>& window, int timeoutMs = 20000) {
    // A click runs its handler at once, so the progress window can be asked for on the next line.
    ControlOf<QPushButton>(window.get(), "Command1")->click();
    ProgressWindow* progress = window->progressWindow();
    // No progress window means that "Yes" started nothing, and waiting would only run into the
    // timeout.
    if (progress == nullptr) {
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    while (!progress->finished() && clock.elapsed() < timeoutMs) {
        // Waits with the event loop running; a plain sleep would stop the timers that carry the
        // progress window forward.
        QTest::qWait(10);
    }
    // Read before the reset, since the progress window is not to be used once the uninstall window
    // is gone. On a timeout this is false and the caller's check fails.
    const bool finished = progress->finished() && !progress->isVisible();
    window.reset();
    return finished;
}

} // namespace

// Qt Test runs each private slot below as a test of its own. Each makes its own installed root, so
// no test depends on what another has removed.
class UninstallWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void showsTheQuestionAndWritesTheMarkerBeforeAnyAnswer();
    void asksAboutTheSafeAreaWhenItHoldsFiles();
    void noStartsTheMainProgramWithTheMarkerInPlace();
    void theCloseBoxUninstallsNothing();
    void yesRemovesTheInstallationAndNothingElse();
    void yesWithoutAShortcutGoesOnWithoutThePause();
    void aMountedFileSystemKeepsItsFiles();
    void aMountedInstallDirectoryOrSafeAreaKeepsItsFiles();
    void closingTheProgressWindowEndsTheUninstaller();
};

void UninstallWindowTest::showsTheQuestionAndWritesTheMarkerBeforeAnyAnswer() {
    InstalledRoot installed;
    UninstallWindow window(installed.host());
    QCOMPARE(window.objectName(), QString("Form1"));
    QCOMPARE(window.windowTitle(), QString("Uninstall"));
    // The window offers neither of these two buttons, and the flags are the only place where this
    // can be read.
    QVERIFY(!(window.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(window.windowFlags() & Qt::WindowMaximizeButtonHint));
    // Each control carries its form name, as the black-box tests find it.
    auto* question = window.findChild<QLabel*>("Label1");
    // A missing control has to end the test here, before the pointer is used.
    QVERIFY(question != nullptr);
    QCOMPARE(question->text(), QString("Do you really want to uninstall ZR Kelvanor ?"));
    QVERIFY(question->font().bold());
    auto* yes = window.findChild<QPushButton*>("Command1");
    QVERIFY(yes != nullptr);
    QCOMPARE(yes->text(), QString("Yes"));
    auto* no = window.findChild<QPushButton*>("Command2");
    QVERIFY(no != nullptr);
    QCOMPARE(no->text(), QString("No"));
    QVERIFY(window.findChild<QLabel*>("Image1") != nullptr);
    // No button was pressed and the window was not even shown: building it is enough to write the
    // marker.
    QCOMPARE(installed.root().Read(layout::kSplashMarker), std::string("Don't load form4\r\n"));
}

void UninstallWindowTest::asksAboutTheSafeAreaWhenItHoldsFiles() {
    InstalledRoot installed;
    // The file has to be there before the window is built, because the question is read right
    // after that.
    installed.root().Drive('C').Dir("KELVANOR/SaveArea").File("C#!A.TMP", "saved");
    UninstallWindow window(installed.host());
    QCOMPARE(ControlOf<QLabel>(&window, "Label1")->text(),
             QString("          There are files in Safe Area ...\r\n\r\n"
                     "           Do you want to continue ?"));
}

void UninstallWindowTest::noStartsTheMainProgramWithTheMarkerInPlace() {
    InstalledRoot installed;
    RecordingPrograms programs(installed.root());
    // Puts the recording program in place of the installed one before the snapshot, so that this
    // change is not taken for one made by "No".
    programs.Install(layout::kMainProgram);
    UninstallWindow window(installed.host());
    window.show();
    // Taken with the window already built, so the marker belongs to the state that has to stay the
    // same.
    const auto before = Snapshot(installed.root().path());
    ControlOf<QPushButton>(&window, "Command2")->click();
    // Exactly one start, and without arguments.
    QCOMPARE(programs.Started(1), std::vector<std::string>{"ZRKELVA.EXE"});
    QVERIFY(!window.isVisible());
    QVERIFY(window.progressWindow() == nullptr);
    QCOMPARE(installed.root().Read(layout::kSplashMarker), std::string("Don't load form4\r\n"));
    // The log of started programs is the one file that may differ, as the start itself writes it.
    QVERIFY(Snapshot(installed.root().path(), {installed.root().path() + "/started.log"}) ==
            before);
}

void UninstallWindowTest::theCloseBoxUninstallsNothing() {
    InstalledRoot installed;
    RecordingPrograms programs(installed.root());
    programs.Install(layout::kMainProgram);
    // Gives the uninstaller a Run value to lose, so that the snapshot can show that it was kept.
    QCOMPARE(platform::SetRunValue(installed.host(), layout::kRunValueName, layout::kStarter), 0);
    auto window = std::make_unique<UninstallWindow>(installed.host());
    window->show();
    // Both snapshots come after the window is shown and before it is closed, so they cover exactly
    // what closing does.
    const auto root = Snapshot(installed.root().path());
    const auto outside = Snapshot(installed.outside());
    QVERIFY(window->close());
    // Leaves time for anything that closing might have set going through the event loop.
    QTest::qWait(100);
    // The window is destroyed before the comparison, so whatever its destruction does is covered
    // as well.
    window.reset();
    QVERIFY(Snapshot(installed.root().path()) == root);
    QVERIFY(Snapshot(installed.outside()) == outside);
    QVERIFY(programs.Started(0, 0).empty());
    QCOMPARE(installed.root().Read(layout::kSplashMarker), std::string("Don't load form4\r\n"));
}

void UninstallWindowTest::yesRemovesTheInstallationAndNothingElse() {
    InstalledRoot installed;
    installed.WriteEarlierTypes();
    const test::TempRoot& root = installed.root();
    QCOMPARE(platform::SetRunValue(installed.host(), layout::kRunValueName, layout::kStarter), 0);
    // Same program under another name: only the uninstaller's own value may go.
    QCOMPARE(platform::SetRunValue(installed.host(), "Another program", layout::kStarter), 0);
    // The copy lies outside the install directory and is expected to survive, as the check near
    // the end shows.
    root.Write(layout::kUninstallerCopy, ReadHostFile(root.HostPath(layout::kUninstaller)));
    const auto install = root.Drive('C').Dir("KELVANOR");
    // The install directory gets files that a fresh installation need not have, so the removal has
    // to take the whole tree and not a fixed list of names.
    install.File("FNDFIL.XLT", "C:\\WINDOWS\\A.TMP\r\n").File("CTree", "C:\\\r\n");
    install.Dir("SaveArea")
        .File("C#!WINDOWS#!A.TMP", "a")
        .File("READONLY", "r")
        .Chmod("READONLY", 0444)
        .File(".hidden", "h")
        .Dir("LEFT/OVER")
        .File("X", "x");
    // Links inside the install directory and the Safe Area lead out of the
    // system root; their targets stay as they are.
    const std::string canary = installed.MakeCanary("canary");
    // A second folder, for the link in the Safe Area, so that damage through either link shows up
    // by itself.
    const std::string savedCanary = installed.MakeCanary("saved-canary");
    install.Symlink("LINKED", canary).Symlink("LINKEDFILE", canary + "/KEEP.TXT");
    install.Dir("SaveArea").Symlink("LINKED", savedCanary);
    root.Drive('C').Dir("USER").File("LETTER.TXT", "mine");

    uninstall::UninstallOptions options = QuickOptions(installed);
    // Longer than the quick values, so that the first stage stays long enough to be looked at and
    // the total time can be checked.
    options.shortcutPause = std::chrono::milliseconds(1000);
    options.progressStep = std::chrono::milliseconds(50);
    auto window = std::make_unique<UninstallWindow>(installed.host(), options);
    window->show();
    // Leaves out the install directory and the Run values, which are meant to change. The shortcut
    // stays in the snapshot and is taken out by name later, so its removal is checked as one exact
    // difference.
    const auto rootBefore = Snapshot(root.path(), {install.HostPath(), root.path() + "/autostart"});
    const auto outsideBefore =
        Snapshot(installed.outside(), {installed.menuEntry(), installed.typesPackage(),
                                       installed.outside() + "/bin/tool.log"});

    QElapsedTimer clock;
    clock.start();
    ControlOf<QPushButton>(window.get(), "Command1")->click();
    ProgressWindow* progress = window->progressWindow();
    QVERIFY(progress != nullptr);
    QCOMPARE(progress->objectName(), QString("Form2"));
    QCOMPARE(progress->windowTitle(), QString("Uninstall"));
    QVERIFY(progress->isVisible());
    QVERIFY(!window->isVisible());
    // From here to the first wait no events are handled, so these are the texts of the first stage
    // as the click left them.
    QCOMPARE(ControlOf<QLabel>(progress, "Label1")->text(), QString("...  Uninstalling ..."));
    QCOMPARE(ControlOf<QLabel>(progress, "Label2")->text(), QString("1 - WinSys"));
    QCOMPARE(ControlOf<QLabel>(progress, "Label3")->text(), QString("Status  :"));
    QCOMPARE(ControlOf<QLabel>(progress, "Label4")->text(), QString(" System ..."));
    QVERIFY(ControlOf<QLabel>(progress, "Label4")->isVisible());
    // The bar is hidden in the first stage, though it already exists under its form name.
    QVERIFY(!ControlOf<QProgressBar>(progress, "ProgressBar1")->isVisible());
    for (const char* name : {"Image1", "Image2", "ProgressBar1"}) {
        QVERIFY2(progress->findChild<QWidget*>(name) != nullptr, name);
    }
    // The text changes once the shortcut's pause of one second is over; ten seconds leave room for
    // a slow machine.
    QTRY_COMPARE_WITH_TIMEOUT(ControlOf<QLabel>(progress, "Label2")->text(),
                              QString("2 - Program files"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(progress->finished(), 20000);
    QVERIFY(!ControlOf<QLabel>(progress, "Label4")->isVisible());
    QCOMPARE(ControlOf<QProgressBar>(progress, "ProgressBar1")->value(), 100);
    QVERIFY(!progress->isVisible());
    // The shortcut's pause and a hundred steps of 50 ms.
    QVERIFY2(clock.elapsed() >= 6000, qPrintable(QString::number(clock.elapsed())));
    // Has to come before the checks on the files: destroying the window waits for the removal of
    // the install tree, which may still be running when the progress window ends.
    window.reset();

    QVERIFY(!root.Exists(layout::kInstallDir));
    QVERIFY(root.Exists(layout::kUninstallerCopy));
    QVERIFY(!root.Exists(layout::kShortcutPath));
    QVERIFY(!platform::RunValueExists(installed.host(), layout::kRunValueName));
    QVERIFY(platform::RunValueExists(installed.host(), "Another program"));
    QVERIFY(!ExistsOnHost(installed.menuEntry()));
    QVERIFY(!ExistsOnHost(installed.typesPackage()));
    // The tool was given the database folder and not the package, so the log holds the data folder
    // with /mime added.
    QCOMPARE(ReadHostFile(installed.outside() + "/bin/tool.log"), installed.dataHome() + "/mime");
    // Nothing else changed, inside the system root or outside it.
    auto rootAfter = Snapshot(root.path(), {install.HostPath(), root.path() + "/autostart"});
    // Erasing a missing key changes nothing and gives no error, so the shortcut has to be proved
    // present first.
    QVERIFY(rootBefore.contains("drives/C/WINDOWS/Start Menu/Programs/ZR KELVANOR.LNK"));
    auto expected = rootBefore;
    expected.erase("drives/C/WINDOWS/Start Menu/Programs/ZR KELVANOR.LNK");
    // Equality in both directions: a file that was added would fail here just as one that was
    // lost.
    QVERIFY(rootAfter == expected);
    QVERIFY(Snapshot(installed.outside(), {installed.menuEntry(), installed.typesPackage(),
                                           installed.outside() + "/bin/tool.log"}) ==
            outsideBefore);
    // The contents show that the removal took the links but went through neither of them.
    QCOMPARE(ReadHostFile(canary + "/KEEP.TXT"), std::string("keep me"));
    QCOMPARE(ReadHostFile(savedCanary + "/inner/ALSO.TXT"), std::string("keep me too"));
}

void UninstallWindowTest::yesWithoutAShortcutGoesOnWithoutThePause() {
    InstalledRoot installed;
    fs::remove(installed.root().HostPath(layout::kShortcutPath));
    uninstall::UninstallOptions options = QuickOptions(installed);
    // Set above the limit of 4000 ms checked below, so that taking the pause even once would fail
    // the test.
    options.shortcutPause = std::chrono::milliseconds(5000);
    auto window = std::make_unique<UninstallWindow>(installed.host(), options);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(AnswerYesAndWait(window));
    QVERIFY2(clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!installed.root().Exists(layout::kInstallDir));
    // Without the shortcut the menu entry is not known, and stays.
    QVERIFY(ExistsOnHost(installed.menuEntry()));
}

void UninstallWindowTest::aMountedFileSystemKeepsItsFiles() {
    InstalledRoot installed;
    const auto install = installed.root().Drive('C').Dir("KELVANOR");
    install.Dir("MNT");
    test::ScratchMount mount(install.HostPath() + "/MNT", "size=1m");
    if (!mount.mounted()) {
        QSKIP(mount.why().c_str());
    }
    // Written after the mount, so both files lie on the mounted file system, one of them a level
    // deeper.
    install.Dir("MNT/SUB").File("ON.TMPFS", "kept");
    install.Dir("MNT").File("TOP.TMPFS", "kept too");
    auto window = std::make_unique<UninstallWindow>(installed.host(), QuickOptions(installed));
    QVERIFY(AnswerYesAndWait(window));
    QCOMPARE(ReadHostFile(install.HostPath() + "/MNT/SUB/ON.TMPFS"), std::string("kept"));
    QCOMPARE(ReadHostFile(install.HostPath() + "/MNT/TOP.TMPFS"), std::string("kept too"));
    // Only the mount point is left of the install directory; what lay beside it is gone.
    QCOMPARE(test::HostEntries(install.HostPath()), std::vector<std::string>{"MNT"});
    QVERIFY(!installed.root().Exists(layout::kSafeArea));
}

void UninstallWindowTest::aMountedInstallDirectoryOrSafeAreaKeepsItsFiles() {
    // A folder of the user's bind-mounted on the Safe Area, then on the install
    // directory itself: from the question to the end, nothing in it changes.
    for (const char* mountedOn : {"KELVANOR/SaveArea", "KELVANOR"}) {
        InstalledRoot installed;
        const std::string directory = installed.root().Drive('C').Dir(mountedOn).HostPath();
        const std::string canary = installed.MakeCanary("bound");
        for (const char* name : {"C#!A.TMP", "ZRKELVA.EXE", "REG.HWD"}) {
            // Written into the folder before it is mounted, so the files show through the mount.
            // One has the name of the installed main program.
            std::ofstream(canary + "/" + name) << "the user's";
        }
        const auto before = Snapshot(canary);
        {
            // The mount lasts to the end of this block. The folder is compared through the mount
            // first and once more by its own path afterwards.
            test::BindMount mount(canary, directory);
            if (!mount.mounted()) {
                QSKIP(mount.why().c_str());
            }
            auto window =
                std::make_unique<UninstallWindow>(installed.host(), QuickOptions(installed));
            QVERIFY(AnswerYesAndWait(window));
            QVERIFY2(Snapshot(directory) == before, mountedOn);
        }
        QVERIFY2(Snapshot(canary) == before, mountedOn);
        // The shortcut and its menu entry lie outside the mount, so a mounted install directory
        // does not keep them.
        QVERIFY(!installed.root().Exists(layout::kShortcutPath));
        QVERIFY(!ExistsOnHost(installed.menuEntry()));
    }
}

void UninstallWindowTest::closingTheProgressWindowEndsTheUninstaller() {
    InstalledRoot installed;
    installed.root().Drive('C').Dir("KELVANOR/SaveArea").File("C#!A.TMP", "saved");
    // Built after the Safe Area file is in place and never shown: the click works on a hidden
    // window too.
    auto window = std::make_unique<UninstallWindow>(installed.host(), QuickOptions(installed));
    ControlOf<QPushButton>(window.get(), "Command1")->click();
    ProgressWindow* progress = window->progressWindow();
    QVERIFY(progress != nullptr);
    // Closed before the search has reported: no further step runs.
    QVERIFY(progress->close());
    // With the quick options the pause and the hundred steps take about 120 ms, so a step that
    // still ran would have left its traces by now.
    QTest::qWait(300);
    // Closing ends the run without completing it, so the window must not report itself as
    // finished.
    QVERIFY(!progress->finished());
    window.reset();
    // After the destruction, which would wait for a removal under way: the program, the saved file
    // and the menu entry are all still there.
    QVERIFY(installed.root().Exists(layout::kMainProgram));
    QVERIFY(installed.root().Exists("C:\\KELVANOR\\SaveArea\\C#!A.TMP"));
    QVERIFY(ExistsOnHost(installed.menuEntry()));
}

} // namespace kelvanor

// Creates the application object that the widgets need and runs the slots. The class is declared
// in a source file and not in a header, so its generated moc code has to be included at the end.
QTEST_MAIN(kelvanor::UninstallWindowTest)
#include "UninstallWindowTest.moc"
