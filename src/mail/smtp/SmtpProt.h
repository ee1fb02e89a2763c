#pragma once

#include <QObject>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mail/MailError.h"
#include "mail/message/SmtpHeader.h"
#include "mail/smtp/SmtpReplyLines.h"

#include "platform/TWSocket.h"
#include "platform/Timers.h"

// Auth cannot be made on this connection: it is not encrypted, or the server offers no
// mechanism this client speaks (Offered lists what it offers, empty when nothing).
class SmtpAuthImpossible : public SmtpException {
  public:
    SmtpAuthImpossible(bool encrypted, std::string offered, bool token = false)
        : SmtpException(
              encrypted
                  ? std::string("AUTH: the server offers ") +
                        (token ? "neither OAUTHBEARER nor XOAUTH2" : "neither PLAIN nor LOGIN") +
                        " (it offers: " +
                        (offered.empty() ? std::string("no AUTH at all") : offered) + ")"
                  : std::string("AUTH refused: the connection is not encrypted")),
          encrypted_(encrypted),
          offered_(std::move(offered)) {}
    bool Encrypted() const { return encrypted_; }
    const std::string& Offered() const { return offered_; }

  private:
    bool encrypted_;
    std::string offered_;
};

// The initial responses that carry an OAuth 2 access token for |user|: RFC 7628's OAUTHBEARER
// (the server's host and port named, as the RFC asks) and the older XOAUTH2. Not yet base64.
std::string OAuthBearerResponse(const std::string& user, const std::string& host,
                                const std::string& port, const std::string& token);
std::string XOAuth2Response(const std::string& user, const std::string& token);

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
    smtpCustom,
    smtpStartTls
};

// How TLS starts on a connection: not before a StartTls request, or from the first byte.
enum class TlsMode { None, Implicit };

enum TSmtpContentType { smtpHtml, smtpPlainText };

// How long each step may wait (RFC 5321 section 4.5.3.2). On expiry the connection is dropped
// and the request completes with sockerr::kTimedOut.
struct TSmtpTimeouts {
    std::chrono::milliseconds Connect = std::chrono::minutes(5);      // name lookup + TCP connect
    std::chrono::milliseconds Greeting = std::chrono::minutes(5);     // the 220 banner
    std::chrono::milliseconds Command = std::chrono::minutes(5);      // EHLO, MAIL, RCPT, AUTH, TLS
    std::chrono::milliseconds DataCommand = std::chrono::minutes(2);  // the reply to DATA
    std::chrono::milliseconds DataBlock = std::chrono::minutes(3);    // each block of lines sent
    std::chrono::milliseconds DataEnd = std::chrono::minutes(10);     // the reply to "."
    std::chrono::milliseconds Quit = std::chrono::minutes(5);         // QUIT until the close
};

// An asynchronous SMTP client: every request returns at once and completes later through
// OnRequestDone, delivered from the event loop. The message body comes from the AppendBody hook
// (by default line by line from DoGetData).
//
// The dialogue has one shape: a request writes its command and names the reply it now awaits
// (Step); each awaited reply has one handler, with the codes it accepts beside it; Await is the
// only place where the step changes.
class TCustomSmtpClient : public QObject {
  public:
    // A request ended: Error is none, or what went wrong as kind + code + detail. The requests
    // below name their completion by the client's own numbers; they reach OnRequestDone as
    // 0: none, a reply code: Reply (a refused greeting too, though the close ends Connect),
    // kErrorTls: TlsHandshake, kErrorCertificate: Certificate, a time-out during a handshake:
    // TlsTimedOut, a socket error number: Connection.
    using TSmtpRequestDone =
        std::function<void(TCustomSmtpClient* Sender, TSmtpRequest RqType, const MailError& Error)>;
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
    static constexpr std::size_t kDataSendWindow = 256 * 1024;
    // Completion codes of the TLS steps (StartTls, and Connect with implicit TLS).
    static constexpr std::uint16_t kErrorTls = sockerr::kTlsFailed;
    static constexpr std::uint16_t kErrorCertificate = sockerr::kCertificateRefused;
    // Lines kept of one reply (an EHLO offer has a dozen); the rest is shown, not kept.
    static constexpr std::size_t kMaxReplyLines = 256;
    // What the trace shows instead of credentials.
    static constexpr const char* kHidden = "***";

    explicit TCustomSmtpClient(QObject* owner = nullptr);
    ~TCustomSmtpClient() override;
    TCustomSmtpClient(const TCustomSmtpClient&) = delete;
    TCustomSmtpClient& operator=(const TCustomSmtpClient&) = delete;

    // Where the step deadlines are timed (the event loop's timers unless told otherwise).
    void UseTimers(TimerSource& timers);

    // Taken by the next requests as they stand when each request runs.
    std::string Host;
    std::string LocalAddr = "0.0.0.0";
    std::string Port = "smtp";
    // The name HELO/EHLO announce; empty: the machine's FQDN, else the address literal of the
    // connection's local address.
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
    bool HdrAutoSubmitted = false;
    std::string CharSet = "iso-8859-1";
    bool OwnHeaders = false;
    TStrings MailMessage;
    int Tag = 0;
    TSmtpTimeouts Timeouts;
    TMailClock Clock = TMailClock::System();
    TlsMode Tls = TlsMode::None;
    // The certificate check of StartTls and implicit TLS; the host name checked is Host.
    TlsPolicy Verify;
    // Credentials for Auth, in UTF-8.
    std::string Username;
    std::string Password;
    // An OAuth 2 access token: when set, Auth logs Username in with it instead of Password.
    std::string AccessToken;

    TSmtpContentType ContentType() const { return contentType_; }
    void SetContentType(TSmtpContentType value);
    const std::string& ContentTypeText() const { return contentTypeText_; }

    TSmtpState State() const { return state_; }
    const std::string& LastResponse() const { return lastResponse_; }
    const std::string& ErrorMessage() const { return errorMessage_; }
    bool Connected() const { return connected_; }
    TSmtpRequest RequestType() const { return requestType_; }
    int StatusCode() const { return statusCode_; }

    // The lines after the first of the last 250 reply to EHLO, upper-cased ("STARTTLS",
    // "AUTH PLAIN LOGIN", "SIZE 35882577"). Emptied by Connect, Ehlo and a started TLS.
    const std::vector<std::string>& EhloKeywords() const { return ehloKeywords_; }
    // Whether EhloKeywords holds this keyword (case-insensitive), with or without parameters.
    bool EhloOffers(const std::string& keyword) const;
    // The mechanisms of the AUTH keyword, upper-cased.
    std::vector<std::string> AuthMechanisms() const;
    // The largest message the server takes, from its SIZE keyword (RFC 1870): nothing when it
    // offers no SIZE, 0 when it names no fixed limit.
    std::optional<std::uint64_t> OfferedSize() const;
    // The message's size on the wire as Data would send it (the header block and the body).
    virtual std::uint64_t MessageSize();
    // Sent with MAIL FROM as SIZE=n when not 0 and the server offers SIZE.
    std::uint64_t DeclaredSize = 0;
    bool Encrypted() const;
    // The certificate and the reason of the last failed TLS handshake.
    TlsFailure LastTlsFailure() const;
    // The failure of the completion being delivered (and, after it, of the last one).
    const MailError& Failure() const { return failure_; }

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
    // A TLS handshake begins: right after the TCP connect with implicit TLS, or once the
    // server has agreed to STARTTLS.
    TStateChange OnTlsHandshake;

    // Requests. Misuse raises SmtpException ("SMTP component not ready", "... not connected",
    // "... already connected", "RcptName list is empty", "<value> holds a line break").
    virtual void Connect();
    virtual void Helo();
    // EHLO: completes with 0 on 250 (EhloKeywords then hold the offer), else with the code
    // (500/502: the server wants HELO).
    virtual void Ehlo();
    // STARTTLS, then on 220 the handshake (Timeouts.Command). Completes with 0, the reply code,
    // kErrorTls or kErrorCertificate (the connection is then closed). After it the session is
    // new: send Ehlo again.
    virtual void StartTls();
    // AUTH PLAIN when offered, else AUTH LOGIN; with an AccessToken, OAUTHBEARER (RFC 7628) when
    // offered, else XOAUTH2. A token refused comes as a 334 challenge holding the provider's
    // status; it is answered so that the server gives its final reply. Completes with 0 or the
    // server's code; a refusal is final (no other mechanism is tried). Raises
    // SmtpAuthImpossible when the connection is not encrypted or the server offers none of them.
    virtual void Auth();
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
    // Appends the body's next lines as DATA carries them (a leading "." doubled, each ended by
    // CR LF, none over 998 octets) until `out` holds at least `budget` bytes; false once the
    // body has ended. By default the lines come one by one from DoGetData.
    virtual bool AppendBody(std::string& out, std::size_t budget);
    // The body's size on the wire; by default that of MailMessage.
    virtual std::uint64_t BodySize();
    virtual void DoHeaderLine(std::string& Msg, int Size);
    virtual void DoProcessHeader(TStrings& HdrLines);
    virtual void TriggerSessionConnected(std::uint16_t errCode);
    virtual void TriggerSessionClosed(std::uint16_t errCode);
    // The machine's fully-qualified name, empty when it has none.
    virtual std::string MachineFqdn() const;

  private:
    // What the client waits for.
    enum class Step {
        Idle,
        Lookup,
        TcpConnect,
        ImplicitHandshake,
        Greeting,
        HeloReply,
        EhloReply,
        StartTlsReply,
        StartTlsHandshake,
        AuthReply,
        AuthUserPrompt,
        AuthPasswordPrompt,
        AuthTokenReply,
        MailFromReply,
        RcptToReply,
        DataReply,
        DataSent,
        DataEndReply,
        QuitReply,
        QuitClose,
    };
    // A complete reply: its code and every line.
    struct Reply {
        int code = 0;
        std::vector<std::string> lines;
    };

    static const char* StepName(Step step);
    static TSmtpState StateOf(Step step);
    void Await(Step step, std::chrono::milliseconds timeout = {}, const std::string& awaited = {});
    void SetState(TSmtpState state);

    void CheckReady() const;
    void CheckConnected() const;
    void Begin(TSmtpRequest request);
    void RecordFailure();
    void FailWith(const std::string& response, std::uint16_t code,
                  std::optional<MailError> failure = std::nullopt);
    void FinishRequest(std::uint16_t code);
    void FinishRequest(MailError failure);
    MailError FailureOf(std::uint16_t code) const;
    bool Judge(const Reply& reply, std::initializer_list<int> accepted);
    void WriteCommandLine(const std::string& command, const std::string& shown);
    void Command(TSmtpRequest request, const std::string& command, Step awaited,
                 std::chrono::milliseconds timeout, const std::string& what);
    void OnDeadline();
    std::string SignOnName() const;

    void OnDnsLookupDone(std::uint16_t errCode);
    void OnSocketConnected(std::uint16_t errCode);
    void OnSocketDataAvailable(std::uint16_t errCode);
    void OnSocketClosed(std::uint16_t errCode);
    void OnTlsDone(std::uint16_t errCode);
    void StartHandshake(Step step);
    bool TakeReplyLine(const std::string& line);

    // The handlers of the awaited replies; false when the rest of the received data must not
    // be read as replies (the connection is going away, or TLS starts).
    bool OnReply(const Reply& reply);
    bool OnGreeting(const Reply& reply);
    void OnHeloReply(const Reply& reply);
    void OnEhloReply(const Reply& reply);
    bool OnStartTlsReply(const Reply& reply);
    void OnAuthReply(const Reply& reply);
    void OnAuthUserPrompt(const Reply& reply);
    void OnAuthPasswordPrompt(const Reply& reply);
    void OnAuthTokenReply(const Reply& reply);
    void AuthWithToken(const std::vector<std::string>& offered);
    void WriteInitialResponse(const std::string& mechanism, std::string response);
    void OnMailFromReply(const Reply& reply);
    void OnRcptToReply(const Reply& reply);
    void OnDataReply(const Reply& reply);
    void OnDataEndReply(const Reply& reply);
    void OnQuitReply(const Reply& reply);

    void SendNextRecipient();
    void SendNextDataLines();
    void TraceDataLines(std::string_view wire);
    THeaderValues HeaderValues() const;

    std::unique_ptr<TWSocket> socket_;
    std::unique_ptr<SingleShotTimer> deadline_;
    std::string awaited_;
    Step step_ = Step::Idle;
    // The last request timed out while a TLS handshake was under way (the server never
    // answered it: often a port that expects the other security mode): ErrorKind::TlsTimedOut.
    bool handshakeTimedOut_ = false;
    TSmtpState state_ = smtpReady;
    TSmtpRequest requestType_ = smtpConnect;
    bool requestDone_ = true;
    bool connected_ = false;
    SmtpReplyLines replyLines_;
    Reply reply_;
    int statusCode_ = 0;
    int requestResult_ = 0;
    int greetingRefusal_ = 0;  // the code of a refused greeting, until the next Connect
    MailError failure_;
    std::vector<std::string> ehloKeywords_;
    bool oauthBearer_ = false;  // the token went as OAUTHBEARER, else as XOAUTH2
    TStrings hdrLines_;
    std::size_t itemIndex_ = 0;
    int lineNum_ = 0;
    bool more_ = false;
    std::string lastResponse_;
    std::string errorMessage_;
    TSmtpContentType contentType_ = smtpPlainText;
    std::string contentTypeText_ = "text/plain";
};
