#pragma once

#include <QHostAddress>
#include <QObject>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

class QUdpSocket;

// The datagram half of the socket layer: one UDP socket that sends to a single server address
// and port and reports every datagram that arrives, whoever sent it. Filtering by sender is the
// caller's business (Receive tells who sent each datagram).
//
// Events run on the owning thread's event loop. Abort detaches the old socket at once, so no
// event of it reaches the owner afterwards, even when Abort is called from inside an event.
// The TUdpSocket itself must not be destroyed from inside its own OnDataAvailable.
class TUdpSocket : public QObject {
    Q_OBJECT

  public:
    enum class TSocketState { wsClosed, wsConnected };

    // Fires whenever a datagram can be read (ErrCode 0), or with a socket error number.
    using TDataAvailable = std::function<void(TUdpSocket& Sender, std::uint16_t ErrCode)>;

    explicit TUdpSocket(QObject* parent = nullptr);
    ~TUdpSocket() override;
    TUdpSocket(const TUdpSocket&) = delete;
    TUdpSocket& operator=(const TUdpSocket&) = delete;

    // Taken when Connect runs; changing them later has no effect on an open socket.
    std::string Proto = "udp";
    std::string Addr;  // IPv4 or IPv6 address text
    std::string Port;  // number or service name ("domain")
    TDataAvailable OnDataAvailable;

    TSocketState State() const {
        return socket_ ? TSocketState::wsConnected : TSocketState::wsClosed;
    }

    // Creates the datagram socket, bound to any local address and a port chosen by the system.
    // Throws ESocketException for an empty or unusable Addr, an unknown Port or a socket that
    // cannot be created.
    void Connect();

    // Closes the socket at once; pending and later datagrams of it are dropped unseen.
    void Abort();

    // Sends the bytes as one datagram to Addr:Port. Throws ESocketException when not connected
    // or when the datagram cannot be sent.
    void Send(std::span<const std::uint8_t> data);

    // Copies one waiting datagram into the buffer (the rest of a longer one is discarded) and
    // returns the number of bytes copied, or -1 when none can be read. The sender is reported
    // through the optional out-parameters.
    int Receive(std::span<std::uint8_t> buffer, QHostAddress* fromAddress = nullptr,
                std::uint16_t* fromPort = nullptr);

    // The server this socket sends to, valid while connected.
    const QHostAddress& PeerAddress() const { return peerAddress_; }
    std::uint16_t PeerPort() const { return peerPort_; }
    // The local port the system chose, 0 when closed.
    std::uint16_t LocalPort() const;

  private:
    void HandleReadyRead(QUdpSocket* source);
    void HandleSocketError(QUdpSocket* source);
    void FireDataAvailable(std::uint16_t errCode);
    void ReleaseSocket();

    std::unique_ptr<QUdpSocket> socket_;
    QHostAddress peerAddress_;
    std::uint16_t peerPort_ = 0;
    bool receivedInEvent_ = false;
    int dispatching_ = 0;  // > 0 while OnDataAvailable runs
};
