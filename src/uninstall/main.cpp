// SPDX-License-Identifier: GPL-3.0-or-later
// UNINST: the uninstaller, run from its copy C:\UNZRKELVA.EXE.
#include "core/InstallLayout.h"
#include "platform/Host.h"
#include "services/Controls.h"
#include "uninstall/UninstallWindow.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const kelvanor::platform::Host host = kelvanor::platform::Host::FromEnvironment();
    // The icon is read now: the install directory that holds it goes on "Yes".
    kelvanor::SetUpProgramLook(host);
    int status = 0;
    {
        // Leaving this block waits for the removal of the install tree, so the
        // program never ends halfway through it.
        kelvanor::UninstallWindow window(host);
        window.show();
        status = QApplication::exec();
    }
    return status;
}
