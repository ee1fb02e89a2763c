#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mail/SmtpHeader.h"
#include "mail/SmtpReplyLines.h"

class TWSocket;

enum TSmtpState {
    smtpReady,
    smtpDnsLookup,
    smtpConnecting,
    smtpConnected,
    smtpInternalReady,
    smtpWaitingBanner,
    smtpWaitingResponse,
    smtpAbort
};

enum TSmtpRequest {
    smtpConnect,
    smtpHelo,
    smtpMailFrom,
    smtpVrfy,
    smtpRcptTo,
    smtpData,
    smtpQuit,
    smtpRset,
    smtpOpen,
    smtpMail,
    smtpEhlo,
    smtpAuth,
    smtpCustom
};

enum TSmtpContentType { smtpHtml, smtpPlainText };

// How long each step may wait (RFC 5321 section 4.5.3.2). On expiry the connection is dropped
// and the request completes with sockerr::kTimedOut.
struct TSmtpTimeouts {
    std::chrono::milliseconds Connect = std::chrono::minutes(5);      // name lookup + TCP connect
    std::chrono::milliseconds Greeting = std::chrono::minutes(5);     // the 220 banner
    std::chrono::milliseconds Command = std::chrono::minutes(5);      // HELO, MAIL, RCPT
    std::chrono::milliseconds DataCommand = std::chrono::minutes(2);  // the reply to DATA
    std::chrono::milliseconds DataBlock = std::chrono::minutes(3);    // each block of lines sent
    std::chrono::milliseconds DataEnd = std::chrono::minutes(10);     // the reply to "."
    std::chrono::milliseconds Quit = std::chrono::minutes(5);         // QUIT until the close
};

// An asynchronous SMTP client: every request returns at once and completes later through
// OnRequestDone, delivered from the event loop. The message body comes line by line from the
// DoGetData hook.
class TCustomSmtpClient : public QObject {
  public:
    using TSmtpRequestDone = std::function<void(TCustomSmtpClient* Sender, TSmtpRequest RqType,
                                                std::uint16_t ErrorCode)>;
    using TSmtpDisplay = std::function<void(TCustomSmtpClient* Sender, const std::string& Msg)>;
    using TSmtpGetDataEvent = std::function<void(TCustomSmtpClient* Sender, int LineNum,
                                                 std::string& MsgLine, int MaxLen, bool& More)>;
    using TSmtpHeaderLineEvent =
        std::function<void(TCustomSmtpClient* Sender, std::string& Msg, int Size)>;
    using TSmtpProcessHeaderEvent =
        std::function<void(TCustomSmtpClient* Sender, TStrings& HdrLines)>;
    using TSessionEvent = std::function<void(TCustomSmtpClient* Sender, std::uint16_t ErrCode)>;
    using TStateChange = std::function<void(TCustomSmtpClient* Sender)>;

    // Size of the header line buffer handed to DoHeaderLine (terminator included).
    static constexpr int kLineBufferSize = 1024;
    // Most characters DoGetData may write: with a doubled leading dot the line still fits
    // the 998 octets RFC 5321 allows.
    static constexpr int kMaxDataLineLength = 997;
    // The data pump queues lines up to this many bytes before it waits for OnDataSent, so a
    // long message streams without a round trip per line and without being held in memory.
    static constexpr std::size_t kDataSendWindow = 64 * 1024;

    explicit TCustomSmtpClient(QObject* owner = nullptr);
    ~TCustomSmtpClient() override;
    TCustomSmtpClient(const TCustomSmtpClient&) = delete;
    TCustomSmtpClient& operator=(const TCustomSmtpClient&) = delete;

    // Taken by the next requests as they stand when each request runs.
    std::string Host;
    std::string LocalAddr = "0.0.0.0";
    std::string Port = "smtp";
    std::string SignOn;
    std::string FromName;
    TStrings RcptName;
    std::string HdrFrom;
    std::string HdrTo;
    std::string HdrCc;
    std::string HdrReplyTo;
    std::string HdrReturnPath;
    std::string HdrSubject;
    std::string HdrSender;
    TSmtpPriority HdrPriority = smtpPriorityNone;
    std::string CharSet = "iso-8859-1";
    bool OwnHeaders = false;
    TStrings MailMessage;
    int Tag = 0;
    TSmtpTimeouts Timeouts;
    TMailClock Clock = TMailClock::System();

    TSmtpContentType ContentType() const { return contentType_; }
    void SetContentType(TSmtpContentType value);
    const std::string& ContentTypeText() const { return contentTypeText_; }

    TSmtpState State() const { return state_; }
    const std::string& LastResponse() const { return lastResponse_; }
    const std::string& ErrorMessage() const { return errorMessage_; }
    bool Connected() const { return connected_; }
    TSmtpRequest RequestType() const { return requestType_; }
    int StatusCode() const { return statusCode_; }

    TSmtpRequestDone OnRequestDone;
    TSmtpDisplay OnDisplay;
    TSmtpDisplay OnCommand;
    TSmtpDisplay OnResponse;
    TSmtpGetDataEvent OnGetData;
    TSmtpHeaderLineEvent OnHeaderLine;
    TSmtpProcessHeaderEvent OnProcessHeader;
    TSessionEvent OnSessionConnected;
    TSessionEvent OnSessionClosed;
    TStateChange OnStateChange;

    // Requests. Misuse raises SmtpException ("SMTP component not ready", "... not connected",
    // "... already connected", "RcptName list is empty", "<value> holds a line break").
    virtual void Connect();
    virtual void Helo();
    virtual void MailFrom();
    virtual void RcptTo();
    virtual void Data();
    virtual void Quit();
    // Drops the connection at once; the request in progress completes with 10004 (0 for Quit).
    virtual void Abort();

  protected:
    virtual void TriggerDisplay(const std::string& msg);
    virtual void TriggerCommand(const std::string& msg);
    virtual void TriggerResponse(const std::string& msg);
    virtual void DoGetData(int LineNum, std::string& MsgLine, int MaxLen, bool& More);
    virtual void DoHeaderLine(std::string& Msg, int Size);
    virtual void DoProcessHeader(TStrings& HdrLines);
    virtual void TriggerSessionConnected(std::uint16_t errCode);
    virtual void TriggerSessionClosed(std::uint16_t errCode);

  private:
    using TAfterReply = std::function<void()>;

    void CheckReady() const;
    void CheckConnected() const;
    void SetState(TSmtpState state);
    void RecordFailure();
    void FinishRequest(std::uint16_t code);
    void WriteCommandLine(const std::string& command);
    void IssueCommand(TSmtpRequest request, const std::string& command,
                      std::vector<int> acceptedCodes, TAfterReply afterReply,
                      std::chrono::milliseconds timeout, const std::string& awaited);
    void SendCommand(TSmtpRequest request, const std::string& command,
                     std::vector<int> acceptedCodes, TAfterReply afterReply,
                     std::chrono::milliseconds timeout, const std::string& awaited);
    void StartDeadline(std::chrono::milliseconds timeout, const std::string& awaited);
    void OnDeadline();

    void OnDnsLookupDone(std::uint16_t errCode);
    void OnSocketConnected(std::uint16_t errCode);
    void OnSocketDataAvailable(std::uint16_t errCode);
    void OnSocketClosed(std::uint16_t errCode);
    bool HandleReplyLine(const std::string& line, std::uint16_t errCode);
    bool OnGreetingLine(const std::string& line, std::uint16_t errCode);
    void EvaluateReply(const std::string& line);

    void SendNextRecipient();
    void SendNextDataLines();
    bool NextDataLine(std::string& line);
    THeaderValues HeaderValues() const;

    std::unique_ptr<TWSocket> socket_;
    QTimer deadline_;
    std::string awaited_;
    TSmtpState state_ = smtpReady;
    TSmtpRequest requestType_ = smtpConnect;
    bool requestDone_ = true;
    bool connected_ = false;
    SmtpReplyLines replyLines_;
    int statusCode_ = 0;
    int requestResult_ = 0;
    std::vector<int> acceptedCodes_;
    TAfterReply afterReply_;
    TStrings hdrLines_;
    std::size_t itemIndex_ = 0;
    int lineNum_ = 0;
    bool more_ = false;
    std::string lastResponse_;
    std::string errorMessage_;
    TSmtpContentType contentType_ = smtpPlainText;
    std::string contentTypeText_ = "text/plain";
};
