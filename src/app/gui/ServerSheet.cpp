#include "app/gui/ServerSheet.h"

#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QValidator>
#include <algorithm>

#include "app/gui/OAuthGroup.h"
#include "app/gui/SheetLayout.h"
#include "texts/InterfaceTexts.h"

namespace {

// The sheet follows the options sheet's grid: captions at the left, fields from x = 104.
constexpr int kCaptionLeft = 8;
constexpr int kFieldLeft = 104;
constexpr int kFieldWidth = 193;
constexpr int kRowTop = 10;
constexpr int kRowStep = 27;
constexpr int kFieldHeight = 21;
// The test log keeps at least four lines of room; the rest of the sheet is its too.
constexpr int kLogMinimumHeight = 62;
constexpr int kSheetMargin = 8;
constexpr int kCaptionGap = 4;
// The account group's rows (kind, client id, secret, sign-in); the sign-in's progress and
// outcome go to the test log.
constexpr int kAccountRows = 4;

const char* const kSecurityKeys[] = {"starttls", "tls", "aucune"};

// Digits only, never above 65535 (QIntValidator lets a larger number through as
// "intermediate"); empty means the security mode's usual port.
class PortValidator : public QValidator {
  public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        if (input.isEmpty()) {
            return Acceptable;
        }
        for (const QChar c : input) {
            if (c < u'0' || c > u'9') {
                return Invalid;
            }
        }
        const uint port = input.size() <= 5 ? input.toUInt() : 65536;
        if (port > 65535) {
            return Invalid;
        }
        return port == 0 ? Intermediate : Acceptable;
    }
};

// The text id a caption shows, so that a change of language can show it again.
constexpr const char* kTextIdProperty = "textId";

int RowTop(int row) {
    return kRowTop + row * kRowStep;
}

QLabel* Caption(QWidget* sheet, const char* name, int row, int text) {
    auto* label = Place(new QLabel(sheet), name, kCaptionLeft, RowTop(row) + 3, kFieldLeft - 12,
                        kFieldHeight - 6);
    label->setText(LoadQText(text));
    label->setProperty(kTextIdProperty, text);
    label->setProperty("row", row);
    return label;
}

}  // namespace

QString SecurityKeyOf(int index) {
    return index >= 0 && index < 3 ? QString::fromLatin1(kSecurityKeys[index])
                                   : QStringLiteral("starttls");
}

int SecurityIndexOf(const QString& key) {
    for (int i = 0; i < 3; ++i) {
        if (key.trimmed().compare(QLatin1String(kSecurityKeys[i]), Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return 0;
}

ServerSheet::ServerSheet(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ServerSheet"));
    ChooseCaFile = [](QWidget* owner) { return QFileDialog::getOpenFileName(owner); };
    Build();
    UpdateEnabled();
}

void ServerSheet::Build() {
    captions_.append(Caption(this, "ServerLabel", 0, texts::CaptionServer));
    server_ =
        Place(new QLineEdit(this), "Server", kFieldLeft, RowTop(0), kFieldWidth, kFieldHeight);
    server_->setPlaceholderText(LoadQText(texts::DirectDelivery));
    captions_.append(Caption(this, "PortLabel", 1, texts::CaptionPort));
    port_ = Place(new QLineEdit(this), "Port", kFieldLeft, RowTop(1), 57, kFieldHeight);
    port_->setValidator(new PortValidator(port_));
    captions_.append(Caption(this, "SecurityLabel", 2, texts::CaptionSecurity));
    security_ = Place(new QComboBox(this), "Security", kFieldLeft, RowTop(2), 97, kFieldHeight);
    security_->addItems(
        {QStringLiteral("STARTTLS"), QStringLiteral("TLS"), LoadQText(texts::SecurityNone)});
    captions_.append(Caption(this, "UserLabel", 3, texts::CaptionUser));
    user_ = Place(new QLineEdit(this), "User", kFieldLeft, RowTop(3), kFieldWidth, kFieldHeight);
    captions_.append(Caption(this, "PasswordLabel", 4, texts::CaptionPassword));
    password_ =
        Place(new QLineEdit(this), "Password", kFieldLeft, RowTop(4), kFieldWidth, kFieldHeight);
    password_->setEchoMode(QLineEdit::Password);
    captions_.append(Caption(this, "CaFileLabel", 5, texts::CaptionCaFile));
    caFile_ =
        Place(new QLineEdit(this), "CaFile", kFieldLeft, RowTop(5), kFieldWidth - 32, kFieldHeight);
    chooseCa_ = Place(new QPushButton(QStringLiteral("..."), this), "ChooseCaFile",
                      kFieldLeft + kFieldWidth - 25, RowTop(5) - 2, 25, 25);
    captions_.append(Caption(this, "FingerprintLabel", 6, texts::CaptionFingerprint));
    fingerprint_ =
        Place(new QLineEdit(this), "Fingerprint", kFieldLeft, RowTop(6), kFieldWidth, kFieldHeight);
    account_ = new OAuthGroup(this);
    account_->move(0, RowTop(7));
    account_->OnStatus = [this](const QString& status) { steps_->appendPlainText(status); };
    account_->Draft = [this] {
        Settings draft = loaded_;
        Store(draft);
        return draft;
    };
    account_->OnChanged = [this] { Changed(); };
    const int below = 7 + kAccountRows;
    sendTest_ = Place(new QPushButton(LoadQText(texts::CaptionSendTest), this), "SendTest",
                      kFieldLeft, RowTop(below), 97, 25);
    steps_ = Place(new QPlainTextEdit(this), "TestSteps", kCaptionLeft, RowTop(below) + 30,
                   kFieldLeft + kFieldWidth - kCaptionLeft, kLogMinimumHeight);
    steps_->setReadOnly(true);
    steps_->setMinimumHeight(kLogMinimumHeight);
    // No layout tells the window how tall the sheet is: its rows and the log's least room.
    setMinimumHeight(steps_->y() + kLogMinimumHeight + kSheetMargin);
    FitCaptions();
    ShowsSetting(SettingField::Server, server_);
    ShowsSetting(SettingField::Helo, server_);  // the sheet has no field of its own for it
    ShowsSetting(SettingField::Port, port_);
    ShowsSetting(SettingField::Security, security_);
    ShowsSetting(SettingField::User, user_);
    ShowsSetting(SettingField::Password, password_);
    ShowsSetting(SettingField::CaFile, caFile_);
    ShowsSetting(SettingField::Fingerprint, fingerprint_);
    ConnectFields();
}

void ServerSheet::ConnectFields() {
    for (QLineEdit* field : {server_, port_, user_, caFile_, fingerprint_}) {
        connect(field, &QLineEdit::textChanged, this, [this] { Changed(); });
    }
    connect(security_, &QComboBox::currentIndexChanged, this, [this] { Changed(); });
    connect(password_, &QLineEdit::textEdited, this, [this] { passwordEdited_ = true; });
    connect(password_, &QLineEdit::editingFinished, this, [this] {
        if (passwordEdited_) {
            RaiseChanged();
        }
    });
    connect(chooseCa_, &QPushButton::clicked, this, [this] {
        const QString chosen = ChooseCaFile(this);
        if (!chosen.isEmpty()) {
            caFile_->setText(chosen);
        }
    });
    connect(sendTest_, &QPushButton::clicked, this, [this] {
        if (OnSendTest) {
            OnSendTest();
        }
    });
    setTabOrder(server_, port_);
    setTabOrder(port_, security_);
    setTabOrder(security_, user_);
    setTabOrder(user_, password_);
    setTabOrder(password_, caFile_);
    setTabOrder(caFile_, chooseCa_);
    setTabOrder(chooseCa_, fingerprint_);
    setTabOrder(fingerprint_, sendTest_);
}

void ServerSheet::Load(const Settings& settings) {
    loading_ = true;
    server_->setText(settings.server);
    port_->setText(settings.port);
    security_->setCurrentIndex(SecurityIndexOf(settings.security));
    user_->setText(settings.user);
    caFile_->setText(settings.caFile);
    fingerprint_->setText(settings.fingerprint);
    account_->Load(settings);
    loaded_ = settings;
    loading_ = false;
    UpdateEnabled();
}

void ServerSheet::Store(Settings& settings) const {
    settings.server = server_->text().trimmed();
    settings.port = port_->text().trimmed();
    // An unset security stays unset while it shows the default.
    const QString security = SecurityKeyOf(security_->currentIndex());
    if (!(settings.security.isEmpty() && security_->currentIndex() == 0)) {
        settings.security = security;
    }
    settings.user = user_->text().trimmed();
    settings.caFile = caFile_->text().trimmed();
    settings.fingerprint = fingerprint_->text().trimmed();
    account_->Store(settings);
}

void ServerSheet::Forget() {
    password_->clear();
    passwordEdited_ = false;
}

bool ServerSheet::HoldsUnsavedEdit() const {
    return passwordEdited_ && !password_->text().isEmpty();
}

void ServerSheet::SetLocked(bool locked) {
    locked_ = locked;
    UpdateEnabled();
}

QString ServerSheet::Password() const {
    return password_->text();
}

void ServerSheet::Changed() {
    UpdateEnabled();
    if (!loading_) {
        RaiseChanged();
    }
}

// Direct delivery needs none of the server's settings: they are greyed out while the server
// field is empty.
// A caption wider than the room moves the fields right rather than be cut; the sheet (and so
// the window) widens with them. The font is the window's, known only once the sheet is in it.
void ServerSheet::FitCaptions() {
    int widest = 0;
    for (QLabel* caption : account_->Captions()) {
        caption->adjustSize();
        widest = std::max(widest, caption->width());
    }
    for (QLabel* caption : captions_) {
        caption->adjustSize();
        const int row = caption->property("row").toInt();
        caption->move(kCaptionLeft, RowTop(row) + (kFieldHeight - caption->height()) / 2);
        widest = std::max(widest, caption->width());
    }
    const int shift = std::max(0, kCaptionLeft + widest + kCaptionGap - kFieldLeft);
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child == steps_ || child == account_ || captions_.contains(child)) {
            continue;
        }
        if (!child->property("designLeft").isValid()) {
            child->setProperty("designLeft", child->x());
        }
        child->move(child->property("designLeft").toInt() + shift, child->y());
    }
    account_->Arrange(kFieldLeft + shift);
    setMinimumWidth(kFieldLeft + shift + kFieldWidth + kSheetMargin);
}

void ServerSheet::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange && steps_ != nullptr) {
        for (QLabel* label : captions_) {
            label->setText(LoadQText(label->property(kTextIdProperty).toInt()));
        }
        server_->setPlaceholderText(LoadQText(texts::DirectDelivery));
        security_->setItemText(2, LoadQText(texts::SecurityNone));
        sendTest_->setText(LoadQText(texts::CaptionSendTest));
    }
    if ((event->type() == QEvent::FontChange || event->type() == QEvent::LanguageChange) &&
        steps_ != nullptr) {
        FitCaptions();
    }
}

// A long test (every step of a login, the server's refusal) must stay readable: the log takes
// the sheet's room below the button as the window grows.
void ServerSheet::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QRect place = steps_->geometry();
    steps_->setGeometry(place.left(), place.top(),
                        std::max(minimumWidth(), width()) - kSheetMargin - place.left(),
                        std::max(kLogMinimumHeight, height() - kSheetMargin - place.top()));
}

void ServerSheet::UpdateEnabled() {
    // An account's provider gives the server the field may leave empty.
    const bool submission = !server_->text().trimmed().isEmpty() || account_->OAuth();
    server_->setEnabled(!locked_);
    for (QWidget* field : std::initializer_list<QWidget*>{port_, security_, user_, password_,
                                                          caFile_, chooseCa_, fingerprint_}) {
        field->setEnabled(submission && !locked_);
    }
    password_->setEnabled(password_->isEnabled() && !account_->OAuth());
    account_->SetLocked(locked_);
}

void ServerSheet::ShowStep(const QString& step) {
    steps_->appendPlainText(step);
}

void ServerSheet::ShowOutcome(bool sent, const QString& text) {
    steps_->appendPlainText((sent ? QStringLiteral("✔ ") : QStringLiteral("✘ ")) + text);
}

void ServerSheet::SetTestRunning(bool running) {
    sendTest_->setEnabled(!running);
    if (running) {
        steps_->clear();
    }
}
