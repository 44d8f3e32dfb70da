// SPDX-License-Identifier: GPL-3.0-or-later
// kelvanor-scandisk, installed as C:\WINDOWS\scandskw.exe: reports on the file
// system of the drive selected in ZR Kelvanor.

#include "disktools/DiskToolWindows.h"
#include "services/ProgramIdentity.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    kelvanor::SetUpProgramIdentity();
    const kelvanor::platform::Host host = kelvanor::platform::Host::FromEnvironment();
    kelvanor::disktools::ScanDiskWindow window(host);
    window.show();
    return application.exec();
}
