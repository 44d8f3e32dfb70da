// SPDX-License-Identifier: GPL-3.0-or-later
#include "filters/FilterCommands.h"

#include "core/Config.h"
#include "core/InstallLayout.h"
#include "core/Probes.h"
#include "filters/FilterEntries.h"
#include "filters/FilterWindows.h"
#include "platform/FileSystem.h"
#include "services/Controls.h"

#include <QWidget>

namespace kelvanor {

// The two paths are kept as references, so a later change to the caller's strings reaches the next
// command, and the strings must outlive this object. The owner is also the QObject parent, which
// deletes this object with it.
FilterCommands::FilterCommands(const platform::Host& host, const std::string& iniPath,
                               const std::string& windowsDir, QWidget* owner)
    : QObject(owner), host_(host), iniPath_(iniPath), windowsDir_(windowsDir), owner_(owner) {}

// Status 1 and anything above it each show their own notice; 0 or less counts as ready.
bool FilterCommands::ConfigurationFileReady() {
    const int status = ProbeFile(host_, iniPath_);
    if (status == 1) {
        StartNotice(host_, layout::kNoConfigNotice);
        return false;
    }
    if (status > 1) {
        ShowErrorNotice(host_, status);
        return false;
    }
    return true;
}

void FilterCommands::ShowWindow(QWidget* window) {
    // One filter window at a time: the one still open goes first.
    if (window_) {
        // The QPointer turns null once its window is deleted, so a window the user already closed
        // is not touched here. The new window exists by now, but is recorded only after the old
        // one is closed.
        window_->close();
    }
    window_ = window;
    BringToFront(window);
}

void FilterCommands::Display() {
    if (!ConfigurationFileReady()) {
        return;
    }
    const std::string text = FilterDisplayText(ReadFilterLines(host_, iniPath_, FilterStatus::All));
    auto* window = new FilterDisplayWindow(host_, owner_);
    ShowWindow(window);
    window->SetText(text);
}

void FilterCommands::OpenList(FilterListKind listKind) {
    if (!ConfigurationFileReady()) {
        return;
    }
    auto* window = new FilterListWindow(host_, iniPath_, listKind, owner_);
    ShowWindow(window);
    // The status is the opposite of the command: Activate lists the deactivated filters, the ones
    // it can still change, and Deactivate the activated ones. Remove takes both.
    const FilterStatus status = listKind == FilterListKind::Activate     ? FilterStatus::Deactivated
                                : listKind == FilterListKind::Deactivate ? FilterStatus::Activated
                                                                         : FilterStatus::All;
    window->AddEntries(ReadFilterLines(host_, iniPath_, status));
}

void FilterCommands::Activate() {
    OpenList(FilterListKind::Activate);
}

void FilterCommands::Deactivate() {
    OpenList(FilterListKind::Deactivate);
}

void FilterCommands::Remove() {
    OpenList(FilterListKind::Remove);
}

void FilterCommands::New() {
    ShowWindow(new AddFilterWindow(host_, iniPath_, owner_));
}

// Does not call ConfigurationFileReady, since it writes the file itself and so also works when
// that is missing. On failure it returns before ShowWindow, leaving a filter window that is
// already open as it was.
void FilterCommands::Restore() {
    // The notice says the filters were restored: only when they were. A
    // rewrite that failed gets the notice of its error instead.
    if (const platform::Outcome written = WriteInitialConfiguration(host_, iniPath_, windowsDir_);
        !written.ok()) {
        ShowFailureNotice(host_, written);
        return;
    }
    ShowWindow(new FiltersRestoredNotice(owner_));
}

} // namespace kelvanor
