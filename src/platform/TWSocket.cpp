#include "platform/TWSocket.h"

#include "platform/TextCodec.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QTcpSocket>

namespace {

// The address to connect to: the first IPv4 address, else the first one at all.
std::string PreferredAddress(const QHostInfo& info) {
    const QList<QHostAddress> addresses = info.addresses();
    for (const QHostAddress& address : addresses) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol) {
            return address.toString().toStdString();
        }
    }
    return addresses.isEmpty() ? std::string() : addresses.first().toString().toStdString();
}

std::uint16_t LookupErrorNumber(const QHostInfo& info) {
    if (info.error() == QHostInfo::NoError) {
        return info.addresses().isEmpty() ? sockerr::kNoData : 0;
    }
    return info.error() == QHostInfo::HostNotFound ? sockerr::kHostNotFound : sockerr::kTryAgain;
}

}  // namespace

TWSocket::TWSocket() : tcp_(std::make_unique<QTcpSocket>()) {
    WireSocket();
}

TWSocket::~TWSocket() {
    // Closing from the destructor reports nothing: the owner is going away.
    QObject::disconnect(tcp_.get(), nullptr, this, nullptr);
    tcp_->abort();
}

void TWSocket::WireSocket() {
    QTcpSocket* tcp = tcp_.get();
    connect(tcp, &QTcpSocket::connected, this, &TWSocket::OnQtConnected);
    connect(tcp, &QTcpSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError error) { OnQtError(static_cast<int>(error)); });
    connect(tcp, &QTcpSocket::disconnected, this, &TWSocket::OnQtDisconnected);
    connect(tcp, &QTcpSocket::readyRead, this, [this] { Fire(OnDataAvailable, 0); });
    connect(tcp, &QTcpSocket::bytesWritten, this, &TWSocket::OnQtBytesWritten);
}

void TWSocket::Fire(const TNotifyEvent& event, std::uint16_t errCode) {
    if (event) {
        event(this, errCode);
    }
}

void TWSocket::DnsLookup(const std::string& hostName) {
    if (hostName.empty()) {
        throw ESocketException("DNS lookup: invalid host name");
    }
    CancelDnsLookup();
    const QString name = FromLatin1Bytes(hostName);
    QHostAddress numeric;
    if (numeric.setAddress(name)) {
        dnsResult_ = numeric.toString().toStdString();
        Fire(OnDnsLookupDone, 0);
        return;
    }
    const int id = QHostInfo::lookupHost(name, this, [this](const QHostInfo& info) {
        OnLookupResult(info.lookupId(), PreferredAddress(info), LookupErrorNumber(info));
    });
    pendingLookupId_ = id;
}

void TWSocket::OnLookupResult(int lookupId, const std::string& address, std::uint16_t errCode) {
    if (lookupId != pendingLookupId_) {
        return;  // an answer to a lookup that was cancelled or replaced
    }
    pendingLookupId_ = -1;
    if (errCode == 0) {
        dnsResult_ = address;
    }
    Fire(OnDnsLookupDone, errCode);
}

void TWSocket::CancelDnsLookup() {
    if (pendingLookupId_ < 0) {
        return;
    }
    // The system lookup runs to its end and its answer is ignored (OnLookupResult compares
    // the id): QHostInfo::abortHostLookup would leak the pending callback.
    pendingLookupId_ = -1;
    Fire(OnDnsLookupDone, sockerr::kInterrupted);
}

void TWSocket::Connect() {
    if (state_ != wsClosed) {
        lastError_ = sockerr::kConnectionAborted;
        throw ESocketException("Connect: socket is already in use", lastError_);
    }
    if (Proto != "tcp") {
        lastError_ = sockerr::kAddressNotAvailable;
        throw ESocketException("Connect: unsupported protocol '" + Proto + "'", lastError_);
    }
    QHostAddress remote;
    if (!remote.setAddress(QString::fromStdString(Addr))) {
        lastError_ = sockerr::kAddressNotAvailable;
        throw ESocketException("Connect: invalid address '" + Addr + "'", lastError_);
    }
    QHostAddress local;
    if (!local.setAddress(QString::fromStdString(LocalAddr))) {
        lastError_ = sockerr::kAddressNotAvailable;
        throw ESocketException("Connect: invalid local address '" + LocalAddr + "'", lastError_);
    }
    std::uint16_t port = 0;
    try {
        port = ResolvePort(Port, Proto);
    } catch (const ESocketException&) {
        lastError_ = sockerr::kAddressNotAvailable;
        throw;
    }
    lastError_ = 0;
    closeError_ = 0;
    unsent_.clear();
    sentSinceLastReport_ = false;
    if (local != QHostAddress(QHostAddress::AnyIPv4) && !tcp_->bind(local, 0)) {
        lastError_ = SocketErrorNumber(tcp_->error());
        throw ESocketException("Connect: cannot bind to '" + LocalAddr + "'", lastError_);
    }
    state_ = wsConnecting;
    tcp_->connectToHost(remote, port);
}

void TWSocket::OnQtConnected() {
    if (state_ != wsConnecting) {
        return;
    }
    state_ = wsConnected;
    Fire(OnSessionConnected, 0);
}

void TWSocket::OnQtError(int qtError) {
    const auto error = static_cast<QAbstractSocket::SocketError>(qtError);
    // The peer closing the connection is an ordinary end, not an error.
    const std::uint16_t number =
        error == QAbstractSocket::RemoteHostClosedError ? 0 : SocketErrorNumber(error);
    if (state_ == wsConnecting) {
        lastError_ = number != 0 ? number : sockerr::kConnectionRefused;
        state_ = wsClosed;
        tcp_->abort();
        Fire(OnSessionConnected, static_cast<std::uint16_t>(lastError_));
        return;
    }
    if (number != 0) {
        lastError_ = number;
        closeError_ = number;
    }
}

void TWSocket::OnQtDisconnected() {
    EnterClosed(closeError_);
}

void TWSocket::EnterClosed(std::uint16_t errCode) {
    if (state_ == wsClosed) {
        return;  // reported once per connection
    }
    state_ = wsClosed;
    unsent_.clear();
    Fire(OnSessionClosed, errCode);
}

int TWSocket::Receive(char* buffer, int maxLen) {
    if (maxLen <= 0 || buffer == nullptr) {
        return 0;
    }
    const qint64 count = tcp_->read(buffer, maxLen);
    return count > 0 ? static_cast<int>(count) : 0;
}

std::int64_t TWSocket::RcvdCount() const {
    return tcp_->bytesAvailable();
}

void TWSocket::PutDataInSendBuffer(const std::string& data) {
    unsent_ += data;
}

void TWSocket::SendStr(const std::string& data) {
    unsent_ += data;
    if (state_ != wsConnected || unsent_.empty()) {
        return;
    }
    const qint64 written = tcp_->write(unsent_.data(), static_cast<qint64>(unsent_.size()));
    unsent_.clear();
    if (written < 0) {
        lastError_ = SocketErrorNumber(tcp_->error());
        return;
    }
    sentSinceLastReport_ = true;
}

std::int64_t TWSocket::BufferedCount() const {
    return tcp_->bytesToWrite() + static_cast<std::int64_t>(unsent_.size());
}

void TWSocket::OnQtBytesWritten() {
    if (!sentSinceLastReport_ || tcp_->bytesToWrite() > 0) {
        return;
    }
    sentSinceLastReport_ = false;
    Fire(OnDataSent, 0);
}

void TWSocket::Close() {
    if (state_ == wsConnecting) {
        Abort();
        return;
    }
    if (state_ != wsConnected) {
        return;
    }
    state_ = wsClosing;
    tcp_->disconnectFromHost();
    if (tcp_->state() == QAbstractSocket::UnconnectedState) {
        EnterClosed(closeError_);
    }
}

void TWSocket::Abort() {
    const bool wasOpen = state_ != wsClosed;
    // Take the state first so that the signals Qt emits while aborting report nothing twice.
    state_ = wsClosed;
    unsent_.clear();
    sentSinceLastReport_ = false;
    tcp_->abort();
    if (wasOpen) {
        Fire(OnSessionClosed, 0);
    }
}
