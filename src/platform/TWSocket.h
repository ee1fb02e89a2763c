#pragma once

#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslError>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/SocketSupport.h"

class QSslSocket;
class QTcpSocket;

// The states of a TWSocket's connection.
enum TSocketState { wsClosed, wsConnecting, wsConnected, wsClosing };

// How the server's certificate is judged when TLS starts.
struct TlsPolicy {
    // False: any certificate is accepted (opportunistic encryption against passive listeners).
    bool verify = true;
    // PEM file of the certificate authorities to trust instead of the system store.
    std::string caFile;
    // SHA-256 fingerprint (hex, colons and case free). When set, it alone decides: a certificate
    // with this fingerprint is accepted whatever its chain, any other one is refused.
    std::string pinnedSha256;
};

// Why the last TLS handshake failed, and the certificate the server showed (when it showed one).
struct TlsFailure {
    std::string reason;   // "wrong version number", "The host name did not match ...", ...
    std::string subject;  // "CN=mail.example.org, O=Example"
    std::string issuer;
    std::string sha256;  // "AB:CD:...", the form a pin may be written in
    // What came back was no TLS record: a server speaking clear text (a "220" greeting) where
    // the handshake was sent.
    bool clearTextPeer = false;
};

// An asynchronous TCP socket whose events arrive from the Qt event loop: name lookup, connect,
// send with a queue, receive, orderly close and abort. Completions carry the socket layer's
// error numbers (sockerr::), never Qt's own codes.
class TWSocket : public QObject {
  public:
    using TNotifyEvent = std::function<void(TWSocket* sender, std::uint16_t errCode)>;

    TWSocket();
    ~TWSocket() override;
    TWSocket(const TWSocket&) = delete;
    TWSocket& operator=(const TWSocket&) = delete;

    // Where Connect goes: a numeric address, the local address to bind ("0.0.0.0" = any),
    // the protocol ("tcp" only) and a port number or service name ("smtp").
    std::string Addr;
    std::string LocalAddr = "0.0.0.0";
    std::string Proto = "tcp";
    std::string Port;

    TNotifyEvent OnDnsLookupDone;
    TNotifyEvent OnSessionConnected;
    TNotifyEvent OnDataAvailable;
    TNotifyEvent OnDataSent;
    // OnDataSent fires once no more than this many bytes wait to be written (encrypted or
    // not): a sender that refills at that mark keeps the connection busy while it refills.
    std::int64_t SendLowWater = 0;
    TNotifyEvent OnSessionClosed;
    // The end of a handshake started by StartTls: 0, sockerr::kTlsFailed or
    // sockerr::kCertificateRefused. After a failure the connection is aborted (OnSessionClosed
    // follows).
    TNotifyEvent OnTlsDone;

    // Looks up a host name. A numeric address completes before the call returns; a name
    // completes later. Throws ESocketException when the lookup cannot start (empty name).
    void DnsLookup(const std::string& hostName);
    // Cancels a pending lookup; it then completes with sockerr::kInterrupted before this
    // returns. Does nothing when no lookup is pending.
    void CancelDnsLookup();
    // The address the last successful lookup found.
    const std::string& DnsResult() const { return dnsResult_; }

    // Starts connecting to Addr:Port. Throws ESocketException (with LastError set) for a bad
    // address, port or protocol, or while another connection is open.
    void Connect();

    // Copies up to maxLen received bytes into buffer; returns the count (0 = nothing waiting).
    int Receive(char* buffer, int maxLen);
    // Bytes received and not yet read.
    std::int64_t RcvdCount() const;

    // Appends data to the send queue without sending it; the next SendStr sends both.
    void PutDataInSendBuffer(const std::string& data);
    void PutDataInSendBuffer(std::string&& data);
    // Queues data after anything put in the send queue and sends it all, in order.
    void SendStr(const std::string& data);
    // Bytes queued and not yet handed to the network.
    std::int64_t BufferedCount() const;

    // Orderly close: queued data is still sent. OnSessionClosed fires once the connection is
    // gone (before returning when nothing was left to send).
    void Close();
    // Immediate close, unsent data dropped. OnSessionClosed fires before returning when a
    // connection was open or being opened.
    void Abort();

    // Starts a TLS client handshake on the open connection, checking the certificate against
    // hostName and the policy. Whatever was received in clear text and not read yet is
    // discarded: it cannot be told apart from bytes injected before the handshake.
    void StartTls(const std::string& hostName, const TlsPolicy& policy);
    bool Encrypted() const { return tls_ == TlsStage::Encrypted; }
    bool TlsHandshaking() const { return tls_ == TlsStage::Handshaking; }
    const TlsFailure& LastTlsFailure() const { return tlsFailure_; }

    // The local address of the connection ("192.0.2.1", "2001:db8::1"); empty when closed.
    std::string LocalAddress() const;

    TSocketState State() const { return state_; }
    int LastError() const { return lastError_; }

  private:
    enum class TlsStage { Off, Handshaking, Encrypted };

    void MakeSocket();  // the Qt socket and its signals, once
    void ConnectSignals();
    bool MoveToTlsSocket();
    void OnSslErrors(const QList<QSslError>& errors);
    void OnEncrypted();
    void FailTls(std::uint16_t errCode, const std::string& reason);
    void NoteCertificate();
    void OnLookupResult(int lookupId, const std::string& address, std::uint16_t errCode);
    void OnQtConnected();
    void OnQtError(int qtError);
    void OnQtDisconnected();
    void OnQtBytesWritten();
    void EnterClosed(std::uint16_t errCode);
    void Fire(const TNotifyEvent& event, std::uint16_t errCode);

    std::unique_ptr<QTcpSocket> tcp_;  // made by the first Connect
    QSslSocket* ssl_ = nullptr;        // tcp_ once a session started TLS on it
    TlsStage tls_ = TlsStage::Off;
    TlsPolicy policy_;
    TlsFailure tlsFailure_;
    bool certificateRefused_ = false;
    QList<QSslCertificate> caFileRoots_;  // the roots of policy_.caFile while they decide
    TSocketState state_ = wsClosed;
    int lastError_ = 0;
    int pendingLookupId_ = -1;
    std::string dnsResult_;
    std::string unsent_;
    bool sentSinceLastReport_ = false;
    std::uint16_t closeError_ = 0;
};
