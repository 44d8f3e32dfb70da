// SPDX-License-Identifier: GPL-3.0-or-later
// Linked into every window test: the windows are built with the program's
// own window font for a desktop of the toolkit's stock font, as in the
// program on such a desktop, whatever the test machine's desktop says.
#include "services/Controls.h"

#include <QCoreApplication>

namespace {

void UseTheProgramsFont() {
    QFont stock("Sans Serif");
    stock.setPointSizeF(kelvanor::kStockDesktopPoints);
    kelvanor::SetUpProgramFont(stock);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(UseTheProgramsFont)
