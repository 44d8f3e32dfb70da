// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MainWindow.h"

#include "app/StartupWindows.h"
#include "core/Config.h"
#include "core/InstallLayout.h"
#include "core/Probes.h"
#include "core/ProgramLifecycle.h"
#include "filters/CriterionControls.h"
#include "filters/ExclusionWindow.h"
#include "filters/FilterCommands.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "platform/Install.h"
#include "platform/Process.h"
#include "results/ResultsWindow.h"
#include "safearea/SafeArea.h"
#include "safearea/SafeAreaWindow.h"
#include "scan/ScanNowWindow.h"
#include "services/AboutWindow.h"
#include "services/Controls.h"
#include "services/DriveInfo.h"
#include "services/HoverHints.h"
#include "services/PictureButton.h"
#include "services/ProgramIdentity.h"
#include "services/StartupOption.h"
#include "services/Twips.h"
#include "services/UninstallerCopy.h"
#include "services/WindowKeys.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <algorithm>
#include <functional>

namespace kelvanor {

namespace {

// The line is a filled, frameless widget: the fill needs setAutoFillBackground, since a child
// widget otherwise just shows its parent's background. Its height is one device pixel and does not
// go through Twips, so it stays a hairline at any scale.
QFrame* MakeWhiteLine(QWidget* parent, const char* name, int left, int top, int width) {
    auto* line = MakeNamed<QFrame>(parent, name);
    line->setFrameShape(QFrame::NoFrame);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, Qt::white);
    line->setPalette(palette);
    line->setGeometry(Twips(left), Twips(top), Twips(width), 1);
    return line;
}

void SetBlue(QLabel* label) {
    SetTextColor(label, QColor(0, 0, 255));
}

// The drive list, which calls `beforeDropDown` before it shows its entries.
class DriveList : public QComboBox {
public:
    // The callback must hold a function, because showPopup calls it without a check and an empty
    // std::function throws.
    DriveList(std::function<void()> beforeDropDown, QWidget* parent)
        : QComboBox(parent), beforeDropDown_(std::move(beforeDropDown)) {}

    // The callback runs before the base class opens the popup, so it may clear and refill the
    // entries. The popup is then laid out for the new list and not for the old one.
    void showPopup() override {
        beforeDropDown_();
        QComboBox::showPopup();
    }

private:
    std::function<void()> beforeDropDown_;
};

} // namespace

// CustomizeWindowHint drops the default title-bar buttons, so only the hints named here apply: a
// minimize and a close button, no maximize. The constructor only builds and connects the controls.
// Load has to run afterwards to fill the drive list, the hints, the pictures and the paths that
// the commands use.
MainWindow::MainWindow(const platform::Host& host, MainWindowState& state,
                       ResultsDialogs* resultsDialogs)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      host_(host), state_(state), resultsDialogs_(resultsDialogs) {
    setObjectName("Form1");
    setWindowTitle("ZR Kelvanor v 2.0");
    BuildControls();
}

MainWindow::~MainWindow() = default;

// Controls come first and connections last, because HoverHints, FilterCommands and
// CriterionControls are handed controls or state that must exist by then. Drive1 is connected
// while still empty, so filling it later already calls DriveChanged.
void MainWindow::BuildControls() {
    // All positions are in twips, 1/1440 inch: at 96 dots per inch 15 twips are one pixel, so the
    // window is 481 by 329 pixels. Neighbouring frames overlap by 135 twips. Frame5, for example,
    // ends at 120 + 3375 = 3495 while Frame4 starts at 3360. Later siblings are drawn above
    // earlier ones, so the order of creation decides which frame covers the shared strip.
    setFixedSize(Twips(7215), Twips(4935));
    move(Twips(1155), Twips(1335));

    // Drive and tools.
    Frame5 = MakeFrame(this, "Frame5", 120, 120, 3375, 3135);
    Label1 = MakeLabel(Frame5, "Label1", "Drive selection  ", 120, 210, 1815, 255);
    // A volume mounted since the program started gets its letter when the
    // list drops down.
    Drive1 = MakeNamed<DriveList>(Frame5, "Drive1", [this] { RefreshDriveList(); });
    PlaceTwips(Drive1, 120, 480, 3015, 330);
    Image1 = MakePicture(host_, Frame5, "Image1", 120, 900, 720, 720);
    Image3 = MakePicture(host_, Frame5, "Image3", 900, 900, 720, 720);
    Image8 = MakePicture(host_, Frame5, "Image8", 1680, 900, 720, 1440);
    Image4 = MakePicture(host_, Frame5, "Image4", 2550, 1005, 525, 510);
    Image2 = MakePicture(host_, Frame5, "Image2", 120, 1680, 720, 720);
    Image9 = MakePicture(host_, Frame5, "Image9", 900, 1680, 720, 720);
    Image6 = MakePicture(host_, Frame5, "Image6", 2460, 1680, 720, 720);
    Command8 = MakeButton(Frame5, "Command8", "About", 120, 2520, 1500, 375);
    Image5 = MakePicture(host_, Frame5, "Image5", 2460, 2475, 720, 480);

    // Filters and advanced.
    Frame4 = MakeFrame(this, "Frame4", 3360, 120, 3735, 3135);
    Label2 = MakeLabel(Frame4, "Label2", "Filters", 120, 210, 1095, 255);
    SetBold(Label2);
    Command1 = MakeButton(Frame4, "Command1", "Display", 120, 480, 1095, 375);
    Command2 = MakeButton(Frame4, "Command2", "Activate", 1290, 480, 1095, 375);
    Command3 = MakeButton(Frame4, "Command3", "Deactivate", 2460, 480, 1155, 375);
    Command4 = MakeButton(Frame4, "Command4", "New", 120, 900, 1095, 375);
    Command5 = MakeButton(Frame4, "Command5", "Remove", 1290, 900, 1095, 375);
    Command6 = MakeButton(Frame4, "Command6", "Restore", 2460, 900, 1155, 375);
    Line1 = MakeWhiteLine(Frame4, "Line1", 120, 1500, 1140);
    Label3 = MakeLabel(Frame4, "Label3", "Advanced", 1320, 1380, 1095, 255);
    Label3->setAlignment(Qt::AlignCenter);
    Line2 = MakeWhiteLine(Frame4, "Line2", 2475, 1500, 1140);
    Check2 = MakeNamed<QCheckBox>(Frame4, "Check2", QString("Include files ..."));
    PlaceTwips(Check2, 120, 1740, 2055, 315);
    Command11 = MakeButton(Frame4, "Command11", "Exclude", 2460, 1710, 1155, 375);
    Combo1 = MakeNamed<QComboBox>(Frame4, "Combo1");
    PlaceTwips(Combo1, 120, 2130, 1815, 330);
    Combo2 = MakeNamed<QComboBox>(Frame4, "Combo2");
    Combo2->setEditable(true);
    PlaceTwips(Combo2, 2040, 2130, 1575, 330);
    Command7 = MakeButton(Frame4, "Command7", "<", 120, 2580, 330, 330);
    SetBold(Command7);
    Slider1 = MakeNamed<QSlider>(Frame4, "Slider1", Qt::Horizontal);
    Slider1->setTickPosition(QSlider::TicksBelow);
    PlaceTwips(Slider1, 480, 2520, 1560, 450);
    Command12 = MakeButton(Frame4, "Command12", ">", 2070, 2580, 330, 330);
    SetBold(Command12);
    Label7 = MakeLabel(Frame4, "Label7", "", 2490, 2595, 615, 300);
    Label7->setAlignment(Qt::AlignCenter);
    Label7->setFrameShape(QFrame::Box);
    Label7->setAutoFillBackground(true);
    // A white box as a text field is: the desktop's colours of fields, so its
    // text reads on a dark palette too.
    QPalette field = Label7->palette();
    field.setColor(QPalette::Window, field.color(QPalette::Base));
    field.setColor(QPalette::WindowText, field.color(QPalette::Text));
    Label7->setPalette(field);
    SetBold(Label7);
    Label4 = MakeLabel(Frame4, "Label4", "day(s)", 3165, 2625, 540, 255);

    // Start with Windows.
    Frame3 = MakeFrame(this, "Frame3", 120, 3120, 6975, 735);
    Check1 = MakeNamed<QCheckBox>(
        Frame3, "Check1", QString("Run ZR Kelvanor (iconized) during Windows startup  ..."));
    PlaceTwips(Check1, 120, 240, 5295, 315);
    Command10 = MakeButton(Frame3, "Command10", "Submit", 5640, 210, 1215, 375);

    // System messages.
    Frame2 = MakeFrame(this, "Frame2", 120, 3720, 3375, 855);
    Image7 = MakeNamed<QLabel>(Frame2, "Image7");
    PlaceTwips(Image7, 120, 210, 480, 480);
    Image7->setPixmap(
        IconPicture(style()->standardIcon(QStyle::SP_MessageBoxInformation), Image7->size()));
    Label6 = MakeLabel(Frame2, "Label6", "... / ...", 720, 330, 2535, 255);
    SetBold(Label6);

    // Progress.
    Frame1 = MakeFrame(this, "Frame1", 3360, 3720, 3735, 855);
    Label5 = MakeLabel(Frame1, "Label5", "Progress", 120, 180, 1095, 255);
    ProgressBar1 = MakeNamed<QProgressBar>(Frame1, "ProgressBar1");
    ProgressBar1->setTextVisible(false);
    PlaceTwips(ProgressBar1, 120, 450, 3495, 285);

    // The maker's lines along the bottom edge.
    Label8 = MakeLabel(this, "Label8", "Copyright (c) 1998 ZR Kelvanor", 120, 4620, 3855, 255);
    SetBlue(Label8);
    Label9 = MakeNamed<LinkLabel>(this, "Label9", "kelvanor.local/home");
    PlaceTwips(Label9, 4200, 4620, 2895, 255);
    Label9->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SetBlue(Label9);

    // What screen readers call the controls whose captions stand beside them
    // (a box would otherwise be named by its value).
    Drive1->setAccessibleName("Drive selection");
    Combo1->setAccessibleName("Date of the files");
    Combo2->setAccessibleName("Comparison");
    Command7->setAccessibleName("Fewer days");
    Command12->setAccessibleName("More days");
    ProgressBar1->setAccessibleName("Progress");

    // Label6 has two users: it is handed to the hover hints here, and ShowScanHint writes to it
    // directly. It must exist before this line.
    hints_ = new HoverHints(Label6, true, this);
    connect(Image5, &PictureButton::clicked, this, &MainWindow::ExitProgram);
    connect(Image8, &PictureButton::clicked, this, &MainWindow::StartScanning);
    connect(Image9, &PictureButton::clicked, this, &MainWindow::OpenSafeAreaFromMain);
    // This signal also fires when code changes the index, not only when the user picks a drive.
    // Load and RefreshDriveList each have to allow for that.
    connect(Drive1, &QComboBox::currentIndexChanged, this, &MainWindow::DriveChanged);

    filters_ = new FilterCommands(host_, state_.iniPath, state_.windowsDir, this);
    connect(Command1, &QPushButton::clicked, filters_, &FilterCommands::Display);
    connect(Command2, &QPushButton::clicked, filters_, &FilterCommands::Activate);
    connect(Command3, &QPushButton::clicked, filters_, &FilterCommands::Deactivate);
    connect(Command4, &QPushButton::clicked, filters_, &FilterCommands::New);
    connect(Command5, &QPushButton::clicked, filters_, &FilterCommands::Remove);
    connect(Command6, &QPushButton::clicked, filters_, &FilterCommands::Restore);
    // The controls are matched by position. Both combo boxes share a type, and so do the buttons,
    // so two swapped entries would still compile and drive the wrong control.
    criterion_ = new CriterionControls(
        {Check2, Command11, Combo1, Combo2, Slider1, Command7, Command12, Label7, Label4},
        state_.dateCriterion, this);
    connect(Command11, &QPushButton::clicked, this, &MainWindow::OpenExclusionWindow);

    connect(Image1, &PictureButton::clicked, this, &MainWindow::ShowDriveSpace);
    // The lambdas read the tool paths from state_ at the moment of the click. At this point Load
    // has not filled them yet, so a value captured here would be out of date.
    connect(Image2, &PictureButton::clicked, this, [this] { StartDiskTool(state_.scandiskPath); });
    connect(Image3, &PictureButton::clicked, this, [this] { StartDiskTool(state_.defragPath); });
    connect(Image4, &PictureButton::clicked, this, [this] { OpenHelpFile(host_); });
    SetUpWindowKeys(this, {.help = Image4});
    connect(Image6, &PictureButton::clicked, this, &MainWindow::StartUninstaller);
    connect(Command8, &QPushButton::clicked, this, &MainWindow::ShowAboutWindow);
    connect(Command10, &QPushButton::clicked, this, &MainWindow::SubmitStartupOption);
    // The web label opens the local page; its text is never used as an
    // address.
    connect(Label9, &LinkLabel::activated, this,
            [this] { OpenProgramDocument(host_, layout::kWebPage, layout::kHtmlType); });
}

// Any old drive error file is removed first, so one found later belongs to this attempt.
// WriteDriveInfo reports success with a value other than 0, the reverse of ProbeFile in
// StartDiskTool. Only then is the viewer started; on 0 the drive error is reported instead.
void MainWindow::ShowDriveSpace() {
    state_.driveInfoPath = std::string(layout::kDriveInfoFile);
    platform::DeleteFile(host_, layout::kDriveErrorFile);
    if (WriteDriveInfo(host_, state_.driveInfoPath, state_.driveLetter, state_.driveKind) != 0) {
        platform::StartProgram(host_, layout::kSpaceViewer);
        return;
    }
    ReportDriveError(host_, state_.driveLetter, state_.driveKind);
}

// A probe status of 0 means the tool can be started; any other status is shown to the user and
// nothing is written. The chosen drive is written before the start, as the new program runs on its
// own and could otherwise look for it too early.
void MainWindow::StartDiskTool(const std::string& toolPath) {
    const int status = ProbeFile(host_, toolPath);
    if (status != 0) {
        ShowErrorNotice(host_, status);
        return;
    }
    WriteDiskToolDrive(host_, state_.driveLetter);
    platform::StartProgram(host_, toolPath);
}

// startupOptionAtStart_ is the last state known to be applied. Say it is false: ticking and
// submitting applies true and stores it, so unticking and submitting again differs from it and is
// applied too. After a failure the stored state stays as it was, so pressing the button again
// makes another attempt.
void MainWindow::SubmitStartupOption() {
    const bool ticked = Check1->isChecked();
    if (ticked == startupOptionAtStart_) {
        return;
    }
    // After a change that reached the autostart folder, the box's state is
    // the one to compare with, so a second change in the same run counts.
    if (ApplyRunValue(host_, ticked) != RunValueChange::Failed) {
        startupOptionAtStart_ = ticked;
    }
}

// If the copy does not start, the program simply goes on. Otherwise the window is hidden and the
// event loop ended directly: close() would run closeEvent, which deletes the work files.
void MainWindow::StartUninstaller() {
    if (!StartUninstallerCopy(host_)) {
        return;
    }
    // The uninstaller takes over: no shutdown step runs, the work files stay.
    endedForUninstall_ = true;
    hide();
    QCoreApplication::exit(0);
}

AboutWindow* MainWindow::aboutWindow() const {
    return about_.data();
}

// An about window still around is closed before a new one takes its place in about_, so repeated
// clicks do not pile up windows.
void MainWindow::ShowAboutWindow() {
    if (about_) {
        about_->close();
    }
    about_ = new AboutWindow(this);
    BringToFront(about_);
}

void MainWindow::LoadHints() {
    // The free area of every frame shows the neutral hint.
    const QString idle = QString::fromLatin1(kIdleHint);
    // A null text stands for the neutral hint. The texts are read as Latin-1, so a character
    // outside that set would come out wrong.
    const std::pair<QWidget*, const char*> table[] = {
        {Frame1, nullptr},
        {Frame2, nullptr},
        {Frame3, nullptr},
        {Frame4, nullptr},
        {Frame5, nullptr},
        {Label1, "Drive selection ..."},
        {Image1, "Available/used space ..."},
        {Image2, "Shortcut to Scandisk ..."},
        {Image3, "Shortcut to Defrag ..."},
        {Image4, "Help topics ..."},
        {Image5, "Exit ZR Kelvanor ..."},
        {Image6, "Uninstall ..."},
        {Image7, "System messages ..."},
        {Image8, "Start scanning ..."},
        {Image9, "Safe Area - management ..."},
        {Command8, "About ZR Kelvanor ..."},
        {Command1, "Display filter/list"},
        {Command2, "Activate selected filter(s) ..."},
        {Command3, "deactivate selected filter(s) ..."},
        {Command4, "Create a new filter ..."},
        {Command5, "Remove selected filter(s) ..."},
        {Command6, "Restore initial filters ..."},
        {Check2, "Include unused file since ..."},
        {Command11, "Exclude file types ..."},
        {Slider1, "How many days ? ..."},
        {Label7, "How many days ? ..."},
        {Label4, "How many days ? ..."},
        {Check1, "Startup options ..."},
        {Command10, "Apply startup modifications ..."},
        {ProgressBar1, "Progress bar ..."},
        {Label5, "Progress bar ..."},
    };
    for (const auto& [control, hint] : table) {
        hints_->Add(control, hint != nullptr ? QString::fromLatin1(hint) : idle);
    }
}

void MainWindow::LoadPictureButtons() {
    // Each picture takes its pressed and then its released bitmap, so a
    // missing released bitmap leaves the pressed one showing.
    const std::tuple<PictureButton*, int, int> table[] = {
        {Image1, 74, 73}, {Image2, 72, 71}, {Image3, 70, 69}, {Image4, 64, 63},
        {Image5, 60, 59}, {Image6, 62, 61}, {Image8, 84, 83}, {Image9, 103, 102},
    };
    // Each row gives the pressed number first, but SetBitmaps takes the released path first. For
    // Image1, 74 is the pressed bitmap and 73 the released one. Showing both in turn leaves the
    // button in its released state.
    for (const auto& [picture, pressed, released] : table) {
        picture->SetBitmaps(layout::PicturePath(released), layout::PicturePath(pressed));
        picture->ShowPressed();
        picture->ShowReleased();
    }
}

// Returns false when the startup values say that the program must not go on. By then the hints,
// pictures and drive list are set up, but the install flag, the tool paths, the startup box and
// the criterion lists are not, so the window is not ready for use.
bool MainWindow::Load() {
    // 1. The splash window shows on every start but the one right after the
    // uninstaller left its marker.
    SplashWindow* splash = nullptr;
    if (ShowsSplashWindow(host_)) {
        splash = new SplashWindow(host_);
        splashShown_ = true;
        splash->show();
        // Load keeps control until it is done, so an ordinary queued paint would come too late.
        // repaint() draws the splash at once; the install notice below needs the same.
        splash->repaint();
    }
    // Both ways out of Load call this. It does nothing when no splash was shown.
    auto closeSplash = [&splash] {
        if (splash != nullptr) {
            splash->close();
        }
    };

    // 2.-4.
    setWindowTitle(QString::fromUtf8(layout::kProgramTitle.data(),
                                     static_cast<qsizetype>(layout::kProgramTitle.size())));
    LoadHints();
    LoadPictureButtons();

    // 5. No file type is excluded at start.
    state_.excludeFlags.fill(false);

    // 6. Days slider.
    criterion_->SetUpDays();

    // Letters are given out before the list is built, since FillDriveList shows only drives that
    // already have one.
    LetterNewVolumes();
    FillDriveList();

    // 7. Drive C: is selected and taken as a fixed disk without asking.
    const int c = Drive1->findText("c:", Qt::MatchStartsWith);
    // The search is by prefix because an entry may carry a label, as in "c: [system]". findText
    // gives -1 when there is no such entry, and the selection then stays where it is.
    if (c >= 0) {
        Drive1->setCurrentIndex(c);
    }
    // These two lines must follow the filling and the selection above. Both can fire DriveChanged,
    // which asks the host for the drive's kind and would overwrite the values set here.
    state_.driveLetter = 'C';
    state_.driveKind = platform::DriveKind::Fixed;

    // 8.-13. The configuration file must be there and name the Windows
    // directory.
    state_.windowsDir.clear();
    state_.iniPath = std::string(layout::kIniPath);
    const StartupValues values = ReadStartupValues(host_, state_.iniPath);
    state_.windowsDir = values.windowsDir;
    if (!values.goesOn) {
        closeSplash();
        return false;
    }
    state_.installFlag = values.installFlag;
    // The notice is for the first start after an install. MarkInstallDone is called once the
    // notice is on screen, while state_.installFlag keeps "1" for the rest of this run.
    if (state_.installFlag == "1") {
        installNotice_ = new InstallNotice(host_);
        installNotice_->show();
        installNotice_->repaint();
        MarkInstallDone(host_, state_.iniPath);
    }
    state_.scandiskPath = values.scandiskPath;
    state_.defragPath = values.defragPath;

    // 14. Start with Windows.
    Check1->setChecked(ReadRunValue(host_, layout::kRunValueName) == 1);
    startupOptionAtStart_ = Check1->isChecked();

    // 15. The age criterion starts switched off.
    criterion_->SetUpLists();

    // 16.
    closeSplash();
    return true;
}

// Both callers rebuild the list from host_.DriveLetters() right after this, so the result of
// LetterVolumes is not needed here.
void MainWindow::LetterNewVolumes() {
    (void)platform::LetterVolumes(host_, platform::MountedMediaVolumes(host_.userPlaces().hostRoot),
                                  layout::kFirstVolumeLetter);
}

void MainWindow::RefreshDriveList() {
    LetterNewVolumes();
    // The chosen drive stays chosen, and nothing else changes with it. One
    // whose letter is gone gives way to the drive the list then shows, which
    // is the one every command acts on from now.
    const QString chosen = Drive1->currentText().left(2);
    // Without the blocker, clearing and refilling would fire DriveChanged for the first entry and
    // move the commands to another drive. It would also ask again for the kind of C:, which Load
    // sets to fixed without asking. Only the two characters "d:" are compared, so a drive whose
    // label has changed is still found.
    const QSignalBlocker quiet(Drive1);
    FillDriveList();
    const int still = Drive1->findText(chosen, Qt::MatchStartsWith);
    Drive1->setCurrentIndex(std::max(0, still));
    // DriveChanged has to be called by hand here, as the signal is blocked. If the list is now
    // empty it returns early, and state_ keeps the old drive.
    if (still < 0) {
        DriveChanged();
    }
}

// Clearing loses the selection, and the first entry added becomes the current one. A caller that
// wants another drive must select it afterwards, as Load and RefreshDriveList do.
void MainWindow::FillDriveList() {
    Drive1->clear();
    // "d: [home]": the letter stays the first character, from which the
    // choice is read; the label in brackets says what the drive is.
    for (char letter : host_.DriveLetters()) {
        QString item = QString(QChar(letter).toLower()) + ":";
        const std::string label = platform::DriveLabel(host_, letter);
        if (!label.empty()) {
            item += " [" + QString::fromStdString(label) + "]";
        }
        Drive1->addItem(item);
    }
}

// Takes the letter from the start of the entry: "d: [home]" gives 'd', which goes through
// DriveLetterOf into state_. Letter and kind are set together, since the commands pass them on as
// a pair. The text is empty while the list is being cleared, and state_ then stays untouched.
void MainWindow::DriveChanged() {
    const QString item = Drive1->currentText();
    if (item.isEmpty()) {
        return;
    }
    state_.driveLetter = platform::DriveLetterOf(item.at(0).toLatin1());
    state_.driveKind = platform::GetDriveKind(host_, state_.driveLetter);
}

// Only a probe result of exactly 1 lets the scan go on; anything else is reported as a drive
// error. The scan window is reused while it is loaded. The pointer alone does not tell, because a
// window object can still exist after it was unloaded.
void MainWindow::StartScanning() {
    platform::DeleteFile(host_, layout::kDriveErrorFile);
    if (ProbeFreeSpace(host_, state_.driveLetter) != 1) {
        ReportDriveError(host_, state_.driveLetter, state_.driveKind);
        return;
    }
    if (!scanNow_ || scanNow_->unloaded()) {
        scanNow_ = new ScanNowWindow(*this);
    }
    BringToFront(scanNow_);
}

// An unloaded window counts as none, so callers need only a null check. scanNowWindow and
// safeAreaWindow follow the same rule.
ResultsWindow* MainWindow::resultsWindow() const {
    return results_ && !results_->unloaded() ? results_.data() : nullptr;
}

ScanNowWindow* MainWindow::scanNowWindow() const {
    return scanNow_ && !scanNow_->unloaded() ? scanNow_.data() : nullptr;
}

// The signal is connected only when a window is created. Connecting on each call would make a
// reused window open the Safe Area several times for one request.
ResultsWindow* MainWindow::ShowResultsWindow() {
    if (!results_ || results_->unloaded()) {
        results_ = new ResultsWindow(host_, this, resultsDialogs_);
        connect(results_, &ResultsWindow::safeAreaRequested, this,
                &MainWindow::OpenSafeAreaFromResults);
    }
    BringToFront(results_);
    return results_;
}

// Scan counts are long long while QProgressBar works in int, so they go through ShowOnBar and not
// straight to the bar.
void MainWindow::ShowScanProgress(long long minimum, long long maximum, long long value) {
    ShowOnBar(ProgressBar1, minimum, maximum, value);
}

void MainWindow::ShowScanHint(const QString& hint) {
    Label6->setText(hint);
}

// Opens the results window, or brings it forward, with the counts of the scan. When found files
// follow, it is put into its loading state; ShowFoundFilesLoading and ShowFoundFiles then deliver
// the rest.
void MainWindow::ShowScanResults(const ScanCounts& counts, bool foundFilesFollow) {
    ResultsWindow* results = ShowResultsWindow();
    // The drive chosen is the scanned one: no other can be chosen while a
    // scan runs.
    results->ShowScanCounts(counts.driveLetter, state_.driveKind, counts.dirCount, counts.fileCount,
                            counts.foundCount);
    results->ShowFolderLimit(counts.directoryLimitReached, counts.directoryLimit);
    if (foundFilesFollow) {
        results->BeginLoading();
    }
}

// Looks the window up and does not create it: if the user closed the results during loading, late
// progress is dropped and the window does not reappear. ShowFoundFiles treats the list itself the
// same way.
void MainWindow::ShowFoundFilesLoading(long long value, long long maximum) {
    if (ResultsWindow* results = resultsWindow()) {
        results->ShowLoading(value, maximum);
    }
}

void MainWindow::ShowFoundFiles(FoundFiles found) {
    if (ResultsWindow* results = resultsWindow()) {
        results->ShowFoundFiles(std::move(found));
    }
}

SafeAreaWindow* MainWindow::safeAreaWindow() const {
    return safeArea_ && !safeArea_->unloaded() ? safeArea_.data() : nullptr;
}

// The old window has to close before the results window is hidden. If it was opened from the
// results, its closing handler shows them again, and hiding them first would leave them visible
// behind the new window.
void MainWindow::ShowSafeAreaWindow(bool fromResults) {
    // One Safe Area window at a time: one still open goes first.
    if (SafeAreaWindow* open = safeAreaWindow()) {
        open->close();
    }
    ResultsWindow* results = resultsWindow();
    if (fromResults && results != nullptr) {
        results->hide();
    }
    safeArea_ = new SafeAreaWindow(host_);
    // The results window comes back when the window opened from it closes.
    connect(safeArea_, &SafeAreaWindow::closing, this, [this, fromResults] {
        // The results window is looked up again when the Safe Area closes. It may have been
        // unloaded in the meantime, so a pointer kept from the opening could not be relied on.
        if (fromResults && resultsWindow() != nullptr) {
            resultsWindow()->show();
        }
    });
    BringToFront(safeArea_);
}

// An empty Safe Area gets a notice and no window. This check belongs to the main window's button
// only; OpenSafeAreaFromResults opens the window directly.
void MainWindow::OpenSafeAreaFromMain() {
    if (!SafeAreaHasFiles(host_)) {
        StartNotice(host_, layout::kEmptySafeAreaNotice);
        return;
    }
    ShowSafeAreaWindow(false);
}

ExclusionWindow* MainWindow::exclusionWindow() const {
    return exclusion_.data();
}

void MainWindow::OpenExclusionWindow() {
    if (exclusion_) {
        exclusion_->close();
    }
    exclusion_ = new ExclusionWindow(host_, state_.excludeFlags, this);
    BringToFront(exclusion_);
    exclusion_->ShowFlags();
}

void MainWindow::OpenSafeAreaFromResults() {
    ShowSafeAreaWindow(true);
}

// Gathers the choices as they stand at the time of the call, so it has to be called when a scan
// starts and not earlier. Fields not set here keep the defaults of ScanRequest.
scan::ScanRequest MainWindow::ScanRequestFor(ScanMode mode) const {
    scan::ScanRequest request;
    request.driveLetter = state_.driveLetter;
    request.scanMode = mode;
    request.maxDirectories = state_.directoryLimit;
    request.match.windowsDir = state_.windowsDir;
    request.match.excludeFlags = state_.excludeFlags;
    request.match.dateCriterion = state_.dateCriterion;
    return request;
}

// The timer is tied to this window, so it does not fire if the window is destroyed within the half
// second. close() then takes the same path as the title-bar button, through closeEvent.
void MainWindow::ExitProgram() {
    // The released picture shows for a moment before the window goes.
    QTimer::singleShot(500, this, [this] { close(); });
}

// Each normal end of the program passes here, and the work files are deleted at this point. The
// quit is queued so that the close event finishes before the event loop is told to stop.
// StartUninstaller goes round this on purpose.
void MainWindow::closeEvent(QCloseEvent* event) {
    DeleteWorkFiles(host_);
    event->accept();
    // The program ends with its main window, whatever else is open.
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

} // namespace kelvanor
