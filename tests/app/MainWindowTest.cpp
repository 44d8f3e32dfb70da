// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's start-up, controls, hints and shutdown, driven through
// the real window on a temporary system root.
#include "app/MainWindow.h"
#include "app/StartupWindows.h"
#include "core/InstallLayout.h"
#include "platform/Install.h"
#include "platform/RunKey.h"
#include "platform/ScratchMount.h"
#include "services/PictureButton.h"
#include "support/ControlOf.h"
#include "support/RecordingPrograms.h"
#include "support/StartedProgram.h"
#include "support/TempRoot.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <filesystem>
#include <optional>

#include <sys/wait.h>
#include <unistd.h>

using namespace kelvanor;
using kelvanor::test::ControlOf;
using kelvanor::test::kMainWindowConfig;
using kelvanor::test::Lines;
using kelvanor::test::RecordingPrograms;
using kelvanor::test::StartedProgram;
using kelvanor::test::TempRoot;

// Qt Test calls these private slots one by one in the order declared, and they share no fields. A
// test either takes a program already started from StartedProgram::Loaded, or builds a TempRoot, a
// MainWindowState and a MainWindow by hand where drives, markers or pictures must be in place
// before Load. The window goes on writing to the state it was given, as the checks of driveLetter
// after a new choice show, so root and state are declared before the window and outlive it. Tests
// that look at a second start make a second window on the same root.
class MainWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void missingConfigurationEndsTheProgramThroughErr20();
    void missingWindowsDirectoryEndsTheProgramThroughErr47();
    void missingInstallFlagStartsErr70AndGoesOn();
    void installFlagShowsTheNoticeOnceAndMarksTheFile();
    void startupFillsTheWindowsValuesAndControls();
    void aVolumeMountedLaterGetsTheNextFreeLetter();
    void theDriveListTellsEachDriveByItsLabel();
    void aChosenLetterThatVanishedGivesWayToTheDriveShown();
    void controlsStandAtTheirPlacesWithTheirCaptions();
    void splashMarkerSkipsTheSplashOnce();
    void runValueTicksTheStartupOption();
    void hoverHintsFollowThePointer();
    void missingReleasedBitmapLeavesThePressedOne();
    void shutdownDeletesTheThreeWorkFiles();
    void startupRemovesTheTemporariesOfEndedProcesses();
};

void MainWindowTest::missingConfigurationEndsTheProgramThroughErr20() {
    // With no configuration at all, Load gives up before the window shows. The list of started
    // programs is compared as a whole, so a second notice next to ERR20.EXE would fail the test
    // too.
    StartedProgram start(StartedProgram::Loaded(nullptr));
    QVERIFY(!start.loaded);
    QCOMPARE(start.programs.Started(1), std::vector<std::string>{"ERR20.EXE"});
    QVERIFY(!start.main->isVisible());
}

void MainWindowTest::missingWindowsDirectoryEndsTheProgramThroughErr47() {
    // The install flag and a filter are there, so WINDIR95 is the one entry the start lacks and
    // err47.exe the one program expected.
    const std::string config = Lines({"[KelvanorEnh]", "INSTALL=X", "FILTER01=A,*.tmp"});
    StartedProgram start(StartedProgram::Loaded(&config));
    QVERIFY(!start.loaded);
    QCOMPARE(start.programs.Started(1), std::vector<std::string>{"err47.exe"});
}

void MainWindowTest::missingInstallFlagStartsErr70AndGoesOn() {
    // The reverse of the case before: WINDIR95 is given and INSTALL is not. This gap does not stop
    // the start. The flag becomes the text "NOT", and the tool paths are still built from the
    // Windows directory, here C:\WINDOWS plus \scandskw.exe.
    const std::string config = Lines({"[KelvanorEnh]", "WINDIR95=C:\\WINDOWS"});
    StartedProgram start(StartedProgram::Loaded(&config));
    QVERIFY(start.loaded);
    QCOMPARE(start.programs.Started(1), std::vector<std::string>{"err70.exe"});
    QCOMPARE(start.state.installFlag, std::string("NOT"));
    QCOMPARE(start.state.scandiskPath, std::string("C:\\WINDOWS\\scandskw.exe"));
}

void MainWindowTest::installFlagShowsTheNoticeOnceAndMarksTheFile() {
    // The key is in lower case on purpose of the check below: it is found whatever its case, and
    // the rewritten file has it as INSTALL=X in the same place, between the section name and
    // WINDIR95, with the other entries unchanged.
    const std::string config =
        Lines({"[KelvanorEnh]", "install=1", "WINDIR95=C:\\WINDOWS", "FILTER01=A,*.tmp"});
    StartedProgram start(StartedProgram::Loaded(&config));
    QVERIFY(start.loaded);
    InstallNotice* notice = start.main->installNotice();
    QVERIFY(notice != nullptr);
    QVERIFY(notice->isVisible());
    QCOMPARE(notice->windowTitle(), QString("ZR Kelvanor - Install"));
    QCOMPARE(ControlOf<QLabel>(notice, "Label1")->text(),
             QString("ZR Kelvanor has been successfully installed !"));
    QCOMPARE(ControlOf<QPushButton>(notice, "Command1")->text(), QString("Display readme.doc"));
    QCOMPARE(start.root.Read(layout::kIniPath),
             Lines({"[KelvanorEnh]", "INSTALL=X", "WINDIR95=C:\\WINDOWS", "FILTER01=A,*.tmp", ""}));
    notice->close();

    // The next start shows no notice.
    MainWindowState again;
    // The state is new and only the root is shared, so the mark in the file is all that can tell
    // this window that the notice has been shown.
    MainWindow second(start.root.host(), again);
    QVERIFY(second.Load());
    QVERIFY(second.installNotice() == nullptr);
}

void MainWindowTest::aVolumeMountedLaterGetsTheNextFreeLetter() {
    // The host's root is a scratch folder, so that the sticks mounted under
    // its media/<user> are this test's alone.
    TempRoot root;
    root.Write(layout::kIniPath, kMainWindowConfig);
    // Only hostRoot is replaced; the other places stay as the environment gives them. The places
    // must be set before Load, because Load already gives letters to the volumes it finds.
    platform::UserPlaces places = platform::UserPlaces::FromEnvironment();
    places.hostRoot = root.path() + "/host";
    root.SetUserPlaces(places);
    const std::string media = places.hostRoot + "/media/" + platform::UserName();
    std::filesystem::create_directories(media + "/STICK1");
    // Both folders exist from the start, but only STICK1 is mounted before Load. The first list
    // has no entry for STICK2, so a folder without a mount gets no letter.
    std::filesystem::create_directories(media + "/STICK2");
    // Held in an optional so that reset() can take the mount away in the middle of the test, while
    // the window is still open.
    std::optional<test::ScratchMount> stick1;
    stick1.emplace(media + "/STICK1", "size=64k");
    // A system may refuse the mount, for instance for lack of rights. That skips the test instead
    // of failing it. Once the first mount has worked, the second one has to work as well.
    if (!stick1->mounted()) {
        QSKIP(stick1->why().c_str());
    }
    MainWindowState state;
    MainWindow window(root.host(), state);
    QVERIFY(window.Load());
    auto* drives = ControlOf<QComboBox>(&window, "Drive1");
    auto items = [&] {
        QStringList shown;
        for (int i = 0; i < drives->count(); ++i) {
            // Only the letter and the colon are compared, as in "e:". The label after them has a
            // test of its own.
            shown << drives->itemText(i).left(2);
        }
        return shown;
    };
    // At start-up, as setup would have done.
    QCOMPARE(items(), QStringList({"c:", "e:"}));
    // The volume gets E although D is not in the list either: D is passed over. The link behind
    // the letter points to the mount folder itself.
    QCOMPARE(platform::DriveLinkTarget(root.host(), 'E'), std::optional(media + "/STICK1"));

    // Plugged in later: lettered when the list drops down, the chosen drive kept.
    const test::ScratchMount stick2(media + "/STICK2", "size=64k");
    QVERIFY(stick2.mounted());
    // Entry 1 is "e:", not the drive chosen at the start. If refilling the list fell back to the
    // first entry, the checks after the drop-down would find "c:" and 'C'.
    drives->setCurrentIndex(1);
    QCOMPARE(state.driveLetter, 'E');
    drives->showPopup();
    drives->hidePopup();
    QCOMPARE(items(), QStringList({"c:", "e:", "f:"}));
    QCOMPARE(platform::DriveLinkTarget(root.host(), 'F'), std::optional(media + "/STICK2"));
    QCOMPARE(drives->currentText().left(2), QString("e:"));
    QCOMPARE(state.driveLetter, 'E');

    // Pulled out: its letter stays, a drive that does not answer.
    stick1.reset();
    // Nothing moves up when STICK1 goes: E is not freed, and STICK2 keeps F. A letter therefore
    // goes on meaning the same volume for as long as its link exists.
    drives->showPopup();
    drives->hidePopup();
    QCOMPARE(items(), QStringList({"c:", "e:", "f:"}));
}

// The chosen letter's link removed (by hand, or by setup run again): when
// the list drops down it shows another drive, and that drive, with its own
// kind, is what every command acts on from then.
void MainWindowTest::aChosenLetterThatVanishedGivesWayToTheDriveShown() {
    TempRoot root;
    root.Write(layout::kIniPath, kMainWindowConfig);
    platform::UserPlaces places = platform::UserPlaces::FromEnvironment();
    places.hostRoot = root.path() + "/no-media"; // no volume of the host's is lettered
    root.SetUserPlaces(places);
    root.Drive('D');
    // The test makes no folder at this path, so E is a letter whose target is missing. It is still
    // listed and can be chosen, with the kind Unknown.
    root.LinkDrive('E', root.path() + "/stick");
    MainWindowState state;
    MainWindow window(root.host(), state);
    QVERIFY(window.Load());
    auto* drives = ControlOf<QComboBox>(&window, "Drive1");
    // Searched by its beginning, since the label that follows the letter depends on the link's
    // target.
    drives->setCurrentIndex(drives->findText("e:", Qt::MatchStartsWith));
    QCOMPARE(state.driveLetter, 'E');
    QCOMPARE(state.driveKind, platform::DriveKind::Unknown);

    // Only the link goes, while the open window still has "e:" chosen. The drop-down that follows
    // makes the window read the drives again.
    std::filesystem::remove(root.host().DrivesDirectory() + "/E");
    drives->showPopup();
    drives->hidePopup();
    QCOMPARE(drives->currentText(), QString("c: [KELVANOR]"));
    QCOMPARE(state.driveLetter, 'C');
    // Letter and kind must change together. If only the letter did, C would be left with the kind
    // Unknown that belonged to E. The expected kind is asked from the platform, so the check does
    // not depend on what C is on this root.
    QCOMPARE(state.driveKind, platform::GetDriveKind(root.host(), 'C'));
    QCOMPARE(window.scanDrive(), 'C');
    QCOMPARE(window.ChosenDriveKind(), platform::GetDriveKind(root.host(), 'C'));

    // A letter still there stays chosen through a drop-down, as before.
    drives->setCurrentIndex(drives->findText("d:", Qt::MatchStartsWith));
    drives->showPopup();
    drives->hidePopup();
    QCOMPARE(drives->currentText().left(2), QString("d:"));
    QCOMPARE(state.driveLetter, 'D');
}

// "c: [KELVANOR]", "d: [home]", "e: [1234-ABCD]" (a stick without a label,
// by its mount folder), "f: [STICK]" (by its label, where a labelled volume
// can be mounted): the letter first, so choosing an entry chooses its drive.
void MainWindowTest::theDriveListTellsEachDriveByItsLabel() {
    TempRoot root;
    root.Write(layout::kIniPath, kMainWindowConfig);
    const std::string home = root.path() + "/home/ann";
    const std::string media = root.path() + "/media/ann";
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(media + "/1234-ABCD");
    std::filesystem::create_directories(media + "/sdb1");
    platform::UserPlaces places = platform::UserPlaces::FromEnvironment();
    // D links to this same folder. Its name is "ann", yet the expected entry is "d: [home]", so
    // the label does not come from the folder's name here as it does for E.
    places.home = home;
    places.hostRoot = root.path() + "/no-media"; // no volume of the host's is lettered
    root.SetUserPlaces(places);
    root.LinkDrive('D', home);
    root.LinkDrive('E', media + "/1234-ABCD");
    QStringList expected = {"c: [KELVANOR]", "d: [home]", "e: [1234-ABCD]"};
    // Declared after root and so destroyed before it, as both the mount point and the image file
    // lie inside the root's folder.
    const test::LabelledVolume stick(media + "/sdb1", root.path() + "/stick.img", "STICK");
    if (stick.mounted()) {
        // F is linked, and expected in the list, only if the labelled volume could be mounted.
        // Otherwise the test goes on with three drives and leaves a note in its output.
        root.LinkDrive('F', media + "/sdb1");
        expected << "f: [STICK]";
    } else {
        qInfo("no labelled volume in the list: %s", stick.why().c_str());
    }
    MainWindowState state;
    MainWindow window(root.host(), state);
    QVERIFY(window.Load());
    auto* drives = ControlOf<QComboBox>(&window, "Drive1");
    QStringList shown;
    for (int i = 0; i < drives->count(); ++i) {
        shown << drives->itemText(i);
    }
    QCOMPARE(shown, expected);
    QCOMPARE(drives->currentText(), QString("c: [KELVANOR]"));
    for (int i = 0; i < drives->count(); ++i) {
        drives->setCurrentIndex(i);
        // This sum holds because the letters of this list have no gap: entry 0 is C, entry 1 is D,
        // and entry 3, if there, is F. A gap in the linked letters would break it.
        QCOMPARE(state.driveLetter, static_cast<char>('C' + i));
    }
    // The list dropping down keeps the chosen drive.
    drives->setCurrentIndex(1);
    drives->showPopup();
    drives->hidePopup();
    QCOMPARE(drives->currentText(), QString("d: [home]"));
    QCOMPARE(state.driveLetter, 'D');
}

void MainWindowTest::startupFillsTheWindowsValuesAndControls() {
    StartedProgram start(StartedProgram::Loaded(&kMainWindowConfig));
    QVERIFY(start.loaded);
    MainWindow& w = *start.main;
    QCOMPARE(w.windowTitle(), QString("ZR Kelvanor v 2.0 - Disk Manager"));
    QCOMPARE(start.state.windowsDir, std::string("C:\\WINDOWS"));
    QCOMPARE(start.state.installFlag, std::string("X"));
    QCOMPARE(start.state.defragPath, std::string("C:\\WINDOWS\\defrag.exe"));
    QCOMPARE(start.state.driveLetter, 'C');
    QCOMPARE(start.state.driveKind, platform::DriveKind::Fixed);
    QCOMPARE(ControlOf<QComboBox>(&w, "Drive1")->currentText(), QString("c: [KELVANOR]"));
    // A complete configuration starts none of the error programs that the tests of missing entries
    // expect.
    QVERIFY(start.programs.Started(1, 300).empty());

    auto* slider = ControlOf<QSlider>(&w, "Slider1");
    auto* dateKind = ControlOf<QComboBox>(&w, "Combo1");
    auto* comparison = ControlOf<QComboBox>(&w, "Combo2");
    auto* includeFiles = ControlOf<QCheckBox>(&w, "Check2");
    auto* days = ControlOf<QLabel>(&w, "Label7");
    QCOMPARE(slider->minimum(), 0);
    QCOMPARE(slider->maximum(), 360);
    QCOMPARE(slider->pageStep(), 30);
    QCOMPARE(slider->tickInterval(), 30);
    QCOMPARE(slider->value(), 0);
    // At 0 the label shows stars in place of a number of days. The range of 0 to 360 with a page
    // step of 30 makes twelve steps from end to end.
    QCOMPARE(days->text(), QString("***"));
    QCOMPARE(dateKind->count(), 3);
    QCOMPARE(dateKind->itemText(2), QString("Date modified"));
    QCOMPARE(comparison->itemText(0), QString(" <  X day(s)"));
    QCOMPARE(comparison->itemText(2), QString(" >  X day(s)"));
    QVERIFY(!includeFiles->isChecked());
    // These controls start disabled while Check2 is unticked; Check2 itself must be enabled, as
    // checked after the loop. They are fetched as plain QWidget because the list mixes boxes,
    // buttons, labels and a slider.
    for (const char* name : {"Combo1", "Combo2", "Command11", "Slider1", "Label7", "Label4",
                             "Command7", "Command12"}) {
        QVERIFY2(!ControlOf<QWidget>(&w, name)->isEnabled(), name);
    }
    QVERIFY(includeFiles->isEnabled());
    QCOMPARE(ControlOf<QLabel>(&w, "Label6")->text(), QString("... / ..."));
}

void MainWindowTest::controlsStandAtTheirPlacesWithTheirCaptions() {
    StartedProgram start(StartedProgram::Loaded(&kMainWindowConfig));
    MainWindow& w = *start.main;
    QCOMPARE(w.objectName(), QString("Form1"));
    // Places in twips: 15 twips to a pixel.
    const std::tuple<const char*, QRect> frames[] = {
        {"Frame5", QRect(8, 8, 225, 209)},    {"Frame4", QRect(224, 8, 249, 209)},
        {"Frame3", QRect(8, 208, 465, 49)},   {"Frame2", QRect(8, 248, 225, 57)},
        {"Frame1", QRect(224, 248, 249, 57)},
    };
    // In twips, Frame5 stands at 120, 120 and measures 3375 by 3135; divided by 15 that gives 8,
    // 8, 225 and 209. Neighbouring frames overlap: Frame5 covers the columns 8 to 232 and Frame4
    // begins at 224, so they share nine. The places are therefore fixed numbers that a layout of
    // side-by-side frames would not reproduce.
    for (const auto& [name, place] : frames) {
        QCOMPARE(ControlOf<QGroupBox>(&w, name)->geometry(), place);
    }
    const std::tuple<const char*, const char*> captions[] = {
        {"Command1", "Display"}, {"Command2", "Activate"}, {"Command3", "Deactivate"},
        {"Command4", "New"},     {"Command5", "Remove"},   {"Command6", "Restore"},
        {"Command8", "About"},   {"Command11", "Exclude"}, {"Command7", "<"},
        {"Command12", ">"},      {"Command10", "Submit"},
    };
    for (const auto& [name, caption] : captions) {
        QCOMPARE(ControlOf<QPushButton>(&w, name)->text(), QString(caption));
    }
    // The two spaces at the end belong to the caption, and the comparison is exact.
    QCOMPARE(ControlOf<QLabel>(&w, "Label1")->text(), QString("Drive selection  "));
    QCOMPARE(ControlOf<QLabel>(&w, "Label2")->text(), QString("Filters"));
    QCOMPARE(ControlOf<QLabel>(&w, "Label3")->text(), QString("Advanced"));
    QCOMPARE(ControlOf<QLabel>(&w, "Label4")->text(), QString("day(s)"));
    QCOMPARE(ControlOf<QLabel>(&w, "Label5")->text(), QString("Progress"));
    QCOMPARE(ControlOf<QCheckBox>(&w, "Check2")->text(), QString("Include files ..."));
    QCOMPARE(ControlOf<QCheckBox>(&w, "Check1")->text(),
             QString("Run ZR Kelvanor (iconized) during Windows startup  ..."));
    for (const char* name :
         {"Image1", "Image2", "Image3", "Image4", "Image5", "Image6", "Image8", "Image9"}) {
        QVERIFY(ControlOf<PictureButton>(&w, name) != nullptr);
    }
    QVERIFY(ControlOf<QProgressBar>(&w, "ProgressBar1") != nullptr);
    QVERIFY(ControlOf<QComboBox>(&w, "Drive1") != nullptr);
    QVERIFY(ControlOf<QSlider>(&w, "Slider1") != nullptr);
    QVERIFY(ControlOf<QLabel>(&w, "Label8") != nullptr);
    QVERIFY(ControlOf<QLabel>(&w, "Label9") != nullptr);
    // Nothing of a frame lies outside the window.
    for (QGroupBox* frame : w.findChildren<QGroupBox*>()) {
        // A frame's geometry is in its parent's coordinates, so it can be held against the
        // window's own rectangle only for a frame placed directly in the window. With the places
        // above, Frame1 reaches furthest, which asks for a window of at least 473 by 305 pixels.
        QVERIFY(w.rect().contains(frame->geometry()));
    }
}

void MainWindowTest::splashMarkerSkipsTheSplashOnce() {
    TempRoot root;
    root.Write(layout::kIniPath, kMainWindowConfig);
    root.Write(layout::kSplashMarker, Lines({"Don't load form4"}));
    {
        // The first window ends with this block, before the second is made. It finds the marker,
        // leaves out the splash and deletes the file, so the marker counts for one start only and
        // the second window shows the splash again.
        MainWindowState state;
        MainWindow w(root.host(), state);
        QVERIFY(w.Load());
        QVERIFY(!w.splashShown());
        QVERIFY(!root.Exists(layout::kSplashMarker));
    }
    MainWindowState state;
    MainWindow w(root.host(), state);
    QVERIFY(w.Load());
    QVERIFY(w.splashShown());
}

void MainWindowTest::runValueTicksTheStartupOption() {
    TempRoot root;
    root.Write(layout::kIniPath, kMainWindowConfig);
    {
        // A start without the run value comes first, to show that the box is not simply ticked by
        // default.
        MainWindowState state;
        MainWindow w(root.host(), state);
        QVERIFY(w.Load());
        QVERIFY(!ControlOf<QCheckBox>(&w, "Check1")->isChecked());
    }
    // SetRunValue reports success as 0. The box is then checked on a new window, whose Load reads
    // the value.
    QCOMPARE(platform::SetRunValue(root.host(), layout::kRunValueName, layout::kStarter), 0);
    MainWindowState state;
    MainWindow w(root.host(), state);
    QVERIFY(w.Load());
    QVERIFY(ControlOf<QCheckBox>(&w, "Check1")->isChecked());
}

void MainWindowTest::hoverHintsFollowThePointer() {
    StartedProgram start(StartedProgram::Loaded(&kMainWindowConfig));
    MainWindow& w = *start.main;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* hint = ControlOf<QLabel>(&w, "Label6");
    QTest::mouseMove(ControlOf<QPushButton>(&w, "Command1"));
    // The hint changes only when the event loop delivers the mouse move, so the comparison is
    // repeated until it holds or times out.
    QTRY_COMPARE(hint->text(), QString("Display filter/list"));
    QTest::mouseMove(ControlOf<QPushButton>(&w, "Command2"));
    QTRY_COMPARE(hint->text(), QString("Activate selected filter(s) ..."));
    // No hint belongs to the drive list: the line stays.
    QTest::mouseMove(ControlOf<QComboBox>(&w, "Drive1"));
    // A fixed wait, because the expected text is already there: a repeated comparison would pass
    // at once, before the move over the drive list had been handled.
    QTest::qWait(50);
    QCOMPARE(hint->text(), QString("Activate selected filter(s) ..."));
    // The free area of a frame shows the neutral hint.
    auto* frame = ControlOf<QGroupBox>(&w, "Frame3");
    // Three pixels in from the lower right corner, which is the point 462, 46 in a frame of 465 by
    // 49. The hint still reads as for Command2 at this moment, so the neutral text can only come
    // from this move.
    QTest::mouseMove(frame, QPoint(frame->width() - 3, frame->height() - 3));
    QTRY_COMPARE(hint->text(), QString("... / ..."));
    QTest::mouseMove(ControlOf<PictureButton>(&w, "Image8"));
    QTRY_COMPARE(hint->text(), QString("Start scanning ..."));
}

void MainWindowTest::missingReleasedBitmapLeavesThePressedOne() {
    TempRoot root;
    root.Write(layout::kIniPath, kMainWindowConfig);
    // Two small, different pictures: only the pressed one of Image1 is there.
    QImage pressed(4, 4, QImage::Format_RGB32);
    // Each picture is one solid colour and BMP keeps it exactly, so the pixel at 0, 0 is enough to
    // tell which file a button shows.
    pressed.fill(Qt::red);
    QImage released(4, 4, QImage::Format_RGB32);
    released.fill(Qt::green);
    // Image1 gets this file alone, while Image8 gets both of its pictures, 84 pressed and 83
    // released. With its released picture missing, Image1 shows the red one and does not stay
    // blank. The files must be there before the window loads.
    pressed.save(QString::fromStdString(root.HostPath(layout::PicturePath(74))), "BMP");
    pressed.save(QString::fromStdString(root.HostPath(layout::PicturePath(84))), "BMP");
    released.save(QString::fromStdString(root.HostPath(layout::PicturePath(83))), "BMP");
    MainWindowState state;
    MainWindow w(root.host(), state);
    QVERIFY(w.Load());
    auto* scan = ControlOf<PictureButton>(&w, "Image8");
    QCOMPARE(ControlOf<PictureButton>(&w, "Image1")->pixmap().toImage().pixelColor(0, 0),
             QColor(Qt::red));
    QCOMPARE(scan->pixmap().toImage().pixelColor(0, 0), QColor(Qt::green));
    // Pressing swaps to the pressed bitmap, releasing back.
    QTest::mousePress(scan, Qt::RightButton);
    // The right button swaps the picture as well, so the pressed look is not tied to the left one.
    QCOMPARE(scan->pixmap().toImage().pixelColor(0, 0), QColor(Qt::red));
    QTest::mouseRelease(scan, Qt::RightButton);
    QCOMPARE(scan->pixmap().toImage().pixelColor(0, 0), QColor(Qt::green));
}

void MainWindowTest::shutdownDeletesTheThreeWorkFiles() {
    StartedProgram start(StartedProgram::Loaded(&kMainWindowConfig));
    for (std::string_view file : {layout::kDirList, layout::kFileList, layout::kFoundList}) {
        start.root.Write(file, "C:\\\r\n");
    }
    // The counterpart to the three work files: the tree file of a drive must survive the close,
    // like the configuration.
    start.root.Write(layout::TreeFileName('C'), "C:\\\r\n");
    start.main->show();
    start.main->close();
    for (std::string_view file : {layout::kDirList, layout::kFileList, layout::kFoundList}) {
        QVERIFY(!start.root.Exists(file));
    }
    QVERIFY(start.root.Exists(layout::TreeFileName('C')));
    QVERIFY(start.root.Exists(layout::kIniPath));

    // Closing when no scan ran closes cleanly too.
    StartedProgram fresh(StartedProgram::Loaded(&kMainWindowConfig));
    fresh.main->show();
    // close() returns true only if the window accepts it. None of the work files was written here,
    // so their absence must not hold the window back.
    QVERIFY(fresh.main->close());
}

void MainWindowTest::startupRemovesTheTemporariesOfEndedProcesses() {
    // A process that has ended: a child that exits at once.
    const pid_t child = ::fork();
    // The child leaves through _exit, which skips the exit handlers and output buffers it
    // inherited. An ordinary exit would run the test program's own clean-up a second time.
    if (child == 0) {
        ::_exit(0);
    }
    // Waiting for the child is what makes it gone. Until its status is collected, an ended process
    // keeps its id and can still look alive to a check by id.
    int status = 0;
    ::waitpid(child, &status, 0);
    const std::string ended = std::to_string(child);
    // The test's own id stands for a process that is certainly running while the window loads.
    const std::string running = std::to_string(::getpid());

    TempRoot root;
    RecordingPrograms programs{root};
    programs.InstallNotices();
    root.Write(layout::kIniPath, kMainWindowConfig);
    // Kept as a string of its own, because a hex escape takes in every hex digit that follows:
    // written in one literal with the "A" of "A.TMP", the second escape would swallow that letter.
    const std::string guillemet = "\xC2\xAB";
    // The name is a dot, the target file's name, ".kvtmp-", the id of the writing process and a
    // last part. For process 4711 it would be .KELVANOR.INI.kvtmp-4711-abc123. The id decides: an
    // ended process leaves a file to remove, a running one may still need its file.
    const std::string leftByRewrite = ".KELVANOR.INI.kvtmp-" + ended + "-abc123";
    const std::string underWay = ".KELVANOR.INI.kvtmp-" + running + "-abc123";
    // Without a process id there is no telling whether the writer has ended, so this file has to
    // stay.
    const std::string otherForm = ".KELVANOR.INI.kvtmp-abc123";
    const std::string leftByCopy = ".D;" + guillemet + "A.TMP.kvtmp-" + ended + "-zzzzzz";
    const std::string savedCopy = "D;" + guillemet + "A.TMP";
    const auto kelvanor = root.Drive('C').Dir("KELVANOR");
    kelvanor.File(leftByRewrite, "half a rewrite")
        .File(underWay, "a rewrite under way")
        .File(otherForm, "no process id");
    // The clean-up must reach SaveArea as well as the program's folder. The finished copy has the
    // same name without the leading dot and the ending, and must be left alone.
    kelvanor.Dir("SaveArea").File(leftByCopy, "half a copy").File(savedCopy, "a saved copy");

    MainWindowState state;
    MainWindow w(root.host(), state);
    QVERIFY(w.Load());
    QVERIFY(!root.Exists("C:\\KELVANOR\\" + leftByRewrite));
    QVERIFY(!root.Exists("C:\\KELVANOR\\SaveArea\\" + leftByCopy));
    QVERIFY(root.Exists("C:\\KELVANOR\\" + underWay));
    QVERIFY(root.Exists("C:\\KELVANOR\\" + otherForm));
    QCOMPARE(root.Read("C:\\KELVANOR\\SaveArea\\" + savedCopy), std::string("a saved copy"));
    // The leftover was a half-written version of this very file, so its removal must not touch the
    // real configuration.
    QCOMPARE(root.Read(layout::kIniPath), kMainWindowConfig);
}

// QTEST_MAIN supplies a main function that creates the application object the widgets need and
// runs the slots. The moc file is included after it because the Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
