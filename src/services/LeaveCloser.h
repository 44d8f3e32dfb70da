#pragma once

#include <QObject>
#include <functional>

class QWidget;

namespace kelvanor {

// Closes a window as soon as another window of the program becomes active;
// switching to another program leaves it open. `keepOpen` (optional) holds it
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
};

} // namespace kelvanor
