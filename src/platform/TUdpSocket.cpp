/*
 * Runs one UDP socket for exchanges with a single server, handing errors and arrivals to the same
 * callback. Connect checks the settings, binds a fresh QUdpSocket and stores the peer that Send
 * writes to. Each arrival goes from HandleReadyRead through FireDataAvailable to the owner, who is
 * expected to call Receive from there. Since that owner may also abort or reconnect inside the
 * callback, the handlers compare socket pointers and ReleaseSocket checks how deep the dispatch
 * is.
 */
#include "platform/TUdpSocket.h"

#include "platform/SocketSupport.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

TUdpSocket::TUdpSocket(QObject* parent) : QObject(parent) {}

TUdpSocket::~TUdpSocket() {
    ReleaseSocket();
}

void TUdpSocket::ReleaseSocket() {
    if (!socket_) {
        return;
    }
    // Disconnected before the abort, so that signals emitted while closing no longer reach this
    // object.
    socket_->disconnect(this);
    socket_->abort();
    if (dispatching_ > 0) {
        // The socket is the sender of the signal being handled right now.
        socket_.release()->deleteLater();
    } else {
        socket_.reset();
    }
}

void TUdpSocket::Connect() {
    if (socket_) {
        throw ESocketException("Connect: Socket already connected");
    }
    if (Proto != "udp") {
        throw ESocketException("Connect: Unsupported protocol '" + Proto + "'");
    }
    if (Addr.empty()) {
        throw ESocketException("Connect: No IP Address Specified");
    }
    QHostAddress address;
    if (!address.setAddress(QString::fromStdString(Addr))) {
        throw ESocketException("Connect: Invalid IP address '" + Addr + "'");
    }
    const std::uint16_t port = ResolvePort(Port, "udp");

    auto socket = std::make_unique<QUdpSocket>();
    ConnectDirectly(*socket);
    // The wildcard address must be of the peer's family, so an IPv6 server gets a socket bound to
    // AnyIPv6.
    const QHostAddress any = address.protocol() == QAbstractSocket::IPv6Protocol
                                 ? QHostAddress(QHostAddress::AnyIPv6)
                                 : QHostAddress(QHostAddress::AnyIPv4);
    if (!socket->bind(any, 0)) {
        throw ESocketException(
            "Connect: Cannot create socket: " + socket->errorString().toStdString(),
            SocketErrorNumber(socket->error()));
    }
    // Each handler carries the socket it was connected for, to tell later whether that is still
    // the current one. The members are assigned last: a throw further up leaves the object closed
    // and ready for another Connect.
    QUdpSocket* raw = socket.get();
    connect(raw, &QUdpSocket::readyRead, this, [this, raw] { HandleReadyRead(raw); });
    connect(raw, &QUdpSocket::errorOccurred, this, [this, raw] { HandleSocketError(raw); });
    socket_ = std::move(socket);
    peerAddress_ = address;
    peerPort_ = port;
}

void TUdpSocket::Abort() {
    ReleaseSocket();
    peerAddress_.clear();
    peerPort_ = 0;
}

void TUdpSocket::Send(std::span<const std::uint8_t> data) {
    if (!socket_) {
        throw ESocketException("Send: Socket not connected", sockerr::kNotConnected);
    }
    const qint64 sent =
        socket_->writeDatagram(reinterpret_cast<const char*>(data.data()),
                               static_cast<qint64>(data.size()), peerAddress_, peerPort_);
    // A datagram goes out whole or not at all, so any count other than the full size is a failure.
    // An empty one succeeds with 0.
    if (sent != static_cast<qint64>(data.size())) {
        throw ESocketException("Send: " + socket_->errorString().toStdString(),
                               SocketErrorNumber(socket_->error()));
    }
}

int TUdpSocket::Receive(std::span<std::uint8_t> buffer, QHostAddress* fromAddress,
                        std::uint16_t* fromPort) {
    if (!socket_ || !socket_->hasPendingDatagrams()) {
        return -1;
    }
    // Set before the read, so that even a failed attempt counts as the handler's own and
    // HandleReadyRead discards nothing more for this event.
    receivedInEvent_ = true;
    QHostAddress sender;
    quint16 senderPort = 0;
    const qint64 count =
        socket_->readDatagram(reinterpret_cast<char*>(buffer.data()),
                              static_cast<qint64>(buffer.size()), &sender, &senderPort);
    if (fromAddress != nullptr) {
        *fromAddress = sender;
    }
    if (fromPort != nullptr) {
        *fromPort = senderPort;
    }
    // 0 is a valid result, an empty datagram; only -1 means that nothing was read.
    return count < 0 ? -1 : static_cast<int>(count);
}

std::uint16_t TUdpSocket::LocalPort() const {
    return socket_ ? socket_->localPort() : 0;
}

void TUdpSocket::HandleReadyRead(QUdpSocket* source) {
    // One event per datagram. A handler that reads nothing must not stall the socket, and a
    // handler that aborts or reconnects ends this loop for the old socket.
    while (socket_.get() == source && source->hasPendingDatagrams()) {
        receivedInEvent_ = false;
        FireDataAvailable(0);
        // Takes a datagram the handler left alone off the queue unread; otherwise the loop would
        // report it again without end. The pointer is compared first because the handler may have
        // replaced the socket. The old one still exists then, its deletion being deferred, so a
        // new socket cannot share its address.
        if (socket_.get() == source && !receivedInEvent_) {
            source->receiveDatagram(0);
        }
    }
}

void TUdpSocket::HandleSocketError(QUdpSocket* source) {
    if (socket_.get() == source) {
        FireDataAvailable(SocketErrorNumber(source->error()));
    }
}

void TUdpSocket::FireDataAvailable(std::uint16_t errCode) {
    if (OnDataAvailable) {
        // Counts depth instead of setting a flag, so a nested event does not clear the mark of the
        // outer one. The destructor lowers the count even when the handler throws.
        struct Dispatching {
            int& depth;
            explicit Dispatching(int& d) : depth(d) { ++depth; }
            ~Dispatching() { --depth; }
        } dispatching(dispatching_);
        OnDataAvailable(*this, errCode);
    }
}
