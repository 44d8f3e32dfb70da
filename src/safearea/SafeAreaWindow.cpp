// SPDX-License-Identifier: GPL-3.0-or-later
#include "safearea/SafeAreaWindow.h"

#include "core/InstallLayout.h"
#include "core/Text.h"
#include "safearea/SafeArea.h"
#include "services/Controls.h"
#include "services/HoverHints.h"
#include "services/LeaveCloser.h"
#include "services/PathListBox.h"
#include "services/PictureButton.h"
#include "services/Twips.h"
#include "services/WindowKeys.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace kelvanor {

// Lists the saved names held by the shared model `saved_` and runs the commands that restore,
// delete or unlist them. The constructor builds the controls, then Load creates `hints_` and fills
// the model. Empty and RestoreAll walk the whole model, the other commands take the selected row,
// and what a command leaves is shown by changing the model and then recounting. Each command first
// releases the status line and holds its message there only after the list is up to date, because
// moving the selection releases it too.
SafeAreaWindow::SafeAreaWindow(const platform::Host& host, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      host_(host), saved_(new PathRowsModel(this)) {
    setObjectName("Form11");
    setWindowTitle("Safe Area");
    // Qt deletes the window after an accepted close, so it has to live on the heap and a pointer
    // kept elsewhere goes stale.
    setAttribute(Qt::WA_DeleteOnClose);
    BuildControls();
    new LeaveCloser(this);
    Load();
}

void SafeAreaWindow::BuildControls() {
    // Sizes and places are given in twips, 1440 to the inch: at 96 DPI, 7215 by 4350 is 481 by 290
    // pixels.
    setFixedSize(Twips(7215), Twips(4350));
    move(Twips(1155), Twips(1665));

    Image2 = MakeLabel(this, "Image2", "", 480, 120, 480, 480);
    Image2->setPixmap(IconPicture(style()->standardIcon(QStyle::SP_DriveHDIcon), Image2->size()));
    Label1 = MakeLabel(this, "Label1", "Safe Area  -  Management", 1680, 120, 3855, 375);
    QFont title = Label1->font();
    title.setBold(true);
    title.setPointSizeF(ScaledPoints(13.5));
    Label1->setFont(title);
    SetTextColor(Label1, QColor(0, 0, 255));
    Image1 = MakePicture(host_, this, "Image1", 6480, 120, 525, 510);
    Command1 = MakeButton(this, "Command1", "Empty", 120, 720, 1215, 495);
    Command2 = MakeButton(this, "Command2", "Delete", 1320, 720, 1215, 495);
    Command3 = MakeButton(this, "Command3", "Remove", 2520, 720, 1215, 495);
    // Command5 is made before Command4 because it stands to its left: Qt's default Tab order
    // follows the order of creation.
    Command5 = MakeButton(this, "Command5", "Restore all", 3720, 720, 1215, 495);
    Command4 = MakeButton(this, "Command4", "Restore selected", 4920, 720, 1455, 495);
    Command6 = MakeButton(this, "Command6", "Exit", 6360, 720, 735, 495);
    List1 = MakeNamed<PathListBox>(this, "List1", saved_);
    List1->setAccessibleName("Saved files");
    PlaceTwips(List1, 120, 1320, 6975, 2595);
    Label2 = MakeLabel(this, "Label2", "Status :", 120, 3960, 735, 255);
    Label3 = MakeLabel(this, "Label3", "", 840, 3960, 4095, 255);
    Label4 = MakeLabel(this, "Label4", "Files :", 5400, 3960, 615, 255);
    Label5 = MakeLabel(this, "Label5", "", 6000, 3960, 975, 255);
    SetBold(Label3);
    SetBold(Label5);

    // A double click only takes the entry off the list; it neither restores nor deletes the saved
    // copy.
    connect(List1, &PathListBox::entryDoubleClicked, this, &SafeAreaWindow::Remove);
    // What a command said stays on the status line until the next command
    // or selection.
    connect(List1, &PathListBox::selectionMoved, this, [this] { hints_->Release(); });
    connect(Command1, &QPushButton::clicked, this, &SafeAreaWindow::Empty);
    connect(Command2, &QPushButton::clicked, this, &SafeAreaWindow::Delete);
    connect(Command3, &QPushButton::clicked, this, &SafeAreaWindow::Remove);
    connect(Command4, &QPushButton::clicked, this, &SafeAreaWindow::RestoreSelected);
    connect(Command5, &QPushButton::clicked, this, &SafeAreaWindow::RestoreAll);
    connect(Command6, &QPushButton::clicked, this, &QWidget::close);
    connect(Image1, &PictureButton::clicked, this, [this] { OpenHelpFile(host_); });
    SetUpWindowKeys(this, {.exit = Command6, .help = Image1});
}

void SafeAreaWindow::Load() {
    // Has to exist before the model is filled: the selectionMoved handler calls it without a null
    // test.
    hints_ = new HoverHints(Label3, false, this);
    const std::pair<QWidget*, const char*> hints[] = {
        {Command1, "Empty Safe Area ..."},
        {Command2, "Delete selected file ..."},
        {Command3, "Remove selected file from list ..."},
        {Command4, "Restore selected file ..."},
        {Command5, "Restore ALL ..."},
        {Command6, "Exit Safe Area ..."},
        {Image1, "Help topics ..."},
        {List1, " ... / ..."},
        {this, " ... / ..."},
    };
    for (const auto& [control, hint] : hints) {
        hints_->Add(control, QString::fromLatin1(hint));
    }
    Label3->setText("Please Wait ...");
    Image1->SetBitmaps(layout::PicturePath(63), layout::PicturePath(64));
    Image1->ShowReleased();

    // A restore that was killed in the middle of a swap is completed first,
    // so the file it replaced is listed.
    FinishInterruptedRestores(host_);
    PathRows names;
    // Room made ahead is not copied as the list grows, and room never used
    // costs no memory: a folder's length grows with its names, by some tens
    // of bytes for each on most file systems and twenty on a tmpfs.
    const std::uint64_t folder =
        std::min<std::uint64_t>(platform::DirectoryLength(host_, layout::kSafeArea), 64 << 20);
    // A folder length of 4096 reserves 8192 and 256. The cap on `folder` bounds the two figures at
    // 134217728 and 4194304, however long the directory is reported to be.
    names.Reserve(static_cast<std::size_t>(folder * 2), static_cast<std::size_t>(folder / 16));
    ForEachSavedName(host_, [&names](std::string_view name) { names.Append(name); });
    saved_->Reset(std::move(names));
    Label3->setText(" ... / ...");
    ShowFilesCount();
}

// Counts the rows of the list, not the files on disk, so it has to run after every change to
// `saved_`.
void SafeAreaWindow::ShowFilesCount() {
    Label5->setText(QString::fromStdString(CounterText(static_cast<long long>(saved_->size()))));
}

// The commands act through the Safe Area's own functions, which take the
// saved name as the list holds it. A file they could not restore or delete
// is still in the Safe Area: its entry stays on the list and in the count,
// and the status line says so.

void SafeAreaWindow::Remove() {
    hints_->Release();
    if (List1->SelectedPath().empty()) {
        return;
    }
    // The saved copy stays on disk and is listed again by the next window. Until then Empty passes
    // it over, since it walks the list; RestoreAll can still bring it back as part of a trash
    // entry.
    List1->RemoveSelected();
    ShowFilesCount();
}

void SafeAreaWindow::Delete() {
    ActOnSelected([this](std::string_view entry) { return DeleteSavedCopy(host_, entry); },
                  "The file could not be deleted !");
}

void SafeAreaWindow::RestoreSelected() {
    hints_->Release();
    const std::string entry = List1->SelectedPath();
    if (entry.empty()) {
        return;
    }
    const RestoreResult result = RestoreFromSafeArea(host_, entry);
    if (!result) {
        hints_->Hold("The file could not be restored !");
        return;
    }
    // An entry that swapped names the file it replaced: it stays listed.
    if (result.restored == Restored::Yes) {
        // `outcomes` below holds only the copies that came back along with this one, so KeepListed
        // would not drop this row; it has to go here.
        List1->RemoveSelected();
    }
    std::unordered_map<std::string, Restored> outcomes;
    for (const auto& [name, restored] : result.with) {
        outcomes[name] = restored;
    }
    KeepListed(outcomes);
    if (result.restored == Restored::Swapped || CountSwapped(result.with) > 0) {
        hints_->Hold(SwapLine(1));
    }
}

void SafeAreaWindow::Empty() {
    ActOnAll([this](std::string_view entry) { return DeleteSavedCopy(host_, entry); },
             "%1 file(s) could not be deleted !");
}

void SafeAreaWindow::RestoreAll() {
    hints_->Release();
    if (saved_->size() == 0) {
        return;
    }
    // Each entry is restored once, alone or along with another of its trash
    // entry; what it became decides whether it stays listed.
    std::unordered_map<std::string, Restored> outcomes;
    int refused = 0;
    int swapped = 0;
    for (std::size_t row = 0; row < saved_->size(); ++row) {
        const std::string entry(saved_->Path(row));
        // Restoring a name twice would do harm: if it was swapped the first time, its saved copy
        // is now the replaced file, and a second restore would swap that one back.
        if (outcomes.contains(entry)) {
            continue;
        }
        const RestoreResult result = RestoreFromSafeArea(host_, entry);
        outcomes[entry] = result.restored;
        for (const auto& [name, restored] : result.with) {
            // A later outcome overwrites an earlier one, so a name refused on its own but then
            // brought back with another counts as restored. The rows themselves stay put until the
            // loop is over, which keeps `row` valid.
            outcomes[name] = restored;
        }
    }
    KeepListed(outcomes);
    for (const auto& [name, restored] : outcomes) {
        refused += restored == Restored::No ? 1 : 0;
        swapped += restored == Restored::Swapped ? 1 : 0;
    }
    // The window closes only when every outcome is Yes; a refused or swapped name still has a
    // saved copy to show.
    if (refused == 0 && swapped == 0) {
        close();
    } else if (refused == 0) {
        hints_->Hold(SwapLine(swapped));
    } else if (swapped == 0) {
        hints_->Hold(QString("%1 file(s) could not be restored !").arg(refused));
    } else {
        // Each arg fills the lowest marker left: 2 refused and 1 swapped give "2 file(s) could not
        // be restored ! 1 replaced kept here".
        hints_->Hold(QString("%1 file(s) could not be restored ! %2 replaced kept here")
                         .arg(refused)
                         .arg(swapped));
    }
}

void SafeAreaWindow::KeepListed(const std::unordered_map<std::string, Restored>& outcomes) {
    PathRows listed;
    for (std::size_t row = 0; row < saved_->size(); ++row) {
        const auto outcome = outcomes.find(std::string(saved_->Path(row)));
        // A name without an outcome was not touched by the restore, so it stays.
        if (outcome == outcomes.end() || outcome->second != Restored::Yes) {
            listed.Append(saved_->Path(row));
        }
    }
    // Rows are only ever left out, so equal sizes mean that nothing changed, and the model is not
    // reset needlessly.
    if (listed.size() != saved_->size()) {
        // Read before the reset, which clears the selection. If the selected entry itself was
        // dropped, no row matches below and none is selected.
        const std::string selected = List1->SelectedPath();
        saved_->Reset(std::move(listed));
        for (std::size_t row = 0; row < saved_->size() && !selected.empty(); ++row) {
            if (saved_->Path(row) == selected) {
                List1->setCurrentRow(static_cast<int>(row));
            }
        }
    }
    ShowFilesCount();
}

int SafeAreaWindow::CountSwapped(const std::vector<std::pair<std::string, Restored>>& restored) {
    return static_cast<int>(std::count_if(restored.begin(), restored.end(), [](const auto& one) {
        return one.second == Restored::Swapped;
    }));
}

// Expects at least 1, which the callers check; 3 gives "the 3 files replaced".
QString SafeAreaWindow::SwapLine(int swapped) {
    return swapped == 1
               ? QString("Restored; the file it replaced is kept in the Safe Area")
               : QString("Restored; the %1 files replaced are kept in the Safe Area").arg(swapped);
}

void SafeAreaWindow::ActOnSelected(const std::function<bool(std::string_view)>& act,
                                   const char* refusal) {
    hints_->Release();
    const std::string entry = List1->SelectedPath();
    if (entry.empty()) {
        return;
    }
    // The row goes only after `act` has succeeded, so a refused entry stays listed and selected
    // for another try.
    if (!act(entry)) {
        hints_->Hold(refusal);
        return;
    }
    List1->RemoveSelected();
    ShowFilesCount();
}

void SafeAreaWindow::ActOnAll(const std::function<bool(std::string_view)>& act,
                              const char* refusals) {
    hints_->Release();
    if (saved_->size() == 0) {
        return;
    }
    if (KeepRefused(act)) {
        close();
        return;
    }
    // KeepRefused has left only the refused entries, so the size is their number: 10 entries with
    // 3 refused put 3 in place of %1.
    hints_->Hold(QString(refusals).arg(saved_->size()));
}

bool SafeAreaWindow::KeepRefused(const std::function<bool(std::string_view)>& act) {
    PathRows refused;
    for (std::size_t row = 0; row < saved_->size(); ++row) {
        // The entry is acted on while the model is still whole; the refused ones gather in a
        // separate list that replaces it after the loop.
        const std::string entry(saved_->Path(row));
        if (!act(entry)) {
            refused.Append(entry);
        }
    }
    // Taken before the move below, after which `refused` no longer tells its size.
    const bool none = refused.size() == 0;
    saved_->Reset(std::move(refused));
    ShowFilesCount();
    return none;
}

void SafeAreaWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // The base class decides first, so an ignored close emits nothing. The flag is set before the
    // signal: a slot that asks unloaded() gets true, and a further close event does not emit
    // `closing` again.
    if (event->isAccepted() && !unloaded_) {
        unloaded_ = true;
        Q_EMIT closing();
    }
}

} // namespace kelvanor
