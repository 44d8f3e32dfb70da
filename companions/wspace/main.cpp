// kelvanor-wspace, installed as C:\KELVANOR\WSPACE.EXE: shows the drive
// information that ZR Kelvanor wrote into C:\KELVANOR\DDRIVE.XLT.

#include "platform/Host.h"
#include "wspace/SpaceWindow.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    const kelvanor::platform::Host host = kelvanor::platform::Host::FromEnvironment();
    if (auto icon = host.HostPath("C:\\KELVANOR\\kelvanor.png")) {
        application.setWindowIcon(QIcon(QString::fromStdString(*icon)));
    }
    kelvanor::wspace::SpaceWindow window(host);
    window.show();
    return application.exec();
}
