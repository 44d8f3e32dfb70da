// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Host.h"
#include "uninstall/Uninstall.h"

#include <QWidget>
#include <memory>

class QLabel;
class QPushButton;

namespace kelvanor {

class ProgressWindow;

// The uninstall window (Form1, "Uninstall"): asks whether to uninstall. "Yes"
// hands over to the progress window, "No" starts the main program again, the
// close box ends without doing either. The splash-skip marker is written as
// the window loads, before any answer.
class UninstallWindow : public QWidget {
    Q_OBJECT
public:
    explicit UninstallWindow(const platform::Host& host, uninstall::UninstallOptions options = {});
    ~UninstallWindow() override;

    // "Yes": hides this window and removes the program in the progress window.
    void Uninstall();
    // "No": starts the main program and ends the uninstaller.
    void KeepProgram();

    // The progress window once "Yes" was pressed, else null.
    ProgressWindow* progressWindow() const { return progress_.get(); }

private:
    // The controls, named as the form names them (their objectName too).
    QLabel* Image1;
    QLabel* Label1;
    QPushButton* Command1;
    QPushButton* Command2;

    const platform::Host& host_;
    uninstall::UninstallOptions options_;
    std::unique_ptr<ProgressWindow> progress_;
};

} // namespace kelvanor
