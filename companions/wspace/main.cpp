// SPDX-License-Identifier: GPL-3.0-or-later
// kelvanor-wspace, installed as C:\KELVANOR\WSPACE.EXE: shows the drive
// information that ZR Kelvanor wrote into C:\KELVANOR\DDRIVE.XLT.

#include "core/InstallLayout.h"
#include "platform/Host.h"
#include "platform/TextFile.h"
#include "services/ProgramIdentity.h"
#include "wspace/SpaceWindow.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    kelvanor::SetUpProgramIdentity();
    const kelvanor::platform::Host host = kelvanor::platform::Host::FromEnvironment();
    // The icon is read through the platform, which takes only a regular file.
    if (const auto icon = kelvanor::platform::ReadFileBytes(host, kelvanor::layout::kProgramIcon)) {
        QPixmap picture;
        if (picture.loadFromData(reinterpret_cast<const uchar*>(icon->data()),
                                 static_cast<uint>(icon->size()))) {
            application.setWindowIcon(QIcon(picture));
        }
    }
    kelvanor::wspace::SpaceWindow window(host);
    window.show();
    return application.exec();
}
