// SPDX-License-Identifier: GPL-3.0-or-later
// Linked into every window test: the windows are built with the program's
// own window font, as in the program, whatever the test machine's default.
#include "services/Controls.h"

#include <QCoreApplication>

namespace {

void UseTheProgramsFont() {
    kelvanor::SetUpProgramFont();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(UseTheProgramsFont)
