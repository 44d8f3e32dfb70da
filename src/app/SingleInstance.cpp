// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SingleInstance.h"

#include "services/Controls.h"

#include <QCryptographicHash>
#include <QLocalSocket>
#include <QMessageBox>
#include <cerrno>

namespace kelvanor {

namespace {

constexpr std::string_view kInstanceLock = "program.lock";
constexpr int kConnectMs = 2000;

// A name of the local socket that only programs of this system root share.
QString ServerNameOf(const platform::Host& host) {
    const QByteArray root = QByteArray::fromStdString(host.root());
    return "kelvanor-" +
           QString::fromLatin1(
               QCryptographicHash::hash(root, QCryptographicHash::Sha256).toHex().left(24));
}

} // namespace

SingleInstance::SingleInstance(const platform::Host& host, QObject* parent)
    : QObject(parent), host_(host), serverName_(ServerNameOf(host)) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            socket->disconnectFromServer();
            Q_EMIT raiseRequested();
        }
    });
}

std::string SingleInstance::lockPath() const {
    return platform::RootLockPath(host_, kInstanceLock);
}

SingleInstance::Claimed SingleInstance::Claim() {
    lockError_ = lock_.Take(host_, kInstanceLock, false);
    if (lockError_ == EWOULDBLOCK) {
        QLocalSocket running;
        running.connectToServer(serverName_);
        if (running.waitForConnected(kConnectMs)) {
            running.write("raise\n");
            running.waitForBytesWritten(kConnectMs);
        }
        return Claimed::Raised;
    }
    if (lockError_ != 0) {
        // Whether another program runs on the root cannot be known: this one
        // does not start beside it.
        return Claimed::LockFailed;
    }
    // Whatever socket is left is a program's that ended without removing it.
    QLocalServer::removeServer(serverName_);
    server_.listen(serverName_);
    return Claimed::Alone;
}

QMessageBox* MakeStartRefusedBox(const SingleInstance& instance) {
    return MakeLockFailedBox("ZR Kelvanor cannot start.",
                             "keeps a second ZR Kelvanor from running on the same system root",
                             instance.lockPath(), instance.lockError(),
                             "then start ZR Kelvanor again.");
}

} // namespace kelvanor
