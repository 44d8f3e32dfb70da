// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The main window made and loaded on a temporary system root, for the window
// tests of the main window itself: recording notice programs, a small
// configuration file (or none) and the window loaded but not shown.
#include "app/MainWindow.h"
#include "core/InstallLayout.h"
#include "support/RecordingPrograms.h"
#include "support/TempRoot.h"

#include <memory>
#include <string>

namespace kelvanor::test {

// An installed program's configuration: the install flag already marked, the
// Windows directory, the filter "*.*" deactivated and "*.tmp" activated.
inline const std::string kMainWindowConfig = Lines(
    {"[KelvanorEnh]", "INSTALL=X", "WINDIR95=C:\\WINDOWS", "FILTER00=D,*.*", "FILTER01=A,*.tmp"});

struct LoadedMainWindow {
    TempRoot root;
    RecordingPrograms programs{root};
    MainWindowState state;
    std::unique_ptr<MainWindow> window;
    // What Load returned: false when the program must end at once.
    bool loaded = false;

    // `config` null leaves the configuration file out.
    explicit LoadedMainWindow(const std::string* config = &kMainWindowConfig) {
        programs.InstallNotices();
        if (config != nullptr) {
            root.Write(layout::kIniPath, *config);
        }
        window = std::make_unique<MainWindow>(root.host(), state);
        loaded = window->Load();
    }
};

} // namespace kelvanor::test
