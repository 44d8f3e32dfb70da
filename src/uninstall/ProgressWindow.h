// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Host.h"
#include "uninstall/Uninstall.h"

#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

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

    // Called from the search thread with every directory the search lists.
    bool ShowDirectory(const std::string& directory);
    void ShowLatestDirectory();
    void ShortcutSearched(const std::string& shortcut);
    void DeleteProgramFiles();
    void AdvanceProgress();

    const platform::Host& host_;
    uninstall::UninstallOptions options_;
    std::thread search_;
    std::atomic<bool> ended_{false};
    std::mutex shownMutex_;
    std::string latestDirectory_;
    std::atomic<bool> directoryPending_{false};
    std::string typeDatabase_; // written by the search thread before it reports
    std::unique_ptr<uninstall::FinalRemoval> removal_;
    QTimer progressTimer_;
    bool finished_ = false;
};

} // namespace kelvanor
