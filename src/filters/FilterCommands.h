// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Host.h"

#include <QObject>
#include <QPointer>
#include <string>

class QWidget;

namespace kelvanor {

enum class FilterListKind;

// The six filter buttons of the main window: each opens its filter window
// (at most one is open at a time) or, for Restore, writes the initial
// configuration and shows the notice. Display, Activate, Deactivate and
// Remove first check that the configuration file is there.
class FilterCommands : public QObject {
    Q_OBJECT
public:
    // `iniPath` and `windowsDir` are the main window's, read when a command
    // runs.
    FilterCommands(const platform::Host& host, const std::string& iniPath,
                   const std::string& windowsDir, QWidget* owner);

    void Display();
    void Activate();
    void Deactivate();
    void New();
    void Remove();
    void Restore();

    // The filter window now open, or null.
    QWidget* openWindow() const { return window_.data(); }

private:
    // The configuration file check: a missing file starts ERR20.EXE, another
    // failure the notice of its status; false then, and nothing opens.
    bool ConfigurationFileReady();
    void OpenList(FilterListKind kind);
    void ShowWindow(QWidget* window);

    const platform::Host& host_;
    const std::string& iniPath_;
    const std::string& windowsDir_;
    QWidget* owner_;
    QPointer<QWidget> window_;
};

} // namespace kelvanor
