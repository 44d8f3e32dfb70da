// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/ScanNowWindow.h"

#include "core/InstallLayout.h"
#include "core/Probes.h"
#include "scan/ScanRun.h"
#include "services/Controls.h"
#include "services/LeaveCloser.h"
#include "services/Twips.h"
#include "services/WindowKeys.h"

#include <QCloseEvent>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace kelvanor {

// Builds the window's controls, keeps the chosen scan mode in step with two option buttons, and
// hands the work to a ScanRun. The constructor places and connects the controls, then calls Load,
// which needs them in place to set the starting choice. Continue leads to ContinueScan, and the
// run's finished signal comes back to announce the end and, where asked, close the window.
ScanNowWindow::ScanNowWindow(ScanCaller& main)
    : QWidget(main.callerWindow(), SideWindowFlags()), main_(main) {
    setObjectName("Form13");
    setWindowTitle("Scan Now ...");
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(Twips(3510), Twips(2655));
    move(main.callerWindow()->pos() + QPoint(Twips(4680 - 1155), Twips(1875 - 1335)));

    Label1 = MakeLabel(this, "Label1", "Scan Now ...", 1080, 120, 1935, 255);
    QFont title("Arial");
    title.setPointSizeF(ScaledPoints(9.75));
    title.setBold(true);
    Label1->setFont(title);
    SetTextColor(Label1, QColor(0, 0, 255));
    Frame2 = MakeFrame(this, "Frame2", 240, 480, 3015, 1455);
    Option1 = MakeNamed<WrappingOption>(
        Frame2, "Option1",
        QString("Complete Drive Scan... (create a fresh information (directories))"));
    PlaceTwips(Option1, 120, 240, 2775, 495);
    Option2 = MakeNamed<WrappingOption>(
        Frame2, "Option2",
        QString("Fast Drive Scan ... (use the saved information (directories))"));
    PlaceTwips(Option2, 120, 840, 2775, 495);
    Command1 = MakeButton(this, "Command1", "Continue", 240, 2160, 1215, 375);
    Command2 = MakeHelpButton(this, "Command2", 1440, 2160, 615, 375);
    Command3 = MakeButton(this, "Command3", "Exit", 2040, 2160, 1215, 375);

    // Both handlers read the button's state, so whichever one is clicked, mode_ follows the choice
    // shown.
    connect(Option1, &QRadioButton::clicked, this,
            [this] { mode_ = Option1->isChecked() ? ScanMode::Complete : ScanMode::Fast; });
    connect(Option2, &QRadioButton::clicked, this,
            [this] { mode_ = Option2->isChecked() ? ScanMode::Fast : ScanMode::Complete; });
    connect(Command1, &QPushButton::clicked, this, &ScanNowWindow::ContinueScan);
    connect(Command2, &QPushButton::clicked, this, [this] { OpenHelpFile(main_.host()); });
    connect(Command3, &QPushButton::clicked, this, &QWidget::close);
    SetUpWindowKeys(this, {.exit = Command3, .help = Command2});
    // The window goes as soon as another window of the program becomes
    // active; a running scan keeps it until the scan ends.
    new LeaveCloser(this, [this] { return scanning(); });
    Load();
}

ScanNowWindow::~ScanNowWindow() = default;

void ScanNowWindow::Load() {
    Option1->setChecked(true);
    Option2->setChecked(false);
    const int status = ProbeFile(main_.host(), layout::TreeFileName(main_.scanDrive()));
    // Set by hand, because setChecked does not emit the clicked signal that otherwise updates
    // mode_.
    mode_ = ScanMode::Complete;
    // A fast scan needs the directories saved by an earlier scan of the drive.
    Option2->setEnabled(status == 0);
}

// A second press during a scan does nothing. The QPointer run_ turns null when the run deletes
// itself after finishing, which lets the next press start a new one.
void ScanNowWindow::ContinueScan() {
    if (scanning()) {
        return;
    }
    // The run gets no parent: it frees itself through deleteLater in its Finish.
    run_ = new ScanRun(main_, mode_);
    connect(run_, &ScanRun::finished, this, [this](bool closeWindow) {
        Q_EMIT scanFinished();
        // False comes only from a fast scan whose saved tree gave no directories; the window then
        // stays open for another choice.
        if (closeWindow) {
            close();
        }
    });
    run_->Start();
}

// The base class decides first, so a refused close leaves unloaded_ false.
void ScanNowWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    unloaded_ = event->isAccepted();
}

} // namespace kelvanor
