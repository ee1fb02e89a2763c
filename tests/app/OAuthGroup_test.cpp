/*
 * Drives the account part of the server sheet through whole sign-ins, with a local authorization
 * server, an in-memory keyring and a small HTTP client playing the browser. A click makes the
 * sheet hand out an address. The client follows it to the authorization server and from there to
 * the program's loopback listener, and the tests then read the status text, the keyring and the
 * page shown. Further tests cancel a sign-in or let it run out of time, then probe the listener's
 * port. The last one needs no server and checks how the account list maps to settings.
 */
#include "app/gui/OAuthGroup.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSslConfiguration>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <memory>

#include "app/core/secrets/OAuthTokens.h"
#include "app/gui/ServerSheet.h"
#include "fakes/MemoryKeyring.h"
#include "fakes/OAuthServerPeer.h"
#include "mail/AiosmtpdPeer.h"
#include "mail/MailDispatch.h"
#include "platform/PemCertificates.h"
#include "support/TestSupport.h"
#include "texts/InterfaceTexts.h"

namespace {

// What a browser does with the sign-in address: it asks the authorization endpoint, which
// redirects it to the program's loopback port, and shows the page it gets there. A forged
// state is tried first, as another page of the browser could.
class FollowingBrowser {
  public:
    explicit FollowingBrowser(const QString& caFile) {
        // The servers are on this machine, so a proxy configured on it must not get in between.
        network_.setProxy(QNetworkProxy::NoProxy);
        QFile file(caFile);
        file.open(QIODevice::ReadOnly);
        tls_ = QSslConfiguration::defaultConfiguration();
        // This replaces the default list of authorities, so the configuration accepts the test's
        // certificate and no public one.
        tls_.setCaCertificates(PemCertificates(file.readAll()));
    }

    // Returns at once. The three requests run one after another from the event loop, so the
    // browser has to live until the last has answered.
    void Open(const QUrl& address) {
        opened = address;
        QNetworkRequest request(address);
        request.setSslConfiguration(tls_);
        // Left to itself, the network manager could follow the redirect to the listener, and the
        // true state would arrive before the forged one.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply* reply = network_.get(request);
        QObject::connect(reply, &QNetworkReply::finished, [this, reply] {
            // The reply is still emitting its signal here, so it may only be deleted once control
            // is back in the event loop.
            reply->deleteLater();
            const QUrl location(reply->header(QNetworkRequest::LocationHeader).toUrl());
            // Only the state differs from the true address. The code stays valid, so a refusal can
            // be put down to the state alone.
            QUrl forged = location;
            QUrlQuery query(forged);
            query.removeQueryItem("state");
            query.addQueryItem("state", "forged");
            forged.setQuery(query);
            // The true address is asked for only after the forged one was answered, which shows
            // that a refused request leaves the listener waiting for the right one.
            Get(forged, [this, location](int status, const QByteArray&) {
                forgedStatus = status;
                Get(location, [this](int status, const QByteArray& body) {
                    pageStatus = status;
                    page = QString::fromUtf8(body);
                });
            });
        });
    }

    QUrl opened;
    // Zero means no answer yet. The forged status is set before the page's, so a test that has
    // waited for pageStatus can read both.
    int forgedStatus = 0;
    int pageStatus = 0;
    QString page;

  private:
    // Takes no TLS settings, as the loopback address is plain http. A request that gets no HTTP
    // answer reports status 0.
    void Get(const QUrl& url, std::function<void(int, const QByteArray&)> done) {
        QNetworkReply* reply = network_.get(QNetworkRequest(url));
        QObject::connect(reply, &QNetworkReply::finished, [reply, done] {
            reply->deleteLater();
            done(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                 reply->readAll());
        });
    }

    QNetworkAccessManager network_;
    QSslConfiguration tls_;
};

class OAuthGroupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        REQUIRE_TOOL(openssl, TestCertificates::kOpenssl);
        std::string error;
        certificates_ = SharedTestCertificates(error);
        ASSERT_NE(certificates_, nullptr) << error;
        // The server has to run before its addresses are put into the fields below.
        ASSERT_TRUE(server.Start(*certificates_));
        fields.server = "localhost";
        fields.user = "moi@example.org";
        fields.caFile = certificates_->CaFile();
        fields.login = "oauth2";
        // With this provider the endpoints come from the fields, which is how the sign-in reaches
        // the local server.
        fields.oauth = "autre";
        fields.oauthClient = OAuthServerPeer::kClient;
        fields.oauthToken = QString::fromStdString(server.Url("/token"));
        fields.oauthAuthorization = QString::fromStdString(server.Url("/authorize"));
        sheet.Load(fields);
        account().ConfigIni = ConfigIni();
        // The keyring wraps the fixture's own backend, so tests can look at the stored entries
        // directly and the user's real keyring is left alone.
        account().TokenKeyring = std::make_shared<Keyring>(QStringLiteral("tolvane-test"), backend);
    }

    std::filesystem::path ConfigIni() const { return dir.filePath("config.ini").toStdString(); }
    OAuthGroup& account() { return sheet.Account(); }
    // Finds widgets by object name and gives null for an unknown one, so renaming a widget in the
    // sheet breaks the tests that click it.
    QPushButton* Button(const char* name) {
        return sheet.findChild<QPushButton*>(QString::fromLatin1(name));
    }
    QString Log() { return sheet.findChild<QPlainTextEdit*>("TestSteps")->toPlainText(); }

    // Borrowed from the shared set, not owned by the fixture.
    const TestCertificates* certificates_ = nullptr;
    QTemporaryDir dir;
    OAuthServerPeer server;
    std::shared_ptr<MemoryKeyring> backend = std::make_shared<MemoryKeyring>();
    Settings fields;
    // Declared last and so destroyed first, while the server, the folder and the keyring backend
    // it works with still exist.
    ServerSheet sheet;
};

}  // namespace

// "Conectar con la cuenta…" opens the browser on the authorization endpoint with PKCE S256 and
// a state; the listener refuses a forged state, takes the right one, and the sheet names the
// account once the refresh token is kept.
TEST_F(OAuthGroupTest, TheBrowserSignInCompletesAndNamesTheAccount) {
    FollowingBrowser browser(certificates_->CaFile());
    // The browser is local to the test but the sheet is not, so no sign-in may start once the test
    // body has ended.
    account().OpenBrowser = [&](const QUrl& address) { browser.Open(address); };
    ASSERT_TRUE(Button("SignIn")->isEnabled());
    Button("SignIn")->click();
    // The full text contains the account's name, so the wait compares only its first ten
    // characters. The exact text is checked afterwards, where a wrong name shows up as a clear
    // difference instead of a timeout.
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] { return account().StatusText().startsWith(LoadQText(texts::SignedInAs).left(10)); },
        20000))
        << account().StatusText().toStdString();
    EXPECT_EQ(account().StatusText(), LoadQText(texts::SignedInAs).arg("moi@example.org"));
    const QUrlQuery asked(browser.opened);
    EXPECT_EQ(asked.queryItemValue("code_challenge_method"), "S256");
    // The address carries characters such as @ and : percent-encoded, hence the full decoding
    // before comparing.
    EXPECT_EQ(asked.queryItemValue("login_hint", QUrl::FullyDecoded), "moi@example.org");
    EXPECT_TRUE(
        asked.queryItemValue("redirect_uri", QUrl::FullyDecoded).startsWith("http://127.0.0.1:"));
    // The sheet can name the account before the browser has received its page, so this needs a
    // wait of its own.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return browser.pageStatus != 0; }, 5000));
    EXPECT_EQ(browser.forgedStatus, 400);
    EXPECT_EQ(browser.pageStatus, 200);
    EXPECT_TRUE(browser.page.contains(LoadQText(texts::SignInPageDone).toHtmlEscaped()))
        << browser.page.toStdString();

    // The key is derived from the same fields and config path the sheet was given, so it must be
    // the one the sign-in stored under.
    SubmissionSettings parsed = ParseSubmissionSettings(SubmissionKeysOf(fields), ConfigIni());
    const QString key = OAuthKeyringKey(parsed, ConfigIni());
    ASSERT_EQ(backend->entries.count(key), 1u);
    // The kept token has to be the last secret the server handed out.
    EXPECT_EQ(backend->entries[key].toStdString(), server.Secrets().back());
    // Nothing handed out reaches the sheet, and nothing was written to config.ini.
    for (const std::string& secret : server.Secrets()) {
        EXPECT_FALSE(Log().contains(QString::fromStdString(secret)));
    }
    EXPECT_FALSE(QFile::exists(QString::fromStdString(ConfigIni().string())));
    EXPECT_TRUE(Button("SignIn")->isEnabled());

    // The next report logs in with what the sign-in kept.
    REQUIRE_AIOSMTPD();
    AiosmtpdPeer smtp;
    AiosmtpdPeer::Submission options;
    options.cert = certificates_->ServerCert();
    options.key = certificates_->ServerKey();
    options.user = "moi@example.org";
    options.password = "unused";
    // The mail server reads the tokens it accepts from the authorization server's folder, so the
    // login succeeds only with a token issued there.
    options.extra = {"--tokens", server.Directory() + "/tokens"};
    ASSERT_TRUE(smtp.Start(options));
    // Shares the keyring with the sheet and gets no token from the test: what it logs in with must
    // come from the entry the sign-in left. The dispatch keeps a pointer to it, so it is declared
    // first and outlives the dispatch.
    OAuthTokenSource tokens(ConfigIni(), account().TokenKeyring);
    MailDispatch dispatch;
    dispatch.Tokens = &tokens;
    std::optional<MailOutcome> outcome;
    dispatch.OnOutcome = [&](const MailOutcome& ended) { outcome = ended; };
    MailRequest request{"moi@example.org", "user@example.net", "test", {}, {"<HTML>"}};
    // The port is known only once the mail server has started, so it is filled in after parsing.
    parsed.port = smtp.Port();
    request.submission = parsed;
    ASSERT_TRUE(dispatch.mail(std::move(request)));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return outcome.has_value(); }, 20000));
    EXPECT_TRUE(outcome->sent) << outcome->text.toStdString();
    // A sent mail alone would not tell how the login was made. The server's log shows that a
    // current token was used.
    EXPECT_NE(smtp.CommandsLog().find("token=current"), std::string::npos) << smtp.CommandsLog();
}

// Microsoft's registrations take http://localhost (any port): the redirect names it, and the
// listener answers there whichever loopback address the browser reaches it on.
TEST_F(OAuthGroupTest, AMicrosoftAccountIsRedirectedToLocalhost) {
    fields.oauth = "microsoft";
    // SetUp has already loaded the sheet with the other provider, so the change needs a second
    // Load. The endpoint fields still point at the local server.
    sheet.Load(fields);
    FollowingBrowser browser(certificates_->CaFile());
    account().OpenBrowser = [&](const QUrl& address) { browser.Open(address); };
    Button("SignIn")->click();
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] { return account().StatusText().startsWith(LoadQText(texts::SignedInAs).left(10)); },
        20000))
        << account().StatusText().toStdString();
    EXPECT_TRUE(QUrlQuery(browser.opened)
                    .queryItemValue("redirect_uri", QUrl::FullyDecoded)
                    .startsWith("http://localhost:"));
    EXPECT_TRUE(QUrlQuery(browser.opened)
                    .queryItemValue("scope", QUrl::FullyDecoded)
                    .contains("https://outlook.office.com/SMTP.Send"));
}

// Cancelling stops the listener at once: its port takes no connection any more.
TEST_F(OAuthGroupTest, CancellingClosesTheListener) {
    QUrl opened;
    // The address is only recorded and never visited, so the sign-in stays open until it is
    // cancelled.
    account().OpenBrowser = [&](const QUrl& address) { opened = address; };
    Button("SignIn")->click();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !opened.isEmpty(); }, 5000));
    // The sheet is never shown, so isVisible would be false for each of its widgets. isHidden
    // tells whether the button itself was hidden.
    EXPECT_FALSE(Button("CancelSignIn")->isHidden());
    // The listener's port can be read only from the redirect address, which is itself a parameter
    // of the address opened.
    const QUrl redirect(QUrlQuery(opened).queryItemValue("redirect_uri", QUrl::FullyDecoded));
    Button("CancelSignIn")->click();
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] { return account().StatusText().contains(LoadQText(texts::SignInCanceled)); }, 5000))
        << account().StatusText().toStdString();
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(redirect.port()));
    EXPECT_FALSE(probe.waitForConnected(1000));
    // A cancelled sign-in leaves nothing in the keyring.
    EXPECT_TRUE(backend->entries.empty());
}

// A browser that never answers does not keep the listener: the sign-in gives up at its limit.
TEST_F(OAuthGroupTest, ASignInWithoutAnswerEndsAtItsTimeLimit) {
    QUrl opened;
    account().OpenBrowser = [&](const QUrl& address) { opened = address; };
    // Set before the click that starts the sign-in, and far below the five seconds waited, so the
    // test ends by the limit and not by its own timeout.
    account().TimeLimit = std::chrono::milliseconds(300);
    Button("SignIn")->click();
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] { return account().StatusText().startsWith(LoadQText(texts::SignInFailed).left(10)); },
        5000))
        << account().StatusText().toStdString();
    const QUrl redirect(QUrlQuery(opened).queryItemValue("redirect_uri", QUrl::FullyDecoded));
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(redirect.port()));
    EXPECT_FALSE(probe.waitForConnected(1000));
    // After giving up, the user can try again at once.
    EXPECT_TRUE(Button("SignIn")->isEnabled());
}

// The kind of login maps to auth and oauth both ways; the password stays the default.
TEST(OAuthGroupKeys, TheAccountListMapsToAuthAndOauth) {
    EXPECT_EQ(AccountIndexOf("", ""), 0);
    // The login kind decides first: with a password login the provider named beside it is ignored.
    // Upper and lower case make no difference in either value, as the next line shows.
    EXPECT_EQ(AccountIndexOf("motdepasse", "google"), 0);
    EXPECT_EQ(AccountIndexOf("OAuth2", "Microsoft"), 1);
    EXPECT_EQ(AccountIndexOf("oauth2", "google"), 2);
    EXPECT_EQ(AccountIndexOf("oauth2", "autre"), 3);
    ServerSheet sheet;
    Settings settings;
    settings.server = "smtp.example.org";
    sheet.Load(settings);
    // Store writes into existing settings, so this starts from a copy of what was loaded and shows
    // what the sheet itself changes.
    Settings stored = settings;
    sheet.Store(stored);
    EXPECT_TRUE(stored.login.isEmpty()) << "an unset login kind stays unset";
    auto* kind = sheet.findChild<QComboBox*>("Auth");
    // Entry 2 is Google, the same number AccountIndexOf gives above, so reordering the list means
    // changing both directions together.
    kind->setCurrentIndex(2);
    sheet.Store(stored);
    EXPECT_EQ(stored.login, "oauth2");
    EXPECT_EQ(stored.oauth, "google");
    EXPECT_FALSE(sheet.findChild<QLineEdit*>("Password")->isEnabled())
        << "an account's login takes no password";
}
