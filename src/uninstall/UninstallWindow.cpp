// SPDX-License-Identifier: GPL-3.0-or-later
#include "uninstall/UninstallWindow.h"

#include "services/Controls.h"
#include "services/Twips.h"
#include "services/WindowKeys.h"
#include "uninstall/ProgressWindow.h"

#include <QLabel>
#include <QPushButton>

namespace kelvanor {

UninstallWindow::UninstallWindow(const platform::Host& host, uninstall::UninstallOptions options)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint),
      host_(host), options_(std::move(options)) {
    setObjectName("Form1");
    setWindowTitle("Uninstall");
    setFixedSize(Twips(5550), Twips(2250));

    Image1 = MakeLabel(this, "Image1", QString(), 240, 240, 720, 720);
    Image1->setAlignment(Qt::AlignCenter);
    const QPixmap picture = InstalledPicture(host, "kelvanor-48.png");
    if (!picture.isNull()) {
        Image1->setPixmap(
            picture.scaled(Image1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    Label1 = MakeLabel(this, "Label1", QString(), 1200, 240, 4110, 1020);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    SetBold(Label1);
    Command1 = MakeButton(this, "Command1", "Yes", 1440, 1500, 1215, 420);
    Command2 = MakeButton(this, "Command2", "No", 3000, 1500, 1215, 420);
    connect(Command1, &QPushButton::clicked, this, &UninstallWindow::Uninstall);
    connect(Command2, &QPushButton::clicked, this, &UninstallWindow::KeepProgram);
    SetUpWindowKeys(this);
    // Enter presses the focused button: a reflexive Enter keeps the program.
    Command2->setFocus();

    const std::string_view question = uninstall::QuestionText(host_);
    Label1->setText(QString::fromLatin1(question.data(), static_cast<qsizetype>(question.size())));
    // Before any answer: whatever the user does next, the main program skips
    // its splash window once at its next start.
    uninstall::WriteSplashMarker(host_);
}

// Defined here because unique_ptr needs the complete ProgressWindow type to delete it.
UninstallWindow::~UninstallWindow() = default;

void UninstallWindow::Uninstall() {
    // A second call would destroy the progress window in the middle of its work, so progress_
    // doubles as the "already started" flag.
    if (progress_) {
        return;
    }
    progress_ = std::make_unique<ProgressWindow>(host_, options_);
    // Opens where this window stands, so the one seems to turn into the other.
    progress_->move(pos());
    // The progress window comes up before this one hides, so the program
    // never stands without a window.
    progress_->Uninstall();
    hide();
}

void UninstallWindow::KeepProgram() {
    uninstall::StartMainProgram(host_);
    close();
}

} // namespace kelvanor
