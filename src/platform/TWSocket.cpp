#include "platform/TWSocket.h"

#include "platform/CaFileChain.h"
#include "platform/PemCertificates.h"
#include "platform/SocketDescriptor.h"
#include "platform/TextCodec.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHostAddress>
#include <QHostInfo>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStringList>
#include <QTcpSocket>
#include <cctype>

namespace {

// The TLS library's words for a first record that is no TLS at all: its header bytes were
// text (OpenSSL reads "220 m" as a record of an unknown version, or of a huge length). Qt gives
// only the words, so they are read here, once, into a flag of the failure.
bool SaysClearTextPeer(const std::string& reason) {
    for (const char* words :
         {"wrong version number", "packet length too long", "http request", "unknown protocol"}) {
        if (reason.find(words) != std::string::npos) {
            return true;
        }
    }
    return false;
}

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

// "CN=mail.example.org, O=Example" from a certificate's subject or issuer fields.
std::string DistinguishedName(const QSslCertificate& certificate, bool issuer) {
    const QList<QByteArray> attributes =
        issuer ? certificate.issuerInfoAttributes() : certificate.subjectInfoAttributes();
    QStringList parts;
    for (const QByteArray& attribute : attributes) {
        const QStringList values =
            issuer ? certificate.issuerInfo(attribute) : certificate.subjectInfo(attribute);
        for (const QString& value : values) {
            parts << QString::fromLatin1(attribute) + "=" + value;
        }
    }
    return parts.join(", ").toStdString();
}

std::string Sha256Fingerprint(const QSslCertificate& certificate) {
    return certificate.digest(QCryptographicHash::Sha256).toHex(':').toUpper().toStdString();
}

// The hex digits of a fingerprint, lower-cased: "AB:cd" and "abcd" are the same pin.
std::string FingerprintDigits(const std::string& text) {
    std::string digits;
    for (const char c : text) {
        if (std::isxdigit(static_cast<unsigned char>(c)) != 0) {
            digits += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else if (c != ':' && c != ' ') {
            return {};  // not a fingerprint: matches nothing
        }
    }
    return digits;
}

// The certificate authorities of a PEM file; empty with the reason when there are none.
QList<QSslCertificate> ReadCaFile(const std::string& path, std::string& failure) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        failure = "cannot read the CA file " + path + ": " + file.errorString().toStdString();
        return {};
    }
    QList<QSslCertificate> certificates = PemCertificates(file.readAll());
    if (certificates.isEmpty()) {
        failure = "the CA file " + path + " holds no PEM certificate";
    }
    return certificates;
}

}  // namespace

// The Qt socket is made at the first connection: making it loads the TLS back end and its
// libraries, megabytes a program that waits for hours between mails need not hold until then.
TWSocket::TWSocket() = default;

TWSocket::~TWSocket() {
    if (!tcp_) {
        return;
    }
    // Closing from the destructor reports nothing: the owner is going away.
    QObject::disconnect(tcp_.get(), nullptr, this, nullptr);
    tcp_->abort();
}

// A plain TCP socket first: a TLS socket loads the TLS back end and its libraries and looks
// for the system's certificates as it is made, which a session in clear text never needs.
void TWSocket::MakeSocket() {
    if (tcp_) {
        return;
    }
    tcp_ = std::make_unique<QTcpSocket>();
    ConnectDirectly(*tcp_);
    ConnectSignals();
}

void TWSocket::ConnectSignals() {
    QTcpSocket* tcp = tcp_.get();
    connect(tcp, &QTcpSocket::connected, this, &TWSocket::OnQtConnected);
    connect(tcp, &QTcpSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError error) { OnQtError(static_cast<int>(error)); });
    connect(tcp, &QTcpSocket::disconnected, this, &TWSocket::OnQtDisconnected);
    connect(tcp, &QTcpSocket::readyRead, this, [this] { Fire(OnDataAvailable, 0); });
    connect(tcp, &QTcpSocket::bytesWritten, this, &TWSocket::OnQtBytesWritten);
    if (ssl_ == nullptr) {
        return;
    }
    // Over TLS, bytesWritten means "handed to the encryption"; the network has them only once
    // the encrypted bytes are gone too.
    connect(ssl_, &QSslSocket::encryptedBytesWritten, this, &TWSocket::OnQtBytesWritten);
    connect(ssl_, &QSslSocket::sslErrors, this, &TWSocket::OnSslErrors);
    connect(ssl_, &QSslSocket::encrypted, this, &TWSocket::OnEncrypted);
}

// The open connection moves to a TLS socket: its descriptor is duplicated, the plain socket
// closes its own copy (the connection stays open while one remains) and the TLS socket takes
// the duplicate. Nothing is waiting in either direction: the server's go-ahead has been read
// and the command before it sent.
bool TWSocket::MoveToTlsSocket() {
    if (ssl_ != nullptr) {
        return true;
    }
    const qintptr descriptor = DuplicateSocketDescriptor(tcp_->socketDescriptor());
    if (descriptor < 0) {
        return false;
    }
    QObject::disconnect(tcp_.get(), nullptr, this, nullptr);
    tcp_->abort();
    // Later: this runs within the plain socket's own signal (the go-ahead just read).
    tcp_.release()->deleteLater();
    auto ssl = std::make_unique<QSslSocket>();
    ssl_ = ssl.get();
    tcp_ = std::move(ssl);
    ConnectSignals();
    if (!ssl_->setSocketDescriptor(descriptor, QAbstractSocket::ConnectedState)) {
        CloseSocketDescriptor(descriptor);
        return false;
    }
    return true;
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
    tls_ = TlsStage::Off;
    tlsFailure_ = TlsFailure{};
    unsent_.clear();
    sentSinceLastReport_ = false;
    MakeSocket();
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
    if (tls_ == TlsStage::Handshaking) {
        const bool closed = error == QAbstractSocket::RemoteHostClosedError;
        const std::string reason = tcp_->errorString().toStdString();
        tlsFailure_.clearTextPeer = !closed && SaysClearTextPeer(reason);
        FailTls(certificateRefused_ ? sockerr::kCertificateRefused : sockerr::kTlsFailed,
                closed ? "the server closed the connection during the TLS handshake" : reason);
        return;
    }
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
    if (error == QAbstractSocket::RemoteHostClosedError && state_ != wsClosed) {
        // Over TLS the peer's close_notify ends the session without a disconnected signal
        // (the peer may wait for ours). What it sent before is read first.
        if (tcp_->bytesAvailable() > 0) {
            Fire(OnDataAvailable, 0);
        }
        tcp_->abort();
        EnterClosed(closeError_);
    }
}

void TWSocket::OnQtDisconnected() {
    FailTls(sockerr::kTlsFailed, "the server closed the connection during the TLS handshake");
    EnterClosed(closeError_);
}

void TWSocket::StartTls(const std::string& hostName, const TlsPolicy& policy) {
    if (state_ != wsConnected || tls_ != TlsStage::Off) {
        throw ESocketException("StartTls: no clear-text connection open", sockerr::kNotConnected);
    }
    policy_ = policy;
    tlsFailure_ = TlsFailure{};
    certificateRefused_ = false;
    caFileRoots_.clear();
    tls_ = TlsStage::Handshaking;
    if (!QSslSocket::supportsSsl()) {
        FailTls(sockerr::kTlsFailed, "no TLS back end is available (Qt's OpenSSL plugin)");
        return;
    }
    tcp_->readAll();
    if (!MoveToTlsSocket()) {
        FailTls(sockerr::kTlsFailed, "the connection could not be handed to TLS");
        return;
    }
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // A pin alone decides, after the handshake; without verification anything goes.
    const bool checkChain = policy.verify && policy.pinnedSha256.empty();
    config.setPeerVerifyMode(checkChain ? QSslSocket::VerifyPeer : QSslSocket::VerifyNone);
    if (checkChain && !policy.caFile.empty()) {
        std::string failure;
        const QList<QSslCertificate> authorities = ReadCaFile(policy.caFile, failure);
        if (authorities.isEmpty()) {
            FailTls(sockerr::kCertificateRefused, failure);
            return;
        }
        config.setCaCertificates(authorities);
        caFileRoots_ = authorities;
    }
    ssl_->setSslConfiguration(config);
    ssl_->setPeerVerifyName(FromLatin1Bytes(hostName));
    ssl_->startClientEncryption();
}

void TWSocket::OnSslErrors(const QList<QSslError>& errors) {
    // Where the back end cannot take a chain to the CA file's roots itself, the system's own
    // certificate API does (platform/CaFileChain.h); any other fault still refuses.
    if (!caFileRoots_.isEmpty() && OnlyTheRootIsInDoubt(errors) &&
        ChainMeetsCaFile(ssl_->peerCertificateChain(), caFileRoots_, ssl_->peerVerifyName())) {
        ssl_->ignoreSslErrors(errors);
        return;
    }
    // Not ignored: Qt then fails the handshake and OnQtError reports it.
    certificateRefused_ = true;
    QStringList reasons;
    for (const QSslError& error : errors) {
        reasons << error.errorString();
    }
    tlsFailure_.reason = reasons.join("; ").toStdString();
    NoteCertificate();
}

void TWSocket::OnEncrypted() {
    if (tls_ != TlsStage::Handshaking) {
        return;
    }
    NoteCertificate();
    const std::string pin = FingerprintDigits(policy_.pinnedSha256);
    if (!policy_.pinnedSha256.empty() && FingerprintDigits(tlsFailure_.sha256) != pin) {
        FailTls(sockerr::kCertificateRefused,
                "the certificate's SHA-256 fingerprint is not the pinned one");
        return;
    }
    tls_ = TlsStage::Encrypted;
    tlsFailure_.reason.clear();
    Fire(OnTlsDone, 0);
}

void TWSocket::FailTls(std::uint16_t errCode, const std::string& reason) {
    if (tls_ != TlsStage::Handshaking) {
        return;
    }
    tls_ = TlsStage::Off;
    if (tlsFailure_.reason.empty()) {
        tlsFailure_.reason = reason;
    }
    NoteCertificate();
    Fire(OnTlsDone, errCode);
    Abort();
}

void TWSocket::NoteCertificate() {
    if (ssl_ == nullptr) {
        return;
    }
    const QSslCertificate certificate = ssl_->peerCertificate();
    if (certificate.isNull()) {
        return;
    }
    tlsFailure_.subject = DistinguishedName(certificate, false);
    tlsFailure_.issuer = DistinguishedName(certificate, true);
    tlsFailure_.sha256 = Sha256Fingerprint(certificate);
}

std::string TWSocket::LocalAddress() const {
    if (state_ == wsClosed) {
        return {};
    }
    QHostAddress address = tcp_->localAddress();
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (mapped) {
        address = QHostAddress(v4);
    }
    address.setScopeId(QString());
    return address.isNull() ? std::string() : address.toString().toStdString();
}

void TWSocket::EnterClosed(std::uint16_t errCode) {
    if (state_ == wsClosed) {
        return;  // reported once per connection
    }
    state_ = wsClosed;
    tls_ = TlsStage::Off;
    unsent_.clear();
    Fire(OnSessionClosed, errCode);
}

int TWSocket::Receive(char* buffer, int maxLen) {
    if (maxLen <= 0 || buffer == nullptr || !tcp_) {
        return 0;
    }
    const qint64 count = tcp_->read(buffer, maxLen);
    return count > 0 ? static_cast<int>(count) : 0;
}

std::int64_t TWSocket::RcvdCount() const {
    return tcp_ ? tcp_->bytesAvailable() : 0;
}

void TWSocket::PutDataInSendBuffer(const std::string& data) {
    unsent_ += data;
}

void TWSocket::PutDataInSendBuffer(std::string&& data) {
    if (unsent_.empty()) {
        unsent_ = std::move(data);  // a send window is not copied to be queued
    } else {
        unsent_ += data;
    }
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
    return (tcp_ ? tcp_->bytesToWrite() : 0) + static_cast<std::int64_t>(unsent_.size());
}

void TWSocket::OnQtBytesWritten() {
    if (!sentSinceLastReport_ ||
        tcp_->bytesToWrite() + (ssl_ != nullptr ? ssl_->encryptedBytesToWrite() : 0) >
            SendLowWater) {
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
    tls_ = TlsStage::Off;
    unsent_.clear();
    sentSinceLastReport_ = false;
    if (tcp_) {
        tcp_->abort();
    }
    if (wasOpen) {
        Fire(OnSessionClosed, 0);
    }
}
