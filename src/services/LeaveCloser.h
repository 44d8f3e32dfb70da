// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <functional>

class QWidget;

namespace kelvanor {

// Closes a window as soon as another window of the program becomes active,
// also when the user comes back from another program that way; switching to
// another program leaves it open, and so does a window it owns. `keepOpen` (optional) holds it
// open while it answers true, for instance while a command of it runs.
class LeaveCloser : public QObject {
    Q_OBJECT
public:
    explicit LeaveCloser(QWidget* window, std::function<bool()> keepOpen = {});

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CloseIfAnotherWindowIsActive();

    QWidget* window_;
    std::function<bool()> keepOpen_;
    // Set once the window has been active: until then a change of the focus
    // is its own opening settling.
    bool wasActive_ = false;
};

} // namespace kelvanor
