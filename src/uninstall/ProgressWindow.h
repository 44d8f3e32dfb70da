// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Host.h"
#include "services/BackgroundJob.h"
#include "uninstall/Uninstall.h"

#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

class QLabel;
class QProgressBar;

namespace kelvanor {

// A picture of the install directory (C:\KELVANOR\<name>) read into memory,
// so it stays shown while the directory goes; a null picture when missing.
QPixmap InstalledPicture(const platform::Host& host, std::string_view name);

// The uninstall progress window (Form2, "Uninstall"): removes the program
// step by step while it shows the step, the directories the shortcut search
// passes through and, at the end, a short progress animation. Closing it in
// any way ends the uninstaller; no further step runs.
class ProgressWindow : public QWidget {
    Q_OBJECT
public:
    ProgressWindow(const platform::Host& host, const uninstall::UninstallOptions& options);
    ~ProgressWindow() override;

    // Shows the window and runs the steps, the first of them at once.
    void Uninstall();

    // True once every step has run and the animation has ended.
    bool finished() const { return finished_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The controls, named as the form names them (their objectName too).
    QLabel* Label1;
    QLabel* Image1;
    QLabel* Image2;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QProgressBar* ProgressBar1;

    // Called from the search's thread with every directory the search lists.
    bool ShowDirectory(const std::string& directory);
    void ShowLatestDirectory();
    void ShortcutSearched();
    void DeleteProgramFiles();
    void AdvanceProgress();

    const platform::Host& host_;
    uninstall::UninstallOptions options_;
    std::atomic<bool> ended_{false};
    std::mutex shownMutex_;
    std::string latestDirectory_;
    // Written by the search before its step ends.
    std::string typeDatabase_;
    std::string shortcut_;
    std::unique_ptr<uninstall::FinalRemoval> removal_;
    QTimer progressTimer_;
    bool finished_ = false;
    // The registry, the document types and the shortcut search run beside
    // the window, which takes input all the while: closing it ends the
    // search. Every directory listed is shown as soon as the window gets to
    // it. Last, so that it goes first: it waits for the search.
    BackgroundJob search_{BackgroundJob::Input::Free, std::chrono::milliseconds(0)};
};

} // namespace kelvanor
