// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The disk cleaner started on a temporary system root, for window tests that
// link the main window: recording notice programs, the initial configuration
// and the main window loaded and shown.
#include "app/MainWindow.h"
#include "core/Config.h"
#include "core/InstallLayout.h"
#include "support/ControlOf.h"
#include "support/RecordingPrograms.h"
#include "support/TempRoot.h"

#include <QComboBox>
#include <QtGlobal>
#include <memory>

namespace kelvanor::test {

struct StartedProgram {
    TempRoot root;
    RecordingPrograms programs{root};
    MainWindowState state;
    std::unique_ptr<MainWindow> main;

    // `start` false leaves the start to the test, after it built its drives.
    explicit StartedProgram(bool start = true) {
        programs.InstallNotices();
        WriteInitialConfiguration(root.host(), layout::kIniPath, "C:\\WINDOWS");
        if (start) {
            Start();
        }
    }

    // Starts the program afresh on the drives built so far.
    void Start() {
        main.reset();
        state = MainWindowState{};
        main = std::make_unique<MainWindow>(root.host(), state);
        if (!main->Load()) {
            qFatal("start-up failed");
        }
        main->show();
    }

    void SelectDrive(char letter) {
        auto* drives = ControlOf<QComboBox>(main.get(), "Drive1");
        drives->setCurrentIndex(
            drives->findText(QString(QChar(letter).toLower()) + ":", Qt::MatchStartsWith));
    }
};

} // namespace kelvanor::test
