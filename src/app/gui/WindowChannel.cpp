/*
 * Lets a later start reach the window already open, over a local socket whose address comes from
 * the config.ini path. The open window calls Listen and answers from its event loop; the later
 * start calls AskToShow, which blocks. One line goes each way, "show" and then "shown", and the
 * server closes the connection.
 */
#include "app/gui/WindowChannel.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include "app/core/InstanceLock.h"
#include "platform/LocalChannel.h"

namespace {

constexpr char kShow[] = "show\n";
constexpr char kShown[] = "shown\n";

QString AddressOf(const std::filesystem::path& configIni) {
    return LocalChannelAddress(QStringLiteral("window-") + ConfigIniTag(configIni),
                               UserStateFolder());
}

}  // namespace

WindowChannel::WindowChannel(const std::filesystem::path& configIni, QObject* parent)
    : QObject(parent), address_(AddressOf(configIni)) {}

WindowChannel::~WindowChannel() = default;

bool WindowChannel::Listen() {
    // A socket file left by a crash would make listen fail on Unix. The caller must hold the
    // window lock, or this could take the address from a live window.
    QLocalServer::removeServer(address_);
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(address_)) {
        server_.reset();
        return false;
    }
    connect(server_.get(), &QLocalServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections.
        while (QLocalSocket* client = server_->nextPendingConnection()) {
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            connect(client, &QLocalSocket::readyRead, this, [this, client] {
                // A partial line stays buffered until the next readyRead.
                if (!client->canReadLine()) {
                    return;
                }
                if (client->readLine(16) == kShow && OnShowAsked) {
                    OnShowAsked();
                }
                client->write(kShown);
                client->disconnectFromServer();
            });
        }
    });
    return true;
}

bool WindowChannel::AskToShow(const std::filesystem::path& configIni,
                              std::chrono::milliseconds wait) {
    const QString address = AddressOf(configIni);
    // One deadline covers connecting, pauses and the reply, so the tries share |wait| instead of
    // each having it whole.
    const QDeadlineTimer deadline(wait);
    for (;;) {
        QLocalSocket socket;
        socket.connectToServer(address);
        if (socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) {
            socket.write(kShow);
            while (!socket.canReadLine() &&
                   socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            }
            return socket.canReadLine() && socket.readLine(16) == kShown;
        }
        if (deadline.hasExpired()) {
            return false;
        }
        // The window holding the lock has not listened yet: it is starting.
        QThread::msleep(100);
    }
}
