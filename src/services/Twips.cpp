// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/Twips.h"

#include <QWidget>

namespace kelvanor {

// Sets a widget's geometry from four twip values, each rounded to pixels separately.
void PlaceTwips(QWidget* control, int left, int top, int width, int height) {
    control->setGeometry(TwipsRect(left, top, width, height));
}

} // namespace kelvanor
