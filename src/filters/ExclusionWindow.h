// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ScanSettings.h"
#include "platform/Host.h"

#include <QWidget>
#include <array>

class QCheckBox;
class QLabel;
class QPushButton;

namespace kelvanor {

// "Exclude": the 34 file types a scan leaves out while the age criterion is
// on. Every click writes its flag at once; nothing is kept anywhere else.
class ExclusionWindow : public QWidget {
    Q_OBJECT
public:
    // The boxes show and set `excludeFlags`, the main window's.
    ExclusionWindow(const platform::Host& host, ExcludeFlags& excludeFlags, QWidget* owner);

    // Sets every box from its flag.
    void ShowFlags();
    // "All" and "None !": every flag to `value`, then every box from its flag.
    void SetAllFlags(bool value);

private:
    // The controls, named as the form names them (their objectName too).
    QLabel* Image1;
    QLabel* Label1;
    QPushButton* Command1;
    QPushButton* Command2;
    QPushButton* Command3;
    QPushButton* Command4;
    // Check1 to Check34 at indexes 1 to 34; index 0 is unused.
    std::array<QCheckBox*, 35> Check{};

    ExcludeFlags& excludeFlags_;
};

} // namespace kelvanor
