// UNINST: the uninstaller, run from its copy C:\UNZRKELVA.EXE.
#include "core/InstallLayout.h"
#include "platform/Host.h"
#include "platform/TextFile.h"
#include "uninstall/UninstallWindow.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // The windows are laid out for a font of "MS Sans Serif" 8.25 metrics.
    QFont font("Liberation Sans");
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(8.25);
    QApplication::setFont(font);
    const kelvanor::platform::Host host = kelvanor::platform::Host::FromEnvironment();
    // The icon is read now: the install directory that holds it goes on "Yes".
    if (auto icon = kelvanor::platform::ReadFileBytes(host, "C:\\KELVANOR\\kelvanor.png")) {
        QPixmap picture;
        picture.loadFromData(reinterpret_cast<const uchar*>(icon->data()),
                             static_cast<uint>(icon->size()));
        QApplication::setWindowIcon(QIcon(picture));
    }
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
