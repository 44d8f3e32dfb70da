// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Host.h"
#include "platform/Process.h"

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace kelvanor {

// One program per system root: the work files are shared, so the first
// program on a system root holds its instance lock and listens for later
// starts, which ask it to come to the front and end.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const platform::Host& host, QObject* parent = nullptr);

    // True when this is the only program on the system root (and when the
    // lock cannot be had at all: a root without a lock file keeps working);
    // false after the running one was asked to come to the front.
    bool Claim();

Q_SIGNALS:
    // A later start asked the running program to come to the front.
    void raiseRequested();

private:
    const platform::Host& host_;
    const QString serverName_;
    platform::RootLock lock_;
    QLocalServer server_;
};

} // namespace kelvanor
