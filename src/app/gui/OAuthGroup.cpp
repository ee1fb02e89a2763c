#include "app/gui/OAuthGroup.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/core/Clock.h"
#include "app/core/secrets/OAuthTokens.h"
#include "app/core/secrets/SecretNames.h"
#include "app/gui/SheetLayout.h"
#include "mail/oauth/SignInFlows.h"
#include "platform/Keyring.h"
#include "texts/InterfaceTexts.h"

namespace {

// The entries of the account list, in its order, with the provider each stands for.
struct Account {
    int text;
    const char* provider;  // empty: the password
};
constexpr Account kAccounts[] = {
    {texts::AuthPassword, ""},
    {texts::AuthMicrosoft, "microsoft"},
    {texts::AuthGoogle, "google"},
    {texts::AuthOther, "autre"},
};

}  // namespace

int AccountIndexOf(const QString& auth, const QString& provider) {
    if (auth.trimmed().compare(QLatin1String("oauth2"), Qt::CaseInsensitive) != 0) {
        return 0;
    }
    for (int i = 1; i < static_cast<int>(std::size(kAccounts)); ++i) {
        if (provider.trimmed().compare(QLatin1String(kAccounts[i].provider), Qt::CaseInsensitive) ==
            0) {
            return i;
        }
    }
    return 3;
}

OAuthGroup::OAuthGroup(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("AccountGroup"));
    kind_ = new QComboBox(this);
    kind_->setObjectName(QStringLiteral("Auth"));
    for (const Account& account : kAccounts) {
        kind_->addItem(LoadQText(account.text));
    }
    client_ = new QLineEdit(this);
    client_->setObjectName(QStringLiteral("OAuthClient"));
    FitWidthToText(client_);
    secret_ = new QLineEdit(this);
    secret_->setObjectName(QStringLiteral("OAuthSecret"));
    secret_->setEchoMode(QLineEdit::Password);
    signIn_ = new QPushButton(LoadQText(texts::ButtonSignIn), this);
    signIn_->setObjectName(QStringLiteral("SignIn"));
    cancel_ = new QPushButton(LoadQText(texts::ButtonCancelSignIn), this);
    cancel_->setObjectName(QStringLiteral("CancelSignIn"));
    cancel_->hide();

    connect(kind_, &QComboBox::currentIndexChanged, this, [this] {
        UpdateEnabled();
        if (OnChanged) {
            OnChanged();
        }
    });
    for (QLineEdit* field : {client_, secret_}) {
        connect(field, &QLineEdit::textEdited, this, [this] {
            UpdateEnabled();
            if (OnChanged) {
                OnChanged();
            }
        });
    }
    connect(signIn_, &QPushButton::clicked, this, [this] { SignIn(); });
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (flow_) {
            flow_->Cancel();
        }
    });
    UpdateEnabled();
}

OAuthGroup::~OAuthGroup() = default;

// The rows join the sheet's form, so that their captions line up with the sheet's and name
// their fields; the group itself only holds them and shows nothing of its own.
void OAuthGroup::AddRows(QFormLayout* form) {
    captions_ = {
        AddCaptionRow(form, "AuthLabel", texts::CaptionAuth, kind_, RowOf({kind_})),
        AddCaptionRow(form, "OAuthClientLabel", texts::CaptionClientId, client_),
        AddCaptionRow(form, "OAuthSecretLabel", texts::CaptionClientSecret, secret_),
    };
    form->addRow(QString(), RowOf({signIn_, cancel_}));
    hide();
}

const QList<QLabel*>& OAuthGroup::Captions() const {
    return captions_;
}

QList<QWidget*> OAuthGroup::Fields() const {
    return {kind_, client_, secret_, signIn_, cancel_};
}

void OAuthGroup::Load(const Settings& settings) {
    const QSignalBlocker quiet(kind_);
    kind_->setCurrentIndex(AccountIndexOf(settings.login, settings.oauth));
    client_->setText(settings.oauthClient);
    secret_->setText(settings.oauthSecret);
    status_.clear();
    UpdateEnabled();
}

// Only what the group shows changes: the endpoints and scope of config.ini stay as they are.
void OAuthGroup::Store(Settings& settings) const {
    const int index = kind_->currentIndex();
    if (index == 0) {
        if (!settings.login.isEmpty()) {
            settings.login = QStringLiteral("motdepasse");
        }
    } else {
        settings.login = QStringLiteral("oauth2");
        settings.oauth = QString::fromLatin1(kAccounts[index].provider);
    }
    settings.oauthClient = client_->text().trimmed();
    settings.oauthSecret = secret_->text().trimmed();
}

bool OAuthGroup::OAuth() const {
    return kind_->currentIndex() > 0;
}

QString OAuthGroup::StatusText() const {
    return status_;
}

void OAuthGroup::Say(const QString& text) {
    status_ = text;
    if (OnStatus) {
        OnStatus(text);
    }
}

void OAuthGroup::UpdateEnabled() {
    client_->setEnabled(OAuth());
    secret_->setEnabled(OAuth());
    signIn_->setEnabled(OAuth() && !flow_ && !client_->text().trimmed().isEmpty());
}

// The draft's settings as they stand: signing in is the user's explicit act, and the account it
// connects is the one the fields name.
void OAuthGroup::SignIn() {
    if (flow_ || !Draft) {
        return;
    }
    Settings fields = Draft();
    Store(fields);
    SubmissionSettings settings;
    try {
        settings = ParseSubmissionSettings(SubmissionKeysOf(fields), ConfigIni);
    } catch (const SettingsError& error) {
        Ended(false, LoadQText(texts::SignInFailed).arg(QString::fromStdString(error.Why())));
        return;
    }
    if (settings.oauth.authorizationUrl.empty()) {
        Ended(false, LoadQText(texts::SignInFailed).arg(LoadQText(texts::OAuthEndpointMissing)));
        return;
    }
    http_ = std::make_unique<OAuthClient>(settings.caFile);
    flow_ = std::make_unique<BrowserSignIn>(*http_, settings.oauth, SystemClock());
    flow_->TimeLimit = TimeLimit;
    flow_->OnAddress = [this](const QString& address, std::uint16_t) {
        Say(LoadQText(texts::SignInInBrowser));
        if (OpenBrowser) {
            OpenBrowser(QUrl(address, QUrl::StrictMode));
        }
    };
    const QString account = QString::fromStdString(settings.user);
    flow_->OnDone = [this, settings, account](const SignInResult& result) {
        if (!result.ok) {
            Ended(false, LoadQText(texts::SignInFailed).arg(result.failure));
            return;
        }
        const QString named = IdTokenAccount(result.grant.idToken);
        const std::shared_ptr<Keyring> keyring =
            TokenKeyring ? TokenKeyring : std::make_shared<Keyring>(secrets::kKeyringService);
        auto store = std::make_shared<RefreshTokenStore>(ConfigIni, keyring);
        store->Save(settings, result.grant.refreshToken,
                    [this, store, shown = named.isEmpty() ? account : named](
                        const RefreshTokenStore::Saved& saved) {
                        Ended(saved.ok, saved.ok ? LoadQText(texts::SignedInAs).arg(shown)
                                                 : LoadQText(texts::SignInFailed).arg(saved.where));
                    });
    };
    cancel_->show();
    UpdateEnabled();
    flow_->Start(settings.user);
}

void OAuthGroup::Ended(bool, const QString& text) {
    Say(text);
    cancel_->hide();
    if (flow_) {
        // Its own completion may be on the stack: it goes from the event loop.
        flow_.release()->deleteLater();
    }
    http_.reset();
    UpdateEnabled();
}

void OAuthGroup::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange && kind_ != nullptr) {
        Retranslate();
    }
}

// The captions are the sheet's to set again (with their mnemonics).
void OAuthGroup::Retranslate() {
    for (int i = 0; i < kind_->count(); ++i) {
        kind_->setItemText(i, LoadQText(kAccounts[i].text));
    }
    signIn_->setText(LoadQText(texts::ButtonSignIn));
    cancel_->setText(LoadQText(texts::ButtonCancelSignIn));
}
