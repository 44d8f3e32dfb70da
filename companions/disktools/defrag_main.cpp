// SPDX-License-Identifier: GPL-3.0-or-later
// kelvanor-defrag, installed as C:\WINDOWS\defrag.exe: shows in how many
// pieces the largest files of the drive selected in ZR Kelvanor lie.

#include "disktools/DiskToolWindows.h"
#include "services/ProgramIdentity.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    kelvanor::SetUpProgramIdentity();
    const kelvanor::platform::Host host = kelvanor::platform::Host::FromEnvironment();
    kelvanor::disktools::DefragWindow window(host);
    window.show();
    return application.exec();
}
