// ZRKELVA: the disk cleaner.
#include "app/MainWindow.h"
#include "core/InstallLayout.h"
#include "core/SharedState.h"
#include "platform/Host.h"
#include "platform/Process.h"
#include "platform/TextFile.h"
#include "services/StartupOption.h"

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
    // Every window carries the program's icon.
    if (auto icon = kelvanor::platform::ReadFileBytes(host, "C:\\KELVANOR\\kelvanor.png")) {
        QPixmap picture;
        picture.loadFromData(reinterpret_cast<const uchar*>(icon->data()),
                             static_cast<uint>(icon->size()));
        QApplication::setWindowIcon(QIcon(picture));
    }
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
