// SPDX-License-Identifier: GPL-3.0-or-later
#include "uninstall/ProgressWindow.h"

#include "core/InstallLayout.h"
#include "platform/TextFile.h"
#include "services/Controls.h"
#include "services/Twips.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>

namespace kelvanor {

namespace {

// Starts from the control's present font, so the family is kept while the size and weight change.
// The size is in layout points and grows with the window font.
void SetPointSize(QWidget* control, qreal points) {
    QFont font = control->font();
    font.setPointSizeF(ScaledPoints(points));
    font.setBold(true);
    control->setFont(font);
}

QLabel* MakePictureBox(QWidget* parent, const char* name, const QPixmap& picture, int left, int top,
                       int width, int height) {
    QLabel* box = MakeLabel(parent, name, QString(), left, top, width, height);
    box->setAlignment(Qt::AlignCenter);
    // A picture that could not be loaded leaves an empty box, and the uninstall goes on without
    // it.
    if (!picture.isNull()) {
        box->setPixmap(picture.scaled(box->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    return box;
}

} // namespace

// Gives a null picture when the file cannot be read or decoded. The window calls this in its
// constructor, before DeleteProgramFiles runs.
QPixmap InstalledPicture(const platform::Host& host, std::string_view name) {
    QPixmap picture;
    const std::string path = std::string(layout::kInstallDir) + "\\" + std::string(name);
    if (auto bytes = platform::ReadFileBytes(host, path)) {
        picture.loadFromData(reinterpret_cast<const uchar*>(bytes->data()),
                             static_cast<uint>(bytes->size()));
    }
    return picture;
}

ProgressWindow::ProgressWindow(const platform::Host& host,
                               const uninstall::UninstallOptions& options)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint),
      host_(host), options_(options) {
    setObjectName("Form2");
    setWindowTitle("Uninstall");
    setFixedSize(Twips(6015), Twips(3030));

    Image1 = MakePictureBox(this, "Image1", InstalledPicture(host, "kelvanor-48.png"), 240, 240,
                            720, 720);
    Image2 =
        MakePictureBox(this, "Image2", InstalledPicture(host, "BUT61.BMP"), 5055, 240, 720, 720);
    Label1 = MakeLabel(this, "Label1", "...  Uninstalling ...", 1080, 300, 3855, 540);
    Label1->setAlignment(Qt::AlignCenter);
    SetPointSize(Label1, 14);
    Label2 = MakeLabel(this, "Label2", QString(), 1080, 1140, 3855, 480);
    Label2->setAlignment(Qt::AlignCenter);
    SetPointSize(Label2, 12);
    Label3 = MakeLabel(this, "Label3", "Status  :", 240, 2100, 960, 285);
    Label4 = MakeLabel(this, "Label4", QString(), 1200, 2040, 4575, 375);
    Label4->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    SetBold(Label4);
    ProgressBar1 = MakeNamed<QProgressBar>(this, "ProgressBar1");
    // The bar has the same place as Label4 and stays hidden until DeleteProgramFiles swaps the
    // two.
    PlaceTwips(ProgressBar1, 1200, 2040, 4575, 375);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->hide();

    progressTimer_.setInterval(static_cast<int>(options_.progressStep.count()));
    connect(&progressTimer_, &QTimer::timeout, this, &ProgressWindow::AdvanceProgress);
    connect(&search_, &BackgroundJob::reported, this, &ProgressWindow::ShowLatestDirectory);
}

ProgressWindow::~ProgressWindow() {
    // The search ends at its next directory; search_ waits for it, and
    // removal_ for the tree removal as it goes.
    ended_ = true;
}

void ProgressWindow::Uninstall() {
    show();
    Label2->setText("1 - WinSys");
    Label4->setText(" System ...");
    repaint();
    // The first function does the work and leaves its results in typeDatabase_ and shortcut_; the
    // second goes on from them once the work is done. The work touches no widget itself and passes
    // directory names through ShowDirectory.
    search_.Run(
        [this] {
            uninstall::DeleteRunValue(host_);
            typeDatabase_ = uninstall::RemoveDocumentTypes(host_);
            shortcut_ = uninstall::FindShortcut(
                host_, [this](const std::string& directory) { return ShowDirectory(directory); });
        },
        [this] { ShortcutSearched(); });
}

bool ProgressWindow::ShowDirectory(const std::string& directory) {
    {
        // The lock covers only the string and is let go before Report, because ShowLatestDirectory
        // takes the same mutex, which is not recursive.
        std::lock_guard<std::mutex> lock(shownMutex_);
        latestDirectory_ = directory;
    }
    // The box shows the newest name each time the window gets to it.
    search_.Report();
    // False tells the search to stop, which is how closing the window cuts it short.
    return !ended_;
}

void ProgressWindow::ShowLatestDirectory() {
    std::string directory;
    {
        std::lock_guard<std::mutex> lock(shownMutex_);
        // Copied under the lock so that the search is not held up while the label is changed.
        directory = latestDirectory_;
    }
    // Until the search lists a directory, the box says what the step does.
    if (!ended_ && !directory.empty()) {
        Label4->setText(
            QString::fromUtf8(directory.data(), static_cast<qsizetype>(directory.size())));
    }
}

void ProgressWindow::ShortcutSearched() {
    // The window may have been closed during the search; no further step is then started.
    if (ended_) {
        return;
    }
    if (shortcut_.empty()) {
        DeleteProgramFiles();
        return;
    }
    uninstall::DeleteShortcut(host_, shortcut_);
    // The timer is tied to this window, so it does not fire once the window is destroyed. After a
    // mere close it still fires, and DeleteProgramFiles returns on ended_.
    QTimer::singleShot(options_.shortcutPause, this, &ProgressWindow::DeleteProgramFiles);
}

void ProgressWindow::DeleteProgramFiles() {
    if (ended_) {
        return;
    }
    Label2->setText("2 - Program files");
    Label4->setText(" Deleting ...");
    // Paints the new texts at once, since the deletion below keeps the event loop from running
    // until it returns.
    repaint();
    uninstall::DeleteProgramFiles(host_);
    // Kept in a member so that it outlives this function and lasts as long as the window. It needs
    // the typeDatabase_ that the search job filled in.
    removal_ =
        std::make_unique<uninstall::FinalRemoval>(host_, typeDatabase_, options_.typeDatabaseTool);
    Label4->hide();
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    // The first step is taken at once and the timer does the rest: 99 ticks bring the bar from 1
    // to 100, and the next one closes the window.
    AdvanceProgress();
    progressTimer_.start();
}

// The bar counts timer ticks and does not measure the removal. The full bar stays up for one more
// tick before the window closes.
void ProgressWindow::AdvanceProgress() {
    if (ProgressBar1->value() < ProgressBar1->maximum()) {
        ProgressBar1->setValue(ProgressBar1->value() + 1);
        return;
    }
    progressTimer_.stop();
    // Set before close(), so a run that reached its end can be told from a window closed early,
    // for which closeEvent sets only ended_.
    finished_ = true;
    close();
}

// Reached both when the user closes the window and from AdvanceProgress. Setting ended_ stops the
// search at its next ShowDirectory call and keeps later steps from starting; a removal already
// under way is not touched here.
void ProgressWindow::closeEvent(QCloseEvent* event) {
    ended_ = true;
    progressTimer_.stop();
    event->accept();
}

} // namespace kelvanor
