// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The disk cleaner started on a temporary system root, for the window tests
// that drive the main window: recording notice programs, a configuration
// file, the results window's dialogs answered by the test, and the main
// window loaded and shown; scans run through the windows.
#include "app/MainWindow.h"
#include "core/Config.h"
#include "core/InstallLayout.h"
#include "scan/ScanNowWindow.h"
#include "services/PictureButton.h"
#include "support/ControlOf.h"
#include "support/RecordingPrograms.h"
#include "support/ResultsWindowTests.h"
#include "support/TempRoot.h"

#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QtGlobal>
#include <memory>
#include <optional>
#include <string>

namespace kelvanor::test {

// An installed program's small configuration: the install flag already
// marked, the Windows directory, the filter "*.*" deactivated and "*.tmp"
// activated.
inline const std::string kMainWindowConfig = Lines(
    {"[KelvanorEnh]", "INSTALL=X", "WINDIR95=C:\\WINDOWS", "FILTER00=D,*.*", "FILTER01=A,*.tmp"});

struct StartedProgram {
    struct Options {
        // The configuration file's bytes; without them the initial
        // configuration that setup writes.
        std::optional<std::string> configuration;
        // No configuration file at all.
        bool withoutConfiguration = false;
        // Recording notice programs in the install directory.
        bool notices = true;
        // Start at once; else the test starts it after it built its drives.
        bool start = true;
        // Show the main window once it is loaded.
        bool show = true;
    };

    TempRoot root;
    RecordingPrograms programs{root};
    AnsweredDialogs dialogs;
    MainWindowState state;
    std::unique_ptr<MainWindow> main;
    // What start-up said: false when the program must end at once.
    bool loaded = false;

    // The initial configuration, the main window shown; `start` false leaves
    // the start to the test, after it built its drives.
    explicit StartedProgram(bool start = true) : StartedProgram(Shown(start)) {}

    static Options Shown(bool start) {
        Options options;
        options.start = start;
        return options;
    }
    // Loaded at once on a root whose configuration file holds
    // `configuration` (none when null), and not shown: as start-up leaves
    // the main window for main() to show.
    static Options Loaded(const std::string* configuration) {
        Options options;
        if (configuration != nullptr) {
            options.configuration = *configuration;
        }
        options.withoutConfiguration = configuration == nullptr;
        options.show = false;
        return options;
    }

    explicit StartedProgram(Options options) : options_(std::move(options)) {
        if (options_.notices) {
            programs.InstallNotices();
        }
        if (options_.configuration) {
            root.Write(layout::kIniPath, *options_.configuration);
        } else if (!options_.withoutConfiguration) {
            WriteInitialConfiguration(root.host(), layout::kIniPath, "C:\\WINDOWS");
        }
        if (options_.start) {
            Start();
        }
    }

    // Starts the program afresh on the drives built so far. With the initial
    // configuration start-up must go through.
    bool Start() {
        main.reset();
        state = MainWindowState{};
        main = std::make_unique<MainWindow>(root.host(), state, &dialogs);
        loaded = main->Load();
        if (!loaded && !options_.configuration && !options_.withoutConfiguration) {
            qFatal("start-up failed");
        }
        if (loaded && options_.show) {
            main->show();
        }
        return loaded;
    }

    void SelectDrive(char letter) const {
        auto* drives = ControlOf<QComboBox>(main.get(), "Drive1");
        drives->setCurrentIndex(
            drives->findText(QString(QChar(letter).toLower()) + ":", Qt::MatchStartsWith));
    }

    // Start scanning: the Scan Now window, when the drive answers.
    ScanNowWindow* OpenScanNow() const {
        QTest::mouseClick(ControlOf<PictureButton>(main.get(), "Image8"), Qt::LeftButton);
        return main->scanNowWindow();
    }

    // Continue, and the wait until the scan has ended; false when it did not
    // end in time.
    static bool Continue(ScanNowWindow* scanNow) {
        QSignalSpy finished(scanNow, &ScanNowWindow::scanFinished);
        ControlOf<QPushButton>(scanNow, "Command1")->click();
        return finished.wait(20000);
    }

    // A scan of a drive through the windows: the drive chosen, Start
    // scanning, the option of the Scan Now window, Continue, and the wait for
    // its end. False when no Scan Now window opened or the scan did not end
    // in time.
    bool ScanThroughWindows(char letter, bool fast = false) const {
        SelectDrive(letter);
        ScanNowWindow* scanNow = OpenScanNow();
        if (scanNow == nullptr) {
            return false;
        }
        if (fast) {
            if (!ControlOf<QRadioButton>(scanNow, "Option2")->isEnabled()) {
                return false;
            }
            ControlOf<QRadioButton>(scanNow, "Option2")->click();
        }
        return Continue(scanNow);
    }

private:
    Options options_;
};

} // namespace kelvanor::test
