/*
 * Checks a table of failures against the advice expected for each, worded once for config keys and
 * once for window fields. Two helpers build the facts of a failure, and named variables then
 * change a few fields, often on a copy, so that related rows show which fact tips the choice. One
 * loop compares every row in both namings, or demands empty strings where no advice fits.
 */
#include "mail/MailAdvice.h"

#include <gtest/gtest.h>

#include "platform/SocketSupport.h"
#include "texts/InterfaceTexts.h"

namespace {

// Code 0 and an empty enhanced status stand for a failure that brought none; fields not set here
// keep the defaults of FailureFacts.
FailureFacts Facts(ErrorKind kind, bool submission, int code = 0, std::string enhanced = {},
                   std::uint16_t port = 587) {
    FailureFacts facts;
    facts.error = {kind, code};
    facts.submission = submission;
    facts.enhanced = std::move(enhanced);
    facts.port = port;
    return facts;
}

// Connecting failed with |code| before any server of the attempt answered.
FailureFacts AtFirstContact(int code, bool submission, std::uint16_t port = 587) {
    FailureFacts facts = Facts(ErrorKind::Connection, submission, code, {}, port);
    facts.firstContact = true;
    return facts;
}

}  // namespace

// Advice comes from the failure's kind and codes, in both namings of the settings.
TEST(MailAdviceTest, KindAndCodeChooseTheAdviceAndEachNamingHasItsOwnWords) {
    struct Case {
        const char* name;
        FailureFacts facts;
        int configText;  // 0: no advice
        int windowText;
    };
    // On port 465 a TLS timeout brings advice, on 2525 the same failure brings none: the port
    // alone decides.
    FailureFacts hang = Facts(ErrorKind::TlsTimedOut, true, 0, {}, 465);
    // The three variables after this one are copies, so they keep the timeout, firstContact and
    // beforeGreeting. silentOn2525 changes only the port and gets the same advice; the other two
    // change only its security: None still gets the no-greeting advice, Tls gets none.
    FailureFacts silentStartTls = AtFirstContact(sockerr::kTimedOut, true, 465);
    silentStartTls.beforeGreeting = true;
    FailureFacts silentOn2525 = silentStartTls;
    silentOn2525.port = 2525;
    FailureFacts silentClearText = silentOn2525;
    silentClearText.security = SubmissionSecurity::None;
    FailureFacts silentImplicit = silentOn2525;
    silentImplicit.security = SubmissionSecurity::Tls;
    // A handshake failure with code 0 gets no advice on this port; this one carries the code for a
    // peer that spoke in clear.
    FailureFacts greetedInClear =
        Facts(ErrorKind::TlsHandshake, true, tlserr::kClearTextPeer, {}, 2525);
    greetedInClear.security = SubmissionSecurity::Tls;
    FailureFacts startTlsWanted = Facts(ErrorKind::Reply, true, 530, "5.7.0");
    // Another exchanger answered before this one refused: port 25 is not what is blocked.
    FailureFacts refusedLater = AtFirstContact(sockerr::kConnectionRefused, false, 25);
    // All else equals the "refused port 25" row, so firstContact alone takes the result from the
    // blocked-port advice to none.
    refusedLater.firstContact = false;
    FailureFacts oauthRefused = Facts(ErrorKind::Reply, true, 535, "5.7.8");
    // The same 535 5.7.8 without this flag gives the login-refused advice, with it the
    // token-refused one.
    oauthRefused.oauth = true;
    FailureFacts signIn = Facts(ErrorKind::Local, true, localerr::kSignInNeeded);
    signIn.oauth = true;
    FailureFacts startTlsWantedEncrypted = startTlsWanted;
    // Over an encrypted connection a 530 cannot be asking for STARTTLS, so the same reply then
    // gets no advice.
    startTlsWantedEncrypted.encrypted = true;
    // Direct delivery and submission are kept apart: a connection refused on port 25 in direct
    // delivery reads as a blocked port, on 587 in submission as nobody listening. For a 550 in
    // direct delivery the enhanced code decides: 5.7.26 gets advice, 5.1.1 none.
    const Case cases[] = {
        {"535 login", Facts(ErrorKind::Reply, true, 535, "5.7.8"), texts::AdviceLoginRefused,
         texts::AdviceLoginRefusedWindow},
        {"530 before TLS", startTlsWanted, texts::AdviceChooseStartTls,
         texts::AdviceChooseStartTlsWindow},
        {"530 over TLS", startTlsWantedEncrypted, 0, 0},
        {"550 5.7.26 direct", Facts(ErrorKind::Reply, false, 550, "5.7.26"),
         texts::AdviceDirectDeliveryRefused, texts::AdviceDirectDeliveryRefusedWindow},
        {"550 5.1.1 direct", Facts(ErrorKind::Reply, false, 550, "5.1.1"), 0, 0},
        {"451 direct", Facts(ErrorKind::Reply, false, 451, "4.7.1"), 0, 0},
        {"silent port 25", AtFirstContact(sockerr::kTimedOut, false, 25),
         texts::AdvicePort25Blocked, texts::AdvicePort25BlockedWindow},
        {"refused port 25", AtFirstContact(sockerr::kConnectionRefused, false, 25),
         texts::AdvicePort25Blocked, texts::AdvicePort25BlockedWindow},
        {"refused after another exchanger answered", refusedLater, 0, 0},
        {"refused submission", AtFirstContact(sockerr::kConnectionRefused, true),
         texts::AdviceNobodyListens, texts::AdviceNobodyListensWindow},
        {"TLS hang on 465", hang, texts::AdviceOtherSecurityMode,
         texts::AdviceOtherSecurityModeWindow},
        // The silence and the clear-text greeting tell the mix-ups apart on any port.
        {"starttls waiting on 465", silentStartTls, texts::AdviceNoGreeting,
         texts::AdviceNoGreetingWindow},
        {"starttls waiting on 2525", silentOn2525, texts::AdviceNoGreeting,
         texts::AdviceNoGreetingWindow},
        {"clear text waiting on 2525", silentClearText, texts::AdviceNoGreeting,
         texts::AdviceNoGreetingWindow},
        {"TLS waiting on 2525", silentImplicit, 0, 0},
        {"TLS greeted in clear on 2525", greetedInClear, texts::AdviceClearTextServer,
         texts::AdviceClearTextServerWindow},
        {"TLS handshake failed on 2525", Facts(ErrorKind::TlsHandshake, true, 0, {}, 2525), 0, 0},
        {"TLS hang on 2525", Facts(ErrorKind::TlsTimedOut, true, 0, {}, 2525), 0, 0},
        {"certificate", Facts(ErrorKind::Certificate, true), texts::AdviceUntrustedCertificate,
         texts::AdviceUntrustedCertificateWindow},
        // Providers that no longer take passwords: the way out is the account's sign-in.
        {"535 5.7.139 basic authentication disabled", Facts(ErrorKind::Reply, true, 535, "5.7.139"),
         texts::AdviceUseOAuth, texts::AdviceUseOAuthWindow},
        {"550 5.7.30 basic authentication removed", Facts(ErrorKind::Reply, true, 550, "5.7.30"),
         texts::AdviceUseOAuth, texts::AdviceUseOAuthWindow},
        {"534 5.7.9 application-specific password", Facts(ErrorKind::Reply, true, 534, "5.7.9"),
         texts::AdviceUseOAuth, texts::AdviceUseOAuthWindow},
        {"535 with the account's token", oauthRefused, texts::AdviceTokenRefused,
         texts::AdviceTokenRefusedWindow},
        {"account to connect again", signIn, texts::AdviceSignIn, texts::AdviceSignInWindow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString config = MailAdvice(c.facts, SettingNaming::ConfigKeys);
        const QString window = MailAdvice(c.facts, SettingNaming::WindowFields);
        // A zero configText covers both namings: the row's windowText is not looked at.
        if (c.configText == 0) {
            EXPECT_TRUE(config.isEmpty()) << config.toStdString();
            EXPECT_TRUE(window.isEmpty()) << window.toStdString();
            continue;
        }
        // Only the first 20 characters are compared, so values filled in further on do not matter,
        // but texts sharing that start would not be told apart.
        EXPECT_TRUE(config.startsWith(LoadQText(c.configText).left(20))) << config.toStdString();
        EXPECT_TRUE(window.startsWith(LoadQText(c.windowText).left(20))) << window.toStdString();
        EXPECT_FALSE(config.contains("%1")) << config.toStdString();
        // The window never names a config.ini key, the command line never a window field.
        for (const char* key : {"securite", "serveur", "utilisateur", "empreinte", "config.ini"}) {
            // A case-sensitive substring match: a longer word that contains one of the keys fails
            // too.
            EXPECT_FALSE(window.contains(key)) << key << " in " << window.toStdString();
        }
        EXPECT_FALSE(config.contains(QString::fromUtf8("«"))) << config.toStdString();
    }
}
