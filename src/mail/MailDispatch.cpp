#include "mail/MailDispatch.h"

#include "emule/TextRoutines.h"
#include "platform/PostLater.h"
#include "platform/SocketSupport.h"
#include "platform/TextCodec.h"

namespace {

struct ServerAddress {
    std::string address;
    std::string port = "53";
};

// "ADDR", "ADDR:PORT", "[IPv6]:PORT" or a bare IPv6 address.
ServerAddress ParseServer(const QString& text) {
    const std::string server = text.trimmed().toStdString();
    const auto close = server.find(']');
    if (!server.empty() && server.front() == '[' && close != std::string::npos) {
        ServerAddress result{server.substr(1, close - 1)};
        if (server.compare(close + 1, 1, ":") == 0) {
            result.port = server.substr(close + 2);
        }
        return result;
    }
    const auto colon = server.find(':');
    if (colon != std::string::npos && server.find(':', colon + 1) == std::string::npos) {
        return {server.substr(0, colon), server.substr(colon + 1)};
    }
    return {server};
}

QString StepName(TSmtpRequest request) {
    switch (request) {
        case smtpConnect:
            return "connecting";
        case smtpHelo:
            return "HELO";
        case smtpMailFrom:
            return "MAIL FROM";
        case smtpRcptTo:
            return "RCPT TO";
        case smtpData:
            return "DATA";
        case smtpQuit:
            return "QUIT";
        default:
            return "SMTP";
    }
}

}  // namespace

MailDispatch::MailDispatch(QObject* parent) : QObject(parent) {
    DnsQuery1.OnRequestDone = [this](TDnsQuery& sender, std::uint16_t error) {
        DnsQuery1RequestDone(sender, error);
    };
    HtmlSmtpCli1.OnRequestDone = [this](TCustomSmtpClient* sender, TSmtpRequest request,
                                        std::uint16_t error) {
        HtmlSmtpCli1RequestDone(sender, request, error);
    };
    quitTimer_.setSingleShot(true);
    connect(&quitTimer_, &QTimer::timeout, this, [this] { HtmlSmtpCli1.Abort(); });
}

MailDispatch::~MailDispatch() = default;

bool MailDispatch::mail(MailRequest request) {
    if (phase_ != Phase::Idle || HtmlSmtpCli1.Connected()) {
        if (OnBusy) {
            OnBusy();
        }
        return false;
    }
    const std::string recipient = request.recipient.toStdString();
    domain_ = TextAfterLast("@", SplitAddress(recipient).Address);
    if (domain_.empty()) {
        throw std::runtime_error("the recipient address '" + recipient + "' has no domain");
    }
    const ServerAddress server = ParseServer(request.dnsServer);
    if (server.address.empty()) {
        throw std::runtime_error("no DNS server is known (no nameserver in /etc/resolv.conf)");
    }
    DnsQuery1.Addr = server.address;
    DnsQuery1.Port = server.port;

    const std::string sender = request.sender.toStdString();
    HtmlSmtpCli1.Port = SmtpPort ? std::to_string(*SmtpPort) : "smtp";
    HtmlSmtpCli1.FromName = sender;
    HtmlSmtpCli1.HdrFrom = sender;
    HtmlSmtpCli1.HdrTo = recipient;
    HtmlSmtpCli1.HdrSubject = std::move(request.subject);
    HtmlSmtpCli1.RcptName = {recipient};
    HtmlSmtpCli1.PlainText = std::move(request.plainText);
    HtmlSmtpCli1.HtmlText = std::move(request.report);
    // Only a trace wants the dialogue's lines; without one, a long message is not copied.
    HtmlSmtpCli1.OnDisplay = nullptr;
    if (OnTrace) {
        HtmlSmtpCli1.OnDisplay = [this](TCustomSmtpClient*, const std::string& line) {
            Trace("smtp " + FromLatin1Bytes(line));
        };
    }

    DnsQuery1.StartMXQuery(domain_);
    Trace(QString("dns MX query for %1 to %2 port %3")
              .arg(QString::fromStdString(domain_), QString::fromStdString(server.address),
                   QString::fromStdString(server.port)));
    phase_ = Phase::Resolving;
    stopping_ = false;
    outcome_ = MailOutcome{};
    return true;
}

void MailDispatch::Abort() {
    if (phase_ == Phase::Idle) {
        return;
    }
    Fail("stopped before the mail was sent");
    if (phase_ == Phase::Resolving) {
        End();  // the DNS answer, if it still comes, is ignored
        return;
    }
    stopping_ = true;
    HtmlSmtpCli1.Abort();
    // The client posts its completion before this runs; if it had none to post, end here.
    PostLater(this, [this] {
        if (stopping_ && phase_ != Phase::Idle) {
            End();
        }
    });
}

void MailDispatch::DnsQuery1RequestDone(TDnsQuery& Sender, std::uint16_t Error) {
    if (phase_ != Phase::Resolving || &Sender != &DnsQuery1) {
        return;
    }
    const QString domain = QString::fromStdString(domain_);
    if (Error != 0) {
        const QString reason = Error == TDnsQuery::kErrorTimedOut ? "no answer (timed out)"
                               : Error == TDnsQuery::kErrorMalformedReply
                                   ? "a malformed answer"
                                   : QString::fromStdString(SocketErrorDesc(Error)) +
                                         QString(" (error #%1)").arg(Error);
        Fail("DNS query for " + domain + " to " + QString::fromStdString(DnsQuery1.Addr) + ": " +
             reason);
        End();
        return;
    }
    QString failure;
    exchangers_ = Exchangers(failure);
    if (exchangers_.empty()) {
        Fail(failure);
        End();
        return;
    }
    QStringList hosts;
    for (const std::string& host : exchangers_) {
        hosts << QString::fromStdString(host);
    }
    Trace("dns exchangers for " + domain + ": " + hosts.join(", "));
    phase_ = Phase::Sending;
    exchanger_ = 0;
    TryExchanger();
}

std::vector<std::string> MailDispatch::Exchangers(QString& failure) const {
    const QString domain = QString::fromStdString(domain_);
    const auto answers = DnsQuery1.MXAnswersByPreference();
    std::vector<std::string> hosts;
    for (const auto& answer : answers) {
        if (!answer.Exchange.empty()) {
            hosts.push_back(answer.Exchange);
        }
    }
    if (!hosts.empty()) {
        return hosts;
    }
    if (!answers.empty()) {
        failure = domain + " accepts no mail (null MX record)";
    } else if (DnsQuery1.ReplyCode() == TDnsQuery::kRcodeNameError) {
        failure = "the domain " + domain + " does not exist";
    } else if (DnsQuery1.ReplyCode() != 0) {
        failure = QString("the DNS server answered error %1 for %2")
                      .arg(DnsQuery1.ReplyCode())
                      .arg(domain);
    } else {
        hosts.push_back(domain_);  // no MX record: the domain is its own exchanger
    }
    return hosts;
}

void MailDispatch::TryExchanger() {
    const std::string& host = exchangers_[exchanger_];
    Edit3 = QString::fromStdString(host);
    HtmlSmtpCli1.Host = host;
    try {
        HtmlSmtpCli1.Connect();
    } catch (const std::exception& error) {
        Fail("connecting to " + Edit3 + ": " + QString::fromLocal8Bit(error.what()));
        Release();
    }
}

void MailDispatch::HtmlSmtpCli1RequestDone(TCustomSmtpClient* Sender, TSmtpRequest RqType,
                                           std::uint16_t ErrorCode) {
    if (phase_ == Phase::Idle || Sender != &HtmlSmtpCli1) {
        return;
    }
    if (phase_ == Phase::Closing || stopping_) {
        if (RqType == smtpQuit || stopping_ || !HtmlSmtpCli1.Connected()) {
            End();
        }
        return;
    }
    if (ErrorCode != 0) {
        if (RqType == smtpConnect && exchanger_ + 1 < exchangers_.size()) {
            Trace("smtp " + Edit3 + " failed: " + FromLatin1Bytes(HtmlSmtpCli1.LastResponse()) +
                  "; trying the next exchanger");
            ++exchanger_;
            TryExchanger();
            return;
        }
        const QString reply = ErrorCode == sockerr::kInterrupted && RqType != smtpConnect
                                  ? QString("the server closed the connection")
                                  : FromLatin1Bytes(HtmlSmtpCli1.LastResponse());
        Fail(StepName(RqType) + " at " + Edit3 + " failed (" + QString::number(ErrorCode) +
             "): " + reply);
        Release();
        return;
    }
    try {
        switch (RqType) {
            case smtpConnect:
                HtmlSmtpCli1.Helo();
                break;
            case smtpHelo:
                HtmlSmtpCli1.MailFrom();
                break;
            case smtpMailFrom:
                HtmlSmtpCli1.RcptTo();
                break;
            case smtpRcptTo:
                HtmlSmtpCli1.Data();
                break;
            case smtpData:
                Succeed();
                Release();
                break;
            case smtpQuit:
                End();
                break;
            default:
                break;
        }
    } catch (const std::exception& error) {
        Fail(StepName(RqType) + " at " + Edit3 + ": " + QString::fromLocal8Bit(error.what()));
        Release();
    }
}

void MailDispatch::Fail(const QString& text) {
    if (outcome_.text.isEmpty()) {
        outcome_ = MailOutcome{false, text};
    }
}

void MailDispatch::Succeed() {
    outcome_ = MailOutcome{true, "sent to " + Edit3};
}

// Ends the dialogue politely so that the connection is free for the next cycle; a server that
// keeps it open after QUIT is dropped.
void MailDispatch::Release() {
    if (!HtmlSmtpCli1.Connected()) {
        End();
        return;
    }
    phase_ = Phase::Closing;
    try {
        HtmlSmtpCli1.Quit();
        quitTimer_.start(QuitGrace);
    } catch (const std::exception&) {
        HtmlSmtpCli1.Abort();
        PostLater(this, [this] {
            if (phase_ == Phase::Closing) {
                End();
            }
        });
    }
}

void MailDispatch::End() {
    quitTimer_.stop();
    phase_ = Phase::Idle;
    stopping_ = false;
    if (OnOutcome) {
        OnOutcome(outcome_);
    }
}

void MailDispatch::Trace(const QString& line) {
    if (OnTrace) {
        OnTrace(line);
    }
}
