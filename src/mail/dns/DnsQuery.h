#pragma once

#include "mail/MailError.h"
#include "mail/dns/DnsReply.h"
#include "platform/SocketSupport.h"
#include "platform/TUdpSocket.h"
#include "platform/TWSocket.h"
#include "platform/Timers.h"

#include <QObject>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

// A domain that cannot be written as a DNS question (empty label, label over 63 bytes, name
// over 255 bytes). Raised by StartMXQuery before anything is sent.
class EDnsQueryException : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Asks a DNS server for the MX records of one domain over UDP and reports the reply through
// OnRequestDone. A query is sent again when no reply came (RetryTimes.Retransmit) and given up
// after RetryTimes.GiveUp: OnRequestDone then reports kErrorTimedOut. Every query completes
// exactly once: with 0 for an accepted reply (whatever its RCODE), kErrorMalformedReply for a
// reply that cannot be decoded, kErrorTimedOut, or the socket's error number.
//
// The query offers a UDP payload of kUdpPayloadSize bytes (an EDNS0 OPT record). A reply that
// still comes back truncated is never taken as it stands: the same server is asked again over
// TCP, within the same give-up time. Only a reply from the server asked (address and port),
// with the query's random identifier and the query's own question, is accepted; anything else
// is dropped and the wait goes on (RFC 5452).
class TDnsQuery : public QObject {
    Q_OBJECT

  public:
    static constexpr int kMaxAnswers = TDnsReply::kMaxAnswers;
    static constexpr std::size_t kBufferSize = 512;
    static constexpr std::uint16_t kUdpPayloadSize = 1232;
    static constexpr std::uint16_t kTypeA = 1;
    static constexpr std::uint16_t kTypeCNAME = 5;
    static constexpr std::uint16_t kTypePTR = 12;
    static constexpr std::uint16_t kTypeMX = 15;
    static constexpr std::uint16_t kTypeLOC = 29;
    static constexpr std::uint16_t kTypeOPT = 41;
    static constexpr std::uint16_t kClassIN = 1;
    static constexpr int kRcodeNameError = 3;  // NXDOMAIN
    static constexpr std::uint16_t kErrorTimedOut = sockerr::kTimedOut;
    static constexpr std::uint16_t kErrorMalformedReply = sockerr::kMalformedReply;

    // A query ended: Error is none, or ErrorKind::Dns with the error number.
    using TDnsRequestDoneEvent = std::function<void(TDnsQuery& Sender, const MailError& Error)>;
    using TAddress = TDnsReply::TAddress;

    struct TRetryTimes {
        // Pause before each retransmission, counted from the previous send.
        std::vector<std::chrono::milliseconds> Retransmit{std::chrono::milliseconds(2000),
                                                          std::chrono::milliseconds(4000)};
        // From the first send to the timeout completion.
        std::chrono::milliseconds GiveUp{10000};
    };

    struct TMXAnswer {
        int Preference = 0;
        std::string Exchange;  // empty for a null MX ("." : the domain accepts no mail)
        bool operator==(const TMXAnswer&) const = default;
    };

    explicit TDnsQuery(QObject* parent = nullptr);
    ~TDnsQuery() override;
    TDnsQuery(const TDnsQuery&) = delete;
    TDnsQuery& operator=(const TDnsQuery&) = delete;

    std::string Addr;         // server address (IPv4 or IPv6 text)
    std::string Port = "53";  // server port or service name
    TDnsRequestDoneEvent OnRequestDone;
    TRetryTimes RetryTimes;  // read by each StartMXQuery

    // Sends the MX query for Domain and returns its identifier (drawn from the system's
    // cryptographic random source); the outcome arrives later
    // through OnRequestDone. Abandons a query still running (its reply is never reported).
    // Throws EDnsQueryException for a domain that cannot be asked, ESocketException for an
    // unusable Addr / Port or a socket that cannot send.
    int StartMXQuery(const std::string& Domain);

    // True from StartMXQuery until the query completes.
    bool Waiting() const { return waiting_; }
    // Error of the last completion (0, kErrorTimedOut, kErrorMalformedReply, a socket error).
    std::uint16_t LastError() const { return lastError_; }
    // The same as kind + code + detail: ErrorKind::Dns with the error number, or none. An
    // accepted reply is no failure here, whatever its RCODE: what it means is the asker's call.
    MailError Failure() const;
    // Where the retransmission and give-up waits are timed (the event loop's timers unless
    // told otherwise). Not while a query waits.
    void UseTimers(TimerSource& timers);

    std::uint16_t RequestId() const { return requestId_; }
    int RequestLength() const { return requestLength_; }
    std::span<const std::uint8_t> RequestBuffer() const {
        return std::span(requestBuffer_).first(static_cast<std::size_t>(requestLength_));
    }

    // The last accepted reply. ReplyLength is -1 while a query waits and after a query that
    // ended without an accepted reply; the other values then still describe the earlier reply.
    int ReplyLength() const { return replyLength_; }
    int ReplyId() const { return reply_.Id; }
    int ReplyCode() const { return reply_.Code; }
    int ReplyOpcode() const { return reply_.Opcode; }
    bool ReplyAuthoritative() const { return reply_.Authoritative; }
    bool ReplyTruncated() const { return reply_.Truncated; }
    bool ReplyRecursionAvailable() const { return reply_.RecursionAvailable; }
    int ReplyQuestionCount() const { return reply_.QuestionCount; }
    int AnswerCount() const { return reply_.AnswerCount; }
    int ReplyAuthorityCount() const { return reply_.AuthorityCount; }
    int ReplyAdditionalCount() const { return reply_.AdditionalCount; }
    int ReplyQuestionType() const { return reply_.QuestionType; }
    int ReplyQuestionClass() const { return reply_.QuestionClass; }
    const std::string& ReplyQuestionName() const { return reply_.QuestionName; }

    // Indexed values: 0 / empty outside 0..49 (0..9 for Hostname); the counts are not checked.
    std::string AnswerName(int i) const;
    int AnswerRecordType(int i) const;
    int AnswerRecordClass(int i) const;
    int AnswerTimeToLive(int i) const;
    int AnswerDataIndex(int i) const;
    int MXCount() const { return reply_.MXCount; }
    int MXPreference(int i) const;
    std::string MXExchange(int i) const;
    int AddressCount() const { return reply_.AddressCount; }
    TAddress Address(int i) const;
    int HostnameCount() const { return reply_.HostnameCount; }
    std::string Hostname(int i) const;
    const std::array<std::uint8_t, 16>& LocationData() const { return reply_.LocationData; }

    // The stored MX answers, lowest preference first (reply order among equal preferences).
    std::vector<TMXAnswer> MXAnswersByPreference() const;

  protected:
    // Writes the 12-byte header at the start of RequestBuffer.
    virtual void FillRequestHeader(std::uint16_t opcode, bool recursionDesired,
                                   std::uint16_t questionCount, std::uint16_t answerCount,
                                   std::uint16_t authorityCount, std::uint16_t additionalCount);
    // Writes one question behind the header; returns the number of bytes written.
    virtual int AppendQuestion(const std::string& domain, std::uint16_t questionType = kTypeMX,
                               std::uint16_t questionClass = kClassIN);
    virtual void HandleReplyDatagram(TUdpSocket& Sender, std::uint16_t ErrCode);
    virtual void FireRequestDone(std::uint16_t Error);

  private:
    int AppendEdnsOption(std::size_t offset);
    std::span<const std::uint8_t> Question() const;
    void SendQueryDatagram();
    void AskOverTcp();
    void HandleTcpConnected(std::uint16_t error);
    void HandleTcpData();
    void HandleTcpClosed(std::uint16_t error);
    void DetachSockets();
    // Decodes a reply already known to answer the question and completes with it; a truncated
    // one instead returns false (it is not complete).
    bool AcceptReply(std::span<const std::uint8_t> message);
    void ArmRetransmission();
    void Retransmit();
    void Complete(std::uint16_t error);
    bool FromServer(const QHostAddress& address, std::uint16_t port) const;

    std::unique_ptr<TUdpSocket> socket_;
    std::unique_ptr<TWSocket> tcp_;
    TDnsStreamFramer tcpFramer_;
    std::uint16_t requestId_ = 0;
    std::array<std::uint8_t, kBufferSize> requestBuffer_{};
    int requestLength_ = 0;
    std::size_t questionLength_ = 0;
    std::vector<std::uint8_t> datagramBuffer_;
    int replyLength_ = 0;
    TDnsReply reply_;

    bool waiting_ = false;
    bool overTcp_ = false;
    std::uint16_t lastError_ = 0;
    std::size_t retransmissionsSent_ = 0;
    std::unique_ptr<SingleShotTimer> retransmitTimer_;
    std::unique_ptr<SingleShotTimer> giveUpTimer_;
};
