// ZRKELVA: the disk cleaner.
#include "core/MainWindow.h"
#include "core/SharedState.h"
#include "platform/Host.h"

#include <QApplication>

// Creates the host and the shared state before the window that is handed both, and returns 0
// without entering the event loop when Load fails.
int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setFont(QFont("DejaVu Sans", 8));
    const kelvanor::platform::Host host = kelvanor::platform::Host::FromEnvironment();
    kelvanor::SharedState state;
    kelvanor::MainWindow window(host, state);
    if (!window.Load()) {
        return 0;
    }
    window.show();
    return QApplication::exec();
}
