// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Host.h"
#include "platform/Process.h"

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <string>

class QMessageBox;

namespace kelvanor {

// One program per system root: the work files are shared, so the first
// program on a system root holds its instance lock and listens for later
// starts, which ask it to come to the front and end.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const platform::Host& host, QObject* parent = nullptr);

    enum class Claimed {
        Alone,      // the only program on the system root: it goes on
        Raised,     // another runs there and was asked to come to the front
        LockFailed, // the instance lock cannot be taken (lockError() says why)
    };
    // Claims the system root for this program. Only Alone lets it go on: a
    // lock that cannot be taken for any reason is never taken for a free one.
    Claimed Claim();

    // The errno of a failed lock (RootLock::Take), and the lock file's path.
    int lockError() const { return lockError_; }
    std::string lockPath() const;

Q_SIGNALS:
    // A later start asked the running program to come to the front.
    void raiseRequested();

private:
    const platform::Host& host_;
    const QString serverName_;
    platform::RootLock lock_;
    QLocalServer server_;
    int lockError_ = 0;
};

// The warning box of a start that ends because the instance lock cannot be
// taken: it names the lock file and why.
QMessageBox* MakeStartRefusedBox(const SingleInstance& instance);

} // namespace kelvanor
