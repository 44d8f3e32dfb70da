// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/MainWindowState.h"
#include "platform/Host.h"
#include "results/DriveChoice.h"
#include "results/ResultsDialogs.h"
#include "scan/ScanCaller.h"

#include <QPointer>
#include <QWidget>
#include <array>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;

namespace kelvanor {

class AboutWindow;
class CriterionControls;
class ExclusionWindow;
class FilterCommands;
class HoverHints;
class InstallNotice;
class LinkLabel;
class PictureButton;
class ResultsWindow;
class SafeAreaWindow;
class ScanNowWindow;
class SplashWindow;

// The main window: drive and tools, filters and the age criterion, the
// start-with-Windows option, the hint line and the progress bar. It keeps its
// values (MainWindowState) for the whole run and hands each window below it
// the values that window uses.
class MainWindow : public QWidget, public ScanCaller, public DriveChoice {
    Q_OBJECT
public:
    // `resultsDialogs`, when given, are the dialogs of the results window.
    MainWindow(const platform::Host& host, MainWindowState& state,
               ResultsDialogs* resultsDialogs = nullptr);
    ~MainWindow() override;

    // Start-up: reads the configuration file and fills the window's values
    // and controls. False when the program must end at once (no configuration
    // file, or no Windows directory in it); the window is then not shown.
    bool Load();

    // Start scanning: opens the Scan Now window when the selected drive
    // answers, else reports the drive error.
    void StartScanning();
    // The selection of the drive list changed.
    void DriveChanged();
    // Shows the results window, loading it when it is not loaded.
    ResultsWindow* ShowResultsWindow();
    ResultsWindow* resultsWindow() const;
    SafeAreaWindow* safeAreaWindow() const;
    // The Safe Area picture: the Safe Area window, or ERR75.EXE when the
    // Safe Area holds no file.
    void OpenSafeAreaFromMain();
    // The results window's "Safe Area" button: the results window waits
    // hidden until the Safe Area window closes.
    void OpenSafeAreaFromResults();
    ScanNowWindow* scanNowWindow() const;
    // The Available/used space picture: writes the drive information file
    // and starts WSPACE.EXE, or reports the drive error.
    void ShowDriveSpace();
    // The Scandisk and Defrag pictures: the disk tool of that path, told the
    // selected drive, or the notice of its probe status.
    void StartDiskTool(const std::string& toolPath);
    // "Submit": sets or deletes the start-at-log-in value when the box
    // differs from what it was.
    void SubmitStartupOption();
    // The uninstall picture: starts a copy of the uninstaller outside the
    // install directory and ends the program at once, without its shutdown.
    void StartUninstaller();
    // True once the uninstall picture ended the program.
    bool endedForUninstall() const { return endedForUninstall_; }
    void ShowAboutWindow();
    AboutWindow* aboutWindow() const;

    // "Exclude": the exclusion window, showing the flags as they are.
    void OpenExclusionWindow();
    ExclusionWindow* exclusionWindow() const;
    FilterCommands* filterCommands() const { return filters_; }

    const platform::Host& host() const override { return host_; }
    QWidget* callerWindow() override { return this; }
    char scanDrive() const override { return state_.driveLetter; }
    scan::ScanRequest ScanRequestFor(ScanMode mode) const override;
    void ShowScanProgress(long long minimum, long long maximum, long long value) override;
    void ShowScanHint(const QString& hint) override;
    void ShowScanResults(const ScanCounts& counts, bool foundFilesFollow) override;
    void ShowFoundFilesLoading(long long value, long long maximum) override;
    void ShowFoundFiles(FoundFiles found) override;
    // The results window's cleaning commands ask the kind of the drive chosen.
    platform::DriveKind ChosenDriveKind() const override { return state_.driveKind; }
    InstallNotice* installNotice() const { return installNotice_; }
    // Whether start-up showed the splash window.
    bool splashShown() const { return splashShown_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The controls, named as the form names them (their objectName too).
    QGroupBox* Frame1;
    QGroupBox* Frame2;
    QGroupBox* Frame3;
    QGroupBox* Frame4;
    QGroupBox* Frame5;
    QLabel* Label1;
    QComboBox* Drive1;
    PictureButton* Image1;
    PictureButton* Image2;
    PictureButton* Image3;
    PictureButton* Image4;
    PictureButton* Image5;
    PictureButton* Image6;
    QLabel* Image7;
    PictureButton* Image8;
    PictureButton* Image9;
    QPushButton* Command8;
    QLabel* Label2;
    QPushButton* Command1;
    QPushButton* Command2;
    QPushButton* Command3;
    QPushButton* Command4;
    QPushButton* Command5;
    QPushButton* Command6;
    QLabel* Label3;
    QFrame* Line1;
    QFrame* Line2;
    QCheckBox* Check2;
    QPushButton* Command11;
    QComboBox* Combo1;
    QComboBox* Combo2;
    QSlider* Slider1;
    QLabel* Label7;
    QLabel* Label4;
    QPushButton* Command7;
    QPushButton* Command12;
    QCheckBox* Check1;
    QPushButton* Command10;
    QLabel* Label6;
    QLabel* Label5;
    QProgressBar* ProgressBar1;
    QLabel* Label8;
    LinkLabel* Label9;

    void BuildControls();
    // Gives every volume mounted for the desktop that has no letter yet the
    // next free one, as setup does.
    void LetterNewVolumes();
    // LetterNewVolumes, then the list filled again, the chosen drive kept.
    void RefreshDriveList();
    void FillDriveList();
    void LoadHints();
    void LoadPictureButtons();
    void ExitProgram();
    void ShowSafeAreaWindow(bool fromResults);

    const platform::Host& host_;
    MainWindowState& state_;
    ResultsDialogs* resultsDialogs_;
    HoverHints* hints_ = nullptr;
    FilterCommands* filters_ = nullptr;
    CriterionControls* criterion_ = nullptr;
    QPointer<ExclusionWindow> exclusion_;
    QPointer<AboutWindow> about_;
    bool endedForUninstall_ = false;
    InstallNotice* installNotice_ = nullptr;
    bool startupOptionAtStart_ = false;
    bool splashShown_ = false;
    QPointer<ScanNowWindow> scanNow_;
    QPointer<ResultsWindow> results_;
    QPointer<SafeAreaWindow> safeArea_;
};

} // namespace kelvanor
