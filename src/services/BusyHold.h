// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

namespace kelvanor {

// While it lives, the program is busy as a single-threaded program running a
// long command would be: the pointer is the hourglass and the user's input to
// the program's windows (clicks, keys, wheel, close boxes, and the pointer's
// moves that would write hints over the progress texts) is held back, while
// the windows keep repainting.
class BusyHold : public QObject {
    Q_OBJECT
public:
    explicit BusyHold(QObject* parent = nullptr);
    ~BusyHold() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace kelvanor
