// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/ResultsWindow.h"

#include "core/InstallLayout.h"
#include "core/Probes.h"
#include "core/Text.h"
#include "desktop/HomePlaces.h"
#include "platform/Process.h"
#include "results/Cleaning.h"
#include "results/FileDates.h"
#include "results/FoundFilesModel.h"
#include "results/Launch.h"
#include "results/LinePrinter.h"
#include "results/PrintedList.h"
#include "safearea/SafeArea.h"
#include "services/Controls.h"
#include "services/HoverHints.h"
#include "services/PathListBox.h"
#include "services/PictureButton.h"
#include "services/Twips.h"
#include "services/WindowKeys.h"

#include <QCloseEvent>
#include <QDate>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QToolTip>
#include <cmath>
#include <memory>

namespace kelvanor {

namespace {

// Shows the found files of a scan and runs the commands on them. Results come in through
// ShowScanCounts, BeginLoading, ShowLoading and ShowFoundFiles; the entries live in found_, the
// totals in counters_. Commands for one file act at once on the path selected in List1, while the
// two for the whole list go through RunBatch, whose work hands its progress back in pendingFiles_
// and pendingSize_. Both ways end in LowerCounters, which redraws the totals. The commands that
// delete ask CleaningAllowed first. hints_ writes the status line and is used by nearly every
// command, so it must exist before one runs.
std::string ShortDate(int year, int month, int day) {
    const QDate date(year, month, day);
    // A missing stamp comes as year, month and day 0, which is no valid QDate.
    if (!date.isValid()) {
        return "Unknown";
    }
    return QLocale::system().toString(date, QLocale::ShortFormat).toStdString();
}

// The window's own dialogs: message boxes owned by it, and the printer
// dialog.
class MessageBoxes : public ResultsDialogs {
public:
    explicit MessageBoxes(QWidget* owner) : owner_(owner) {}

    bool AskPrinter(QPrinter& printer) override {
        // The dialog starts from one copy; what the user picks there is left in `printer`, where
        // Print reads it.
        printer.setCopyCount(1);
        QPrintDialog dialog(&printer);
        return dialog.exec() == QDialog::Accepted;
    }
    bool AskYesNo(const QString& title, const QString& text) override {
        QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Yes | QMessageBox::No,
                        owner_);
        // Enter answers Yes. Only Yes starts the batch; closing the box by other means counts as
        // No.
        box.setDefaultButton(QMessageBox::Yes);
        return box.exec() == QMessageBox::Yes;
    }
    void Tell(const QString& title, const QString& text) override {
        QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, owner_);
        box.exec();
    }

private:
    QWidget* owner_;
};

QString Counter(long long value) {
    return QString::fromStdString(CounterText(value));
}

// A closing message, and when files were kept the line saying how many and
// why, with the first of them named.
QString WithKeptLine(QString summary, const KeptFiles& kept) {
    const std::string lines = KeptLines(kept);
    if (!lines.empty()) {
        summary += "\r\n" + QString::fromUtf8(lines.data(), static_cast<qsizetype>(lines.size()));
    }
    return summary;
}

} // namespace

// Without dialogs from the caller the window makes and owns its MessageBoxes. ownDialogs_ has to
// be initialised before dialogs_, which takes its pointer; dialogs handed in stay the caller's and
// must outlive their use here.
ResultsWindow::ResultsWindow(const platform::Host& host, const DriveChoice* driveChoice,
                             ResultsDialogs* dialogs)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint),
      host_(host), driveChoice_(driveChoice),
      ownDialogs_(dialogs == nullptr ? std::make_unique<MessageBoxes>(this) : nullptr),
      dialogs_(dialogs != nullptr ? dialogs : ownDialogs_.get()),
      found_(new FoundFilesModel(this)) {
    setObjectName("Form10");
    setWindowTitle("ZezuVoze");
    // Closing the window also destroys it, so whoever made it must not keep using a plain pointer
    // after that.
    setAttribute(Qt::WA_DeleteOnClose);
    // The controls come before Load, which puts pictures and hints on them and gives Label10 to
    // hints_.
    BuildControls();
    Load();
    // The window opens on the list, where Enter does nothing: never on a
    // picture that deletes, which one key press would run.
    List1->setFocus();
    connect(&batch_, &BackgroundJob::reported, this, &ResultsWindow::CountOutPending);
}

ResultsWindow::~ResultsWindow() = default;

// Makes the controls at fixed places, given in twips as left, top, width and height. The large
// pictures start 1200 apart and are 1095 wide, which leaves 105 between them; a control that
// changes size must be checked against its neighbours by hand.
void ResultsWindow::BuildControls() {
    setFixedSize(Twips(7935), Twips(5520));
    move(Twips(825), Twips(1005));

    Image1 = MakePicture(host_, this, "Image1", 120, 120, 1095, 1095);
    Image2 = MakePicture(host_, this, "Image2", 1320, 120, 1095, 1095);
    Image3 = MakePicture(host_, this, "Image3", 2520, 120, 1095, 1095);
    Image4 = MakePicture(host_, this, "Image4", 3720, 120, 1095, 1095);
    Image5 = MakePicture(host_, this, "Image5", 4920, 120, 1095, 1095);
    Command1 = MakeButton(this, "Command1", "Lock", 6120, 120, 1095, 255);
    Command3 = MakeButton(this, "Command3", "Launch", 6120, 480, 1095, 255);
    Command2 = MakeButton(this, "Command2", "Safe Area", 6120, 840, 1095, 375);
    Image6 = MakePicture(host_, this, "Image6", 7320, 120, 525, 510);
    Image7 = MakePicture(host_, this, "Image7", 7320, 720, 525, 510);
    Command4 = MakeButton(this, "Command4", "Save then clean selected", 120, 1320, 2295, 255);

    LimitNote = MakeLabel(this, "LimitNote", "", 2520, 1320, 5295, 255);
    SetBold(LimitNote);
    SetTextColor(LimitNote, QColor(192, 0, 0));
    // Stays hidden until ShowFolderLimit reports that the limit was reached.
    LimitNote->hide();

    Label1 = MakeLabel(this, "Label1", "Total directories :", 120, 1680, 1455, 255);
    Label4 = MakeLabel(this, "Label4", "", 1560, 1680, 975, 255);
    Label2 = MakeLabel(this, "Label2", "Total files :", 3120, 1680, 975, 255);
    Label5 = MakeLabel(this, "Label5", "", 4200, 1680, 1215, 255);
    Label3 = MakeLabel(this, "Label3", "Found :", 5640, 1680, 735, 255);
    Label6 = MakeLabel(this, "Label6", "", 6360, 1680, 1095, 255);
    // The bar lies over the row of directory, file and found counters, at the same top of 1680. It
    // is made after their labels, so it covers them while shown, and must be hidden again for them
    // to be seen.
    ProgressBar1 = MakeNamed<QProgressBar>(this, "ProgressBar1");
    ProgressBar1->setTextVisible(false);
    PlaceTwips(ProgressBar1, 120, 1680, 7695, 255);
    ProgressBar1->hide();

    Label7 = MakeLabel(this, "Label7", "Status :", 120, 2040, 855, 255);
    // This label is also where hints_ writes; the waiting text stands until ShowFoundFiles
    // replaces it or a hint is shown.
    Label10 = MakeLabel(this, "Label10", "PLEASE WAIT ...", 1080, 2040, 3855, 255);
    Label8 = MakeLabel(this, "Label8", "List size (bytes) :", 5040, 2040, 1335, 255);
    Label9 = MakeLabel(this, "Label9", "", 6360, 2040, 1575, 255);

    List1 = MakeNamed<PathListBox>(this, "List1", found_);
    List1->setAccessibleName("Found files");
    PlaceTwips(List1, 120, 2400, 7695, 2595);

    Label11 = MakeLabel(this, "Label11", "File size :", 120, 5160, 855, 255);
    Label14 = MakeLabel(this, "Label14", "", 840, 5160, 1095, 255);
    Label12 = MakeLabel(this, "Label12", "Created :", 2040, 5160, 855, 255);
    Label15 = MakeLabel(this, "Label15", "", 2760, 5160, 1095, 255);
    Label13 = MakeLabel(this, "Label13", "Accessed :", 3960, 5160, 975, 255);
    Label16 = MakeLabel(this, "Label16", "", 4800, 5160, 1095, 255);
    Label17 = MakeLabel(this, "Label17", "Modified :", 6000, 5160, 855, 255);
    Label18 = MakeLabel(this, "Label18", "", 6720, 5160, 1215, 255);
    for (QLabel* value :
         {Label4, Label5, Label6, Label9, Label10, Label14, Label15, Label16, Label18}) {
        SetBold(value);
    }

    // The slots below use hints_, which Load makes only after this method, so nothing here may set
    // off one of these signals while the controls are being built.
    connect(List1, &PathListBox::selectionMoved, this, &ResultsWindow::ShowDetails);
    connect(List1, &PathListBox::entryDoubleClicked, this, &ResultsWindow::Launch);
    connect(Command1, &QPushButton::clicked, this, &ResultsWindow::LockUnlock);
    connect(Command3, &QPushButton::clicked, this, &ResultsWindow::Launch);
    connect(Image5, &PictureButton::clicked, this, &ResultsWindow::Print);
    connect(Image6, &PictureButton::clicked, this, &ResultsWindow::OpenHelp);
    connect(Image7, &PictureButton::clicked, this, &QWidget::close);
    SetUpWindowKeys(this, {.exit = Image7, .help = Image6});
    connect(Image1, &PictureButton::clicked, this, &ResultsWindow::SaveThenCleanAll);
    connect(Image2, &PictureButton::clicked, this, &ResultsWindow::CleanAll);
    connect(Image3, &PictureButton::clicked, this, &ResultsWindow::RemoveSelected);
    connect(Image4, &PictureButton::clicked, this, &ResultsWindow::DeleteSelected);
    connect(Command4, &QPushButton::clicked, this, &ResultsWindow::SaveThenCleanSelected);
    // The window only asks for the Safe Area; opening it is left to the receiver of the signal.
    connect(Command2, &QPushButton::clicked, this, [this] {
        hints_->Release();
        Q_EMIT safeAreaRequested();
    });
    // Lets eventFilter see the list's keys before the list does, for the "+" that saves the
    // selected file.
    List1->installEventFilter(this);
}

// Takes the scan's totals, and keeps the drive's letter and kind for CleaningAllowed. The
// directory count goes straight to its label because no command lowers it; the list size follows
// with ShowFoundFiles.
void ResultsWindow::ShowScanCounts(char driveLetter, platform::DriveKind driveKind,
                                   long long dirCount, long long fileCount, long long foundCount) {
    driveLetter_ = driveLetter;
    driveKind_ = driveKind;
    setWindowTitle(QString("ZezuVozes  -  Drive ( %1 )").arg(QChar(driveLetter)));
    Label4->setText(Counter(dirCount));
    counters_.files = fileCount;
    counters_.found = foundCount;
    Label5->setText(Counter(counters_.files));
    Label6->setText(Counter(counters_.found));
}

void ResultsWindow::ShowCounters() {
    Label5->setText(Counter(counters_.files));
    Label6->setText(Counter(counters_.found));
    Label9->setText(Counter(counters_.bytes));
}

void ResultsWindow::BeginLoading() {
    found_->Clear();
    ProgressBar1->setValue(0);
    ProgressBar1->show();
}

void ResultsWindow::ShowLoading(long long value, long long maximum) {
    // Progress that comes before BeginLoading or after ShowFoundFiles finds the bar hidden and is
    // dropped.
    if (ProgressBar1->isVisible()) {
        ShowOnBar(ProgressBar1, 0, maximum, value);
    }
}

// Puts the entries in the list and ends the loading display. Only the byte total comes with them:
// the file and found counters stay as ShowScanCounts set them, so that call has to supply them.
void ResultsWindow::ShowFoundFiles(FoundFiles found) {
    found_->Load(std::move(found.listed), std::move(found.reasons));
    // The list has had the focus since the window opened, before its
    // entries came: the first is made current as taking the focus makes it
    // (nothing selected), so the keys move on from there.
    if (List1->hasFocus() && List1->currentRow() < 0 && found_->size() > 0) {
        List1->selectionModel()->setCurrentIndex(found_->index(0), QItemSelectionModel::NoUpdate);
    }
    // The total arrives as a floating-point sum and is rounded to whole bytes, since the counter
    // is then lowered by whole lengths.
    counters_.bytes = std::llround(found.totalBytes);
    ShowCounters();
    Label10->setText(" ... / ... ");
    ProgressBar1->setValue(0);
    ProgressBar1->hide();
}

void ResultsWindow::ShowFolderLimit(bool reached, long long limit) {
    // The number is grouped the English way whatever the user's locale, to suit the English
    // sentence: 50000 reads 50,000.
    const QString folders = QLocale(QLocale::English).toString(limit);
    LimitNote->setText(
        QString("Folder limit: only the first %1 folders were searched").arg(folders));
    LimitNote->setToolTip(
        QString("The scan lists at most %1 folders. The folders after them, and the files in "
                "them, were not searched: scan a smaller drive or a folder linked as a drive of "
                "its own to reach them.")
            .arg(folders));
    // The texts are set either way; only this line decides whether the note is seen, so a later
    // call with false takes it away.
    LimitNote->setVisible(reached);
}

// Gives the controls their pictures and hints and sets the first state of the Safe Area and lock
// buttons. The found files are not read here; they come through ShowFoundFiles.
void ResultsWindow::Load() {
    // Each row holds a control, the number of its released picture, the number of its pressed
    // picture, and its hint.
    const std::tuple<PictureButton*, int, int, const char*> pictures[] = {
        {Image1, 96, 97, "Copy all the files to Safe Area then clean ! ..."},
        {Image2, 98, 99, "Clean All ! ..."},
        {Image3, 92, 93, "Remove selected file from list ..."},
        {Image4, 94, 95, "Delete selected file ..."},
        {Image5, 90, 91, "Print list ..."},
        {Image6, 63, 64, "Help topics ..."},
        {Image7, 100, 101, "Exit ZezuVoze ..."},
    };
    hints_ = new HoverHints(Label10, false, this);
    for (const auto& [picture, released, pressed, hint] : pictures) {
        picture->SetBitmaps(layout::PicturePath(released), layout::PicturePath(pressed));
        picture->ShowReleased();
        hints_->Add(picture, QString::fromLatin1(hint));
    }
    hints_->Add(Command1, "Lock / Unlock command buttons ...");
    hints_->Add(Command2, "Safe Area - management ...");
    hints_->Add(Command3, "Run (application or document) ...");
    hints_->Add(Command4, "Save then Clean SELECTED ...");
    // The list and the bare window carry the idle hint, so a command's hint belongs to its own
    // control alone.
    hints_->Add(List1, QString::fromLatin1(kIdleHint));
    hints_->Add(this, QString::fromLatin1(kIdleHint));

    // The Safe Area button works only when there is something to show.
    Command2->setEnabled(SafeAreaHasFiles(host_));
    // The flag and the button's text must agree: the text names what the next click does, so
    // "Lock" goes with unlocked buttons.
    buttonsUnlocked_ = true;
    Command1->setText("Lock");
}

// Runs when the selection moves, and first lets go of a "Kept" hint that ShowFileResult holds.
// Size and dates are read from the disk now, so they may differ from what the scan saw.
void ResultsWindow::ShowDetails() {
    hints_->Release();
    const std::string file = List1->SelectedPath();
    // With nothing selected the labels keep what they show; LowerCounters is what blanks them.
    if (file.empty()) {
        return;
    }
    ShowReasonOfSelection();
    Label14->setText(Counter(FileLength(host_, file)));
    if (const auto dates = ReadFileDates(host_, file, ShortDate)) {
        Label15->setText(QString::fromStdString(dates->created.text));
        Label16->setText(QString::fromStdString(dates->accessed.text));
        Label18->setText(QString::fromStdString(dates->modified.text));
    } else {
        // The file is not there: its dates read "Unknown", and its size was already shown as 0.
        for (QLabel* date : {Label15, Label16, Label18}) {
            date->setText("Unknown");
        }
    }
}

void ResultsWindow::ShowReasonOfSelection() {
    // The pointer's row tells its reason as its tool tip; a row the keyboard
    // selects tells it the same way, beside the row.
    const int row = List1->currentRow();
    // A held mouse button means the pointer made the selection, and the row under it has its own
    // tool tip. Without the focus, the selection did not come from the list's keys.
    if (row < 0 || !List1->hasFocus() || QGuiApplication::mouseButtons() != Qt::NoButton) {
        return;
    }
    const QString reason = found_->Reason(static_cast<std::size_t>(row));
    const QRect rect = List1->visualRect(found_->index(row));
    if (!reason.isEmpty() && rect.isValid()) {
        // The row's rectangle ties the tip to that row: Qt hides it once the pointer moves out of
        // the area.
        QToolTip::showText(List1->viewport()->mapToGlobal(rect.bottomLeft()), reason,
                           List1->viewport(), rect);
    }
}

void ResultsWindow::LockUnlock() {
    hints_->Release();
    buttonsUnlocked_ = !buttonsUnlocked_;
    // Command1 is left out, as it must stay usable to unlock again. Command2 is left out because
    // its state depends on the Safe Area: unlocking would otherwise enable it with nothing to
    // show.
    for (QWidget* control : std::initializer_list<QWidget*>{Image1, Image2, Image3, Image4, Image5,
                                                            Image6, Image7, Command3, Command4}) {
        control->setEnabled(buttonsUnlocked_);
    }
    Command1->setText(buttonsUnlocked_ ? "Lock" : "Unlock");
}

// Serves both the button and a double click on an entry. A program gets the path as its command
// line; a document is opened with its own folder as the working directory.
void ResultsWindow::Launch() {
    hints_->Release();
    const std::string file = List1->SelectedPath();
    if (file.empty()) {
        return;
    }
    const LaunchAction launch = LaunchActionOf(file);
    if (launch.asProgram) {
        platform::StartProgram(host_, file);
    } else {
        OpenWithDesktop(host_, file, launch.documentFolder);
    }
}

void ResultsWindow::Print() {
    hints_->Release();
    if (found_->size() == 0) {
        return;
    }
    QPrinter printer;
    printer.setDocName("ZR Kelvanor - found files");
    bool accepted = false;
    {
        // The print dialog proposes to print to a file in the working
        // folder, which is the install directory (the uninstaller deletes
        // it): while it is open, that is the user's documents folder, else
        // the home.
        const platform::UserPlaces& places = host_.userPlaces();
        // The block ends this object's life as soon as the dialog has closed, so the other working
        // directory does not last into the printing.
        const platform::WorkingDirectoryWhile documents(
            {desktop::DocumentsDirectory(places), places.home});
        accepted = dialogs_->AskPrinter(printer);
    }
    if (!accepted) {
        return;
    }
    // The copies are printed here, so the printer itself makes one.
    const int copies = printer.copyCount();
    // Left at 3, the printer would repeat the three lists printed here and give nine. The count
    // has to be read before this line and reset before the job begins.
    printer.setCopyCount(1);
    // Declared after `printer`, so it is destroyed first: the job ends while the printer it paints
    // on still exists.
    LinePrinter job(printer);
    if (!job.ready()) {
        return;
    }
    PrintFoundList(
        found_->size(), [this](std::size_t row) { return found_->Path(row); }, copies,
        [&job](std::string_view line) {
            return job.Print(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
        });
}

void ResultsWindow::OpenHelp() {
    hints_->Release();
    OpenHelpFile(host_);
}

// All the checks must pass: the kind of drive that was scanned, the one chosen now in the other
// window when there is one, and the scanned letter as it stands at this moment. The kind kept from
// the scan cannot show that a disc or drive was changed since.
bool ResultsWindow::CleaningAllowed() const {
    if (!DriveAllowsCleaning(driveKind_)) {
        return false;
    }
    if (driveChoice_ != nullptr && !DriveAllowsCleaning(driveChoice_->ChosenDriveKind())) {
        return false;
    }
    // The list's drive as it is now: one that went, or that a CD-ROM took
    // the place of, is refused too.
    return driveLetter_ == 0 || DriveAllowsCleaning(platform::GetDriveKind(host_, driveLetter_));
}

// Runs a command over the whole list: checks, question, work, then summary and close. `batch` does
// the deleting and returns the texts; it must not touch the widgets, because it runs beside the
// window thread.
void ResultsWindow::RunBatch(const QString& title, const QString& question, Batch batch,
                             const QString& summaryTitle) {
    hints_->Release();
    // A batch still running refuses a second one, which would act on the same files and share the
    // pending counts.
    if (batch_.running() || !CleaningAllowed() || found_->size() == 0) {
        return;
    }
    if (!dialogs_->AskYesNo(title, question)) {
        return;
    }
    // The files are deleted beside the window thread, which holds the user's
    // input, keeps the windows painted and counts the files out as they go;
    // when the batch is done the window tells its summary and closes, as the
    // command of a single-threaded program would.
    auto outcome = std::make_shared<BatchOutcome>();
    batch_.Run(
        [this, batch = std::move(batch), paths = found_->Paths(), outcome] {
            *outcome = batch(paths, [this](long long size) {
                // The counts are atomic because this runs on the batch's side while
                // CountOutPending empties them on the window's. The labels are left to that
                // method.
                pendingSize_.fetch_add(size);
                pendingFiles_.fetch_add(1);
                batch_.Report();
            });
        },
        [this, outcome, summaryTitle] {
            // The batch reads the model's listing through a pointer, so the list may be emptied
            // only now that the work is done. Kept files vanish from view too; the summary names
            // the first of them.
            found_->Clear();
            if (outcome->noticeStatus != 0) {
                ShowErrorNotice(host_, outcome->noticeStatus);
            }
            dialogs_->Tell(summaryTitle, outcome->summary);
            // Closing only schedules the deletion of a WA_DeleteOnClose window, so the signal
            // after it is still sent from a living object.
            close();
            Q_EMIT batchEnded();
        });
}

// One call may cover several files: lengths of 100 and 250 waiting together become one step of 2
// files and 350 bytes. Each exchange leaves 0 behind, so a report whose files were already taken
// changes nothing.
void ResultsWindow::CountOutPending() {
    const int files = pendingFiles_.exchange(0);
    const long long size = pendingSize_.exchange(0);
    if (files > 0) {
        CountOutFiles(files, size);
    }
}

void ResultsWindow::CleanAll() {
    RunBatch(
        "Clean ...", "You are about to CLEAN ALL ...",
        [this, listed = &found_->listed()](const std::vector<std::string>& paths,
                                           const CountOut& countOut) {
            // The namespace is needed: the member of the same name would hide the function.
            const CleanCounts counts = kelvanor::CleanAll(host_, paths, countOut, listed);
            return BatchOutcome{
                WithKeptLine(QString("Deleted :  %1 files").arg(counts.deleted), counts.kept)};
        },
        "Clean ...");
}

// Takes the entry off the list and leaves the file on the disk, so it works without
// CleaningAllowed.
void ResultsWindow::RemoveSelected() {
    hints_->Release();
    const std::string path = List1->SelectedPath();
    if (path.empty()) {
        return;
    }
    const long long size = FileLength(host_, path);
    List1->RemoveSelected();
    // False, because the file still exists: the found count and the list size go down, the total
    // of files does not.
    CountOutFile(size, false);
}

// Acts at once, with no question first, and on the window's own thread, so the callback may change
// the list and the labels directly.
void ResultsWindow::DeleteSelected() {
    hints_->Release();
    if (!CleaningAllowed()) {
        return;
    }
    // This is a string of its own. The callback below removes the entry while CleanFile is still
    // working with the path.
    const std::string path = List1->SelectedPath();
    if (path.empty()) {
        return;
    }
    // The entry leaves the list with its counters once its file is gone; a
    // kept file keeps its entry, selected, and the counters as they were.
    const FileResult result = CleanFile(
        host_, path,
        [this](long long size) {
            List1->RemoveSelected();
            CountOutFile(size, true);
        },
        &found_->listed());
    ShowFileResult(result);
}

// Finishes a command on one file. A .trashinfo that went with its trash entry is taken off the
// list as well, and counted out with the length the command reported for it.
void ResultsWindow::ShowFileResult(const FileResult& result) {
    for (const GoneWith& gone : result.goneWith) {
        // The row is looked up afresh for each path, since every removal moves the rows below it.
        // A path that is not on the list gives -1 and has nothing to count out.
        if (const int row = found_->RowOf(gone.path); row >= 0) {
            found_->Remove(static_cast<std::size_t>(row));
            CountOutFile(gone.length, true);
        }
    }
    if (result.kept) {
        // Said until the next command or selection, whatever the pointer
        // passes over meanwhile.
        const std::string_view hint = KeptHint(*result.kept);
        hints_->Hold(QString::fromUtf8(hint.data(), static_cast<qsizetype>(hint.size())));
    }
}

void ResultsWindow::SaveThenCleanAll() {
    RunBatch(
        "Save then Clean ...", "You are about to save THEN CLEAN ALL ...",
        [this, listed = &found_->listed()](const std::vector<std::string>& paths,
                                           const CountOut& countOut) {
            const CleanCounts counts = kelvanor::SaveThenCleanAll(host_, paths, countOut, listed);
            return BatchOutcome{WithKeptLine(QString("Saved :  %1  files\r\nDeleted :  %2  files")
                                                 .arg(counts.saved)
                                                 .arg(counts.deleted),
                                             counts.kept),
                                counts.safeAreaFull ? kDiskFullStatus : 0};
        },
        "Save Then Clean ...");
}

void ResultsWindow::SaveThenCleanSelected() {
    hints_->Release();
    if (!CleaningAllowed()) {
        return;
    }
    const std::string path = List1->SelectedPath();
    if (path.empty()) {
        return;
    }
    // SaveThenCleanFile expects the Safe Area to be there already, whereas the command for the
    // whole list makes sure of it itself.
    EnsureSafeArea(host_);
    // The entry leaves the list with its counters, once its file was saved
    // and deleted; a kept file keeps its entry, as Delete selected file does.
    const FileResult result = SaveThenCleanFile(
        host_, path,
        [this](long long size) {
            CountOutFile(size, true);
            List1->RemoveSelected();
        },
        &found_->listed());
    // The notice comes first; ShowFileResult then leaves the reason in the status line, where it
    // stays after the notice is closed.
    if (result.safeAreaFull) {
        ShowErrorNotice(host_, kDiskFullStatus);
    }
    ShowFileResult(result);
    // The button may have been disabled since Load found the Safe Area empty.
    Command2->setEnabled(true);
}

// Only copies the file: it stays in place, and so do its entry and the counters. Nothing is
// deleted, so the kind of drive is not asked.
void ResultsWindow::SaveSelected() {
    hints_->Release();
    const std::string path = List1->SelectedPath();
    if (path.empty()) {
        return;
    }
    EnsureSafeArea(host_);
    SaveToSafeArea(host_, path);
    Command2->setEnabled(true);
}

bool ResultsWindow::eventFilter(QObject* watched, QEvent* event) {
    // The type is tested before the cast, which is valid only for a key event. Comparing the text
    // accepts whichever key produces a plus, on the main keys or the number pad.
    if (watched == List1 && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->text() == "+") {
        SaveSelected();
        // True ends the event here, so the list does not also take the "+" as input of its own.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Counts out one entry; `alsoTotalFiles` is false when the entry goes but its file stays.
void ResultsWindow::CountOutFile(long long size, bool alsoTotalFiles) {
    LowerCounters(1, alsoTotalFiles ? 1 : 0, size);
}

void ResultsWindow::CountOutFiles(int files, long long size) {
    LowerCounters(files, files, size);
}

// Every count-out ends here. From 10 found, 500 files and 9000 bytes, an entry of 1000 bytes
// leaves 9, 499 and 8000, or 9, 500 and 8000 when the file was only removed from the list.
void ResultsWindow::LowerCounters(long long found, long long files, long long bytes) {
    counters_.found -= found;
    counters_.files -= files;
    counters_.bytes -= bytes;
    // The details belonged to an entry that may be gone, so they are blanked until the next
    // selection fills them.
    for (QLabel* detail : {Label14, Label15, Label16, Label18}) {
        detail->setText(QString());
    }
    ShowCounters();
}

void ResultsWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // Read after the base class has handled the event, so a close that was refused does not mark
    // the window as unloaded.
    unloaded_ = event->isAccepted();
}

} // namespace kelvanor
