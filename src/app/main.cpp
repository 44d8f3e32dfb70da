// SPDX-License-Identifier: GPL-3.0-or-later
// ZRKELVA: the disk cleaner.
#include "app/MainWindow.h"
#include "app/MainWindowState.h"
#include "app/SingleInstance.h"
#include "core/InstallLayout.h"
#include "platform/Host.h"
#include "platform/Process.h"
#include "services/Controls.h"
#include "services/StartupOption.h"

#include <QApplication>
#include <QMessageBox>
#include <memory>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const kelvanor::platform::Host host = kelvanor::platform::Host::FromEnvironment();
    // A second program on the same system root brings the first to the front.
    kelvanor::SingleInstance instance(host);
    switch (instance.Claim()) {
    case kelvanor::SingleInstance::Claimed::Alone:
        break;
    case kelvanor::SingleInstance::Claimed::Raised:
        return 0;
    case kelvanor::SingleInstance::Claimed::LockFailed: {
        // No notice program fits: each shows a fixed text and lies in the
        // system root, which may be what cannot be written or read.
        kelvanor::SetUpProgramLook(host);
        std::unique_ptr<QMessageBox> refused(kelvanor::MakeStartRefusedBox(instance));
        refused->exec();
        return 1;
    }
    }
    kelvanor::SetUpProgramLook(host);
    // The program works in its install directory, wherever it was started.
    kelvanor::platform::SetWorkingDirectory(host, kelvanor::layout::kInstallDir);
    kelvanor::MainWindowState state;
    kelvanor::MainWindow window(host, state);
    QObject::connect(&instance, &kelvanor::SingleInstance::raiseRequested, &window, [&window] {
        window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        window.show();
        window.raise();
        window.activateWindow();
    });
    if (!window.Load()) {
        return 0;
    }
    // Started by ZRSTART.EXE at log-in: the window comes up minimized.
    if (kelvanor::TakeStartMinimized(host)) {
        window.showMinimized();
    } else {
        window.show();
    }
    return QApplication::exec();
}
