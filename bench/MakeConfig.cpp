// SPDX-License-Identifier: GPL-3.0-or-later
// kelvanor-bench-config ROOT: writes the initial configuration (section,
// INSTALL=X, WINDIR95=C:\WINDOWS and the initial filter lines) into
// C:\KELVANOR\KELVANOR.INI of the system root ROOT, as the main window's
// Restore button does.

#include "core/Config.h"
#include "core/InstallLayout.h"
#include "platform/Host.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: kelvanor-bench-config SYSTEM-ROOT\n", stderr);
        return 2;
    }
    const kelvanor::platform::Host host(argv[1]);
    kelvanor::WriteInitialConfiguration(host, kelvanor::layout::kIniPath, "C:\\WINDOWS");
    return 0;
}
