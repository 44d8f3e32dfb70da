// ZRKELVA: the disk cleaner.
#include "app/MainWindow.h"
#include "core/InstallLayout.h"
#include "core/SharedState.h"
#include "platform/Host.h"
#include "platform/Process.h"
#include "services/Controls.h"
#include "services/StartupOption.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const kelvanor::platform::Host host = kelvanor::platform::Host::FromEnvironment();
    kelvanor::SetUpProgramLook(host);
    // The program works in its install directory, wherever it was started.
    kelvanor::platform::SetWorkingDirectory(host, kelvanor::layout::kInstallDir);
    kelvanor::SharedState state;
    kelvanor::MainWindow window(host, state);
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
