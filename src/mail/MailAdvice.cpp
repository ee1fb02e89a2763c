#include "mail/MailAdvice.h"

#include <QRegularExpression>

#include "platform/TextCodec.h"
#include "texts/InterfaceTexts.h"

namespace {

int ReplyCode(const std::string& reply) {
    if (reply.size() < 3) {
        return 0;
    }
    int code = 0;
    for (int i = 0; i < 3; ++i) {
        if (reply[i] < '0' || reply[i] > '9') {
            return 0;
        }
        code = code * 10 + (reply[i] - '0');
    }
    return code;
}

bool Mentions(const std::string& reply, const char* pattern) {
    const QRegularExpression expression(QString::fromLatin1(pattern),
                                        QRegularExpression::CaseInsensitiveOption);
    return expression.match(FromLatin1Bytes(reply)).hasMatch();
}

bool IsSubmissionPort(std::uint16_t port) {
    return port == 465 || port == 587;
}

// Refusals of direct delivery by policy: RFC 7372 (5.7.25 no reverse DNS), RFC 7372 / DMARC
// (5.7.26 unauthenticated, 5.7.27 SPF), the general 5.7.1 and DNS block-list wording.
bool RefusesDirectDelivery(const std::string& reply) {
    const std::string enhanced = EnhancedStatusCode(reply);
    return enhanced == "5.7.1" || enhanced == "5.7.25" || enhanced == "5.7.26" ||
           enhanced == "5.7.27" ||
           Mentions(reply, "block ?list|black ?list|blocked using|\\bdnsbl\\b|\\brbl\\b|spamhaus");
}

QString ReplyAdvice(const FailureFacts& facts) {
    const int code = ReplyCode(facts.reply);
    if (facts.submission) {
        const std::string enhanced = EnhancedStatusCode(facts.reply);
        if (code == 535 || enhanced == "5.7.8" || enhanced == "5.7.139") {
            return LoadQText(texts::AdviceLoginRefused);
        }
        if (code == 530 && Mentions(facts.reply, "STARTTLS")) {
            return LoadQText(texts::AdviceChooseStartTls);
        }
        return {};
    }
    if (code >= 500 && RefusesDirectDelivery(facts.reply)) {
        return LoadQText(texts::AdviceDirectDeliveryRefused);
    }
    return {};
}

QString NoAnswerAdvice(const FailureFacts& facts) {
    if (!facts.submission) {
        return facts.port == 25 ? LoadQText(texts::AdvicePort25Blocked) : QString();
    }
    // With starttls on a port that wants TLS from the first byte, both sides wait for the
    // other: the server for a handshake, the client for a greeting.
    if (facts.beforeGreeting && facts.security == SubmissionSecurity::StartTls &&
        IsSubmissionPort(facts.port)) {
        return LoadQText(texts::AdviceOtherSecurityMode).arg(facts.port);
    }
    return {};
}

}  // namespace

std::string EnhancedStatusCode(const std::string& replyLine) {
    static const QRegularExpression enhanced(
        QStringLiteral("^[245][0-9][0-9][ -]([245]\\.[0-9]{1,3}\\.[0-9]{1,3})(\\s|$)"));
    const auto match = enhanced.match(FromLatin1Bytes(replyLine));
    return match.hasMatch() ? match.captured(1).toStdString() : std::string();
}

QString MailAdvice(const FailureFacts& facts) {
    switch (facts.kind) {
        case FailureFacts::Kind::Reply:
            return ReplyAdvice(facts);
        case FailureFacts::Kind::NoAnswer:
            return NoAnswerAdvice(facts);
        case FailureFacts::Kind::TlsHandshake:
            return facts.submission && IsSubmissionPort(facts.port)
                       ? LoadQText(texts::AdviceOtherSecurityMode).arg(facts.port)
                       : QString();
        case FailureFacts::Kind::Certificate:
            return LoadQText(texts::AdviceUntrustedCertificate)
                .arg(QString::fromStdString(facts.subject), QString::fromStdString(facts.issuer),
                     QString::fromStdString(facts.sha256));
        case FailureFacts::Kind::Other:
            break;
    }
    return {};
}
