// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Drives.h"
#include "platform/Host.h"
#include "results/Cleaning.h"
#include "results/DriveChoice.h"
#include "results/ResultsDialogs.h"
#include "scan/FoundList.h"
#include "services/BackgroundJob.h"

#include <QStringList>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;

namespace kelvanor {

class FoundFilesModel;
class HoverHints;
class PathListBox;
class PictureButton;

// The results window: the files the last scan found, one full path per entry,
// with their counters, the details of the selected file and the commands that
// inspect, print, delete or save them.
class ResultsWindow : public QWidget {
    Q_OBJECT
public:
    // True once the window has closed (it is deleted soon after).
    bool unloaded() const { return unloaded_; }

    // Without `driveChoice` only the kind of the list's own drive is asked;
    // without `dialogs` the window shows its own message boxes and printer
    // dialog.
    explicit ResultsWindow(const platform::Host& host, const DriveChoice* driveChoice = nullptr,
                           ResultsDialogs* dialogs = nullptr);
    ~ResultsWindow() override;

    // The window of a scan of drive `driveLetter`, of kind `driveKind`: its
    // title and counters. Clean all, Delete selected file and both Save then
    // clean commands do nothing when, at their click, the drive chosen in the
    // main window is unknown or a CD-ROM, or the list's own drive is one.
    void ShowScanCounts(char driveLetter, platform::DriveKind driveKind, long long dirCount,
                        long long fileCount, long long foundCount);
    // Empties the list and shows the bar that follows the loading of the
    // found files; ShowLoading moves it, ShowFoundFiles ends it.
    void BeginLoading();
    void ShowLoading(long long value, long long maximum);
    // Lists the found files and shows their size in bytes. What each path
    // named when it was read is what Clean all, Delete selected file and
    // both Save then clean commands act on: they keep whatever else stands
    // at a listed path by then.
    void ShowFoundFiles(FoundFiles found);

    // Tells, beside the counts, that the scan stopped at the limit of the
    // directory list and left the rest of the drive unsearched; hidden when
    // `reached` is false.
    void ShowFolderLimit(bool reached, long long limit);

    // Commands of the window, as its controls run them.
    void ShowDetails();
    void LockUnlock();
    void Launch();
    void Print();
    void OpenHelp();
    void CleanAll();
    void RemoveSelected();
    void DeleteSelected();
    void SaveThenCleanAll();
    void SaveThenCleanSelected();
    // The "+" key: saves the selected file into the Safe Area and leaves it.
    void SaveSelected();
    // The counter step for a file that leaves the list.
    void CountOutFile(long long size, bool alsoTotalFiles);
    // The counter steps of `files` files of `size` bytes in all that a batch
    // deleted, at once.
    void CountOutFiles(int files, long long size);

    bool buttonsUnlocked() const { return buttonsUnlocked_; }
    // True while Clean all or Save then clean all runs (until batchEnded).
    bool batchRunning() const { return batch_.running(); }

Q_SIGNALS:
    // The "Safe Area" button asks for the Safe Area window.
    void safeAreaRequested();
    // Clean all or Save then clean all has ended: its summary was told and
    // the window closed. The command runs beside the window thread, which
    // holds the user's input until then.
    void batchEnded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Shows why the selected file was found, beside its row, when the
    // keyboard selected it.
    void ShowReasonOfSelection();
    // The controls, named as the form names them (their objectName too).
    PictureButton* Image1;
    PictureButton* Image2;
    PictureButton* Image3;
    PictureButton* Image4;
    PictureButton* Image5;
    PictureButton* Image6;
    PictureButton* Image7;
    QPushButton* Command1;
    QPushButton* Command2;
    QPushButton* Command3;
    QPushButton* Command4;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    QProgressBar* ProgressBar1;
    QLabel* Label7;
    QLabel* Label8;
    QLabel* Label9;
    QLabel* Label10;
    PathListBox* List1;
    QLabel* Label11;
    QLabel* Label12;
    QLabel* Label13;
    QLabel* Label14;
    QLabel* Label15;
    QLabel* Label16;
    QLabel* Label17;
    QLabel* Label18;
    // The note of a scan that stopped at the directory limit.
    QLabel* LimitNote;

    void BuildControls();
    // The counters of the list: files on the drive, files found, and the
    // bytes of the files found; each file that leaves the list lowers them.
    struct Counters {
        long long files = 0;
        long long found = 0;
        long long bytes = 0;
    };
    // The counters into their labels.
    void ShowCounters();
    // Lowers the counters of found files, files on the drive and bytes, and
    // empties the details of the file that was selected.
    void LowerCounters(long long found, long long files, long long bytes);
    // What a batch tells when it is done: its summary, and the status of a
    // notice to show before it (6: the Safe Area is full), 0 for none.
    struct BatchOutcome {
        QString summary;
        int noticeStatus = 0;
    };
    // The drive rule of the cleaning commands, asked at their click.
    bool CleaningAllowed() const;
    // After Delete selected file or Save then clean selected: the files that
    // went with the selected one leave the list too, and a kept file is told
    // on the hint line.
    void ShowFileResult(const FileResult& result);
    // Clean all and Save then clean all: the drive-kind rule, the question,
    // then the batch over every entry with the counter step as a background
    // job, then the notice, the summary, unload.
    using Batch = std::function<BatchOutcome(const std::vector<std::string>&, const CountOut&)>;
    void RunBatch(const QString& title, const QString& question, Batch batch,
                  const QString& summaryTitle);
    // The files a running batch counted out since the counters last showed.
    void CountOutPending();
    void Load();

    const platform::Host& host_;
    const DriveChoice* driveChoice_ = nullptr;
    // The message boxes and the printer dialog, unless others were handed in.
    std::unique_ptr<ResultsDialogs> ownDialogs_;
    ResultsDialogs* dialogs_;
    char driveLetter_ = 0;
    platform::DriveKind driveKind_ = platform::DriveKind::Fixed;
    // The found files on the list; cleaning and saving read their paths here.
    FoundFilesModel* found_;
    HoverHints* hints_ = nullptr;
    Counters counters_;
    bool buttonsUnlocked_ = true;
    bool unloaded_ = false;
    std::atomic<long long> pendingSize_{0};
    std::atomic<int> pendingFiles_{0};
    // Last, so that it goes first: its destructor waits for a batch still
    // running, which counts into the members above.
    BackgroundJob batch_{BackgroundJob::Input::Held};
};

} // namespace kelvanor
