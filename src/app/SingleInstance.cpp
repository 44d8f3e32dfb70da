// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QLocalSocket>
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

bool SingleInstance::Claim() {
    if (lock_.Take(host_, kInstanceLock, false) == EWOULDBLOCK) {
        QLocalSocket running;
        running.connectToServer(serverName_);
        if (running.waitForConnected(kConnectMs)) {
            running.write("raise\n");
            running.waitForBytesWritten(kConnectMs);
        }
        return false;
    }
    // Whatever socket is left is a program's that ended without removing it.
    QLocalServer::removeServer(serverName_);
    server_.listen(serverName_);
    return true;
}

} // namespace kelvanor
