// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Host.h"

// The uninstall picture of the main window.

namespace kelvanor {

// Starts the uninstaller from a copy outside the install directory, which
// the uninstaller removes: C:\KELVANOR\UNINST.EXE is copied to
// C:\UNZRKELVA.EXE (an older copy deleted first) and the copy is started.
// True when the uninstaller is there: the program then ends at once, whatever
// the copy and its start did. Else the notice of its probe status was started
// and the program goes on.
bool StartUninstallerCopy(const platform::Host& host);

} // namespace kelvanor
