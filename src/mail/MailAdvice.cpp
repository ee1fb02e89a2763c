#include "mail/MailAdvice.h"

#include <QRegularExpression>
#include <functional>

#include "platform/SocketSupport.h"
#include "platform/TextCodec.h"
#include "texts/InterfaceTexts.h"

namespace {

bool IsSubmissionPort(std::uint16_t port) {
    return port == 465 || port == 587;
}

// One row per common failure: which kind and codes it answers, and its text in each naming.
// The first row that applies gives the advice.
struct Rule {
    ErrorKind kind;
    std::function<bool(const FailureFacts&)> applies;
    int configText;
    int windowText;
    enum class Args { None, Port, Certificate } args = Args::None;
};

// Connecting failed before anyone answered: nobody listens (refused), or nothing came back.
bool Refused(const FailureFacts& f) {
    return f.firstContact && f.error.code == sockerr::kConnectionRefused;
}
bool NoAnswer(const FailureFacts& f) {
    return f.firstContact && f.error.code != sockerr::kConnectionRefused;
}
// The user's own server reached, but nothing came before its greeting.
bool SubmissionSilent(const FailureFacts& f) {
    return NoAnswer(f) && f.submission && f.beforeGreeting;
}
// The server's word that the login's credentials are wrong (RFC 4954).
bool CredentialsRefused(const FailureFacts& f) {
    return f.error.code == 535 || f.enhanced == "5.7.8";
}

const std::vector<Rule>& Rules() {
    static const std::vector<Rule> rules = {
        {ErrorKind::Local,
         [](const FailureFacts& f) { return f.error.code == localerr::kSignInNeeded; },
         texts::AdviceSignIn, texts::AdviceSignInWindow},
        {ErrorKind::Reply,
         [](const FailureFacts& f) {
             return f.submission && !f.oauth && f.error.code >= 500 &&
                    IsPasswordsRefused(f.enhanced);
         },
         texts::AdviceUseOAuth, texts::AdviceUseOAuthWindow},
        {ErrorKind::Reply,
         [](const FailureFacts& f) { return f.submission && f.oauth && CredentialsRefused(f); },
         texts::AdviceTokenRefused, texts::AdviceTokenRefusedWindow},
        {ErrorKind::Reply,
         [](const FailureFacts& f) {
             return f.submission && (CredentialsRefused(f) || f.enhanced == "5.7.139");
         },
         texts::AdviceLoginRefused, texts::AdviceLoginRefusedWindow},
        {ErrorKind::Reply,
         [](const FailureFacts& f) { return f.submission && f.error.code == 530 && !f.encrypted; },
         texts::AdviceChooseStartTls, texts::AdviceChooseStartTlsWindow},
        // Refusals of direct delivery by policy: the general 5.7.1, RFC 7372 (5.7.25 no reverse
        // DNS), DMARC (5.7.26 unauthenticated), SPF (5.7.27).
        {ErrorKind::Reply,
         [](const FailureFacts& f) {
             return !f.submission && f.error.code >= 500 &&
                    (f.enhanced == "5.7.1" || f.enhanced == "5.7.25" || f.enhanced == "5.7.26" ||
                     f.enhanced == "5.7.27");
         },
         texts::AdviceDirectDeliveryRefused, texts::AdviceDirectDeliveryRefusedWindow},
        // Refused or unanswered alike: port 25 blocked on the way out.
        {ErrorKind::Connection,
         [](const FailureFacts& f) { return f.firstContact && !f.submission && f.port == 25; },
         texts::AdvicePort25Blocked, texts::AdvicePort25BlockedWindow},
        // With starttls (or clear text) on a port that wants TLS from the first byte, both
        // sides wait for the other: the server for a handshake, the client for a greeting. Told
        // by the silence, on any port.
        {ErrorKind::Connection,
         [](const FailureFacts& f) {
             return SubmissionSilent(f) && f.security != SubmissionSecurity::Tls &&
                    f.error.code == sockerr::kTimedOut;
         },
         texts::AdviceNoGreeting, texts::AdviceNoGreetingWindow},
        // Another end before the greeting on a port of the other mode keeps the port's hint.
        {ErrorKind::Connection,
         [](const FailureFacts& f) {
             return SubmissionSilent(f) && f.security == SubmissionSecurity::StartTls &&
                    IsSubmissionPort(f.port);
         },
         texts::AdviceOtherSecurityMode, texts::AdviceOtherSecurityModeWindow, Rule::Args::Port},
        {ErrorKind::Connection, [](const FailureFacts& f) { return Refused(f) && f.submission; },
         texts::AdviceNobodyListens, texts::AdviceNobodyListensWindow},
        // A handshake answered with a clear-text greeting: the port speaks SMTP first.
        {ErrorKind::TlsHandshake,
         [](const FailureFacts& f) {
             return f.submission && f.error.code == tlserr::kClearTextPeer;
         },
         texts::AdviceClearTextServer, texts::AdviceClearTextServerWindow},
        {ErrorKind::TlsHandshake,
         [](const FailureFacts& f) { return f.submission && IsSubmissionPort(f.port); },
         texts::AdviceOtherSecurityMode, texts::AdviceOtherSecurityModeWindow, Rule::Args::Port},
        {ErrorKind::TlsTimedOut,
         [](const FailureFacts& f) { return f.submission && IsSubmissionPort(f.port); },
         texts::AdviceOtherSecurityMode, texts::AdviceOtherSecurityModeWindow, Rule::Args::Port},
        {ErrorKind::Certificate, [](const FailureFacts&) { return true; },
         texts::AdviceUntrustedCertificate, texts::AdviceUntrustedCertificateWindow,
         Rule::Args::Certificate},
    };
    return rules;
}

}  // namespace

bool IsPasswordsRefused(const std::string& enhanced) {
    return enhanced == "5.7.139" || enhanced == "5.7.30" || enhanced == "5.7.9";
}

std::string EnhancedStatusCode(const std::string& replyLine) {
    static const QRegularExpression enhanced(
        QStringLiteral("^[245][0-9][0-9][ -]([245]\\.[0-9]{1,3}\\.[0-9]{1,3})(\\s|$)"));
    const auto match = enhanced.match(FromLatin1Bytes(replyLine));
    return match.hasMatch() ? match.captured(1).toStdString() : std::string();
}

QString MailAdvice(const FailureFacts& facts, SettingNaming naming) {
    for (const Rule& rule : Rules()) {
        if (rule.kind != facts.error.kind || !rule.applies(facts)) {
            continue;
        }
        const QString text =
            LoadQText(naming == SettingNaming::WindowFields ? rule.windowText : rule.configText);
        switch (rule.args) {
            case Rule::Args::Port:
                return text.arg(facts.port);
            case Rule::Args::Certificate:
                return text.arg(QString::fromStdString(facts.subject),
                                QString::fromStdString(facts.issuer),
                                QString::fromStdString(facts.sha256));
            case Rule::Args::None:
                break;
        }
        return text;
    }
    return {};
}
