#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/SocketSupport.h"

class QTcpSocket;

// The states of a TWSocket's connection.
enum TSocketState { wsClosed, wsConnecting, wsConnected, wsClosing };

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
    TNotifyEvent OnSessionClosed;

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

    TSocketState State() const { return state_; }
    int LastError() const { return lastError_; }

  private:
    void WireSocket();
    void OnLookupResult(int lookupId, const std::string& address, std::uint16_t errCode);
    void OnQtConnected();
    void OnQtError(int qtError);
    void OnQtDisconnected();
    void OnQtBytesWritten();
    void EnterClosed(std::uint16_t errCode);
    void Fire(const TNotifyEvent& event, std::uint16_t errCode);

    std::unique_ptr<QTcpSocket> tcp_;
    TSocketState state_ = wsClosed;
    int lastError_ = 0;
    int pendingLookupId_ = -1;
    std::string dnsResult_;
    std::string unsent_;
    bool sentSinceLastReport_ = false;
    std::uint16_t closeError_ = 0;
};
