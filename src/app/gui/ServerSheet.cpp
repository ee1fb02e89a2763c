/*
 * Shows the mail server's settings, passes edits on to the draft and displays a test mail's
 * progress. Build creates the fields and ConnectFields wires them: an edit goes through Changed,
 * which refreshes the greyed-out fields and, outside Load, tells the draft, which then calls
 * Store. The password takes a separate path: it is never written by Store, and passwordEdited_
 * marks it as unsaved until Forget. The account group adds its own rows and shares the log, the
 * captions and the tab order.
 */
#include "app/gui/ServerSheet.h"

#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QValidator>
#include <algorithm>

#include "app/gui/Mnemonics.h"
#include "app/gui/OAuthGroup.h"
#include "app/gui/SheetLayout.h"
#include "texts/InterfaceTexts.h"

namespace {

// The test log shows this many lines at least, and grows with its text up to the most.
constexpr int kLogLeastLines = 3;
constexpr int kLogMostLines = 24;

// The order is that of the list's entries in Build; index 2 is also named outright in SetCaptions
// and UpdateEnabled, so a new entry means changing all of these.
const char* const kSecurityKeys[] = {"starttls", "tls", "aucune"};

// Digits only, never above 65535 (QIntValidator lets a larger number through as
// "intermediate"); empty means the security mode's usual port.
class PortValidator : public QValidator {
  public:
    using QValidator::QValidator;
    // Invalid blocks the keystroke, Intermediate lets it stand as unfinished: "6553" is
    // acceptable, a further "6" is refused since 65536 is too large, and "0" stays intermediate
    // because it may begin "080".
    State validate(QString& input, int&) const override {
        if (input.isEmpty()) {
            return Acceptable;
        }
        for (const QChar c : input) {
            if (c < u'0' || c > u'9') {
                return Invalid;
            }
        }
        // More than five digits count as 65536 without being read, so no length of input can
        // overflow the conversion.
        const uint port = input.size() <= 5 ? input.toUInt() : 65536;
        if (port > 65535) {
            return Invalid;
        }
        return port == 0 ? Intermediate : Acceptable;
    }
};

}  // namespace

QString SecurityKeyOf(int index) {
    // An index of -1, which a combo box gives when nothing is selected, falls back to the default
    // too.
    return index >= 0 && index < 3 ? QString::fromLatin1(kSecurityKeys[index])
                                   : QStringLiteral("starttls");
}

int SecurityIndexOf(const QString& key) {
    for (int i = 0; i < 3; ++i) {
        // Blanks and case are ignored: " TLS " gives 1.
        if (key.trimmed().compare(QLatin1String(kSecurityKeys[i]), Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return 0;
}

QString ChooseCertificateFile(QWidget* parent) {
    return QFileDialog::getOpenFileName(parent, LoadQText(texts::CaptionChooseCaFile), QString(),
                                        LoadQText(texts::CaFileFilter));
}

// The order matters: SetCaptions and UpdateEnabled use the widgets and the account group that
// Build creates.
ServerSheet::ServerSheet(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ServerSheet"));
    ChooseCaFile = ChooseCertificateFile;
    Build();
    SetCaptions();
    UpdateEnabled();
}

void ServerSheet::Build() {
    server_ = Named(new QLineEdit, "Server");
    port_ = Named(new QLineEdit, "Port");
    port_->setValidator(new PortValidator(port_));
    port_->setMaxLength(5);
    security_ = Named(new QComboBox, "Security");
    // The third entry is a word to translate, so SetCaptions fills it in; it must exist here for
    // setItemText to find it.
    security_->addItems({QStringLiteral("STARTTLS"), QStringLiteral("TLS"), QString()});
    user_ = Named(new QLineEdit, "User");
    password_ = Named(new QLineEdit, "Password");
    password_->setEchoMode(QLineEdit::Password);
    caFile_ = Named(new QLineEdit, "CaFile");
    chooseCa_ = Named(new QPushButton(QStringLiteral("…")), "ChooseCaFile");
    fingerprint_ = Named(new QLineEdit, "Fingerprint");
    sendTest_ = Named(new QPushButton, "SendTest");
    cancelTest_ = Named(new QPushButton, "CancelTest");
    // Nothing to cancel yet: SetTestRunning turns it on.
    cancelTest_->setEnabled(false);
    steps_ = Named(new QPlainTextEdit, "TestSteps");
    steps_->setReadOnly(true);
    steps_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    for (QLineEdit* field : {server_, user_, caFile_}) {
        FitWidthToText(field);
    }
    FitWidthToText(fingerprint_, 40);

    QFormLayout* form = NewForm();
    // Kept in the order of the rows, since MnemonicControls hands them out in that order.
    captions_ = {
        AddFieldRow(form, "ServerLabel", SettingField::Server, server_),
        AddFieldRow(form, "PortLabel", SettingField::Port, port_, RowOf({port_})),
        AddFieldRow(form, "SecurityLabel", SettingField::Security, security_, RowOf({security_})),
        AddFieldRow(form, "UserLabel", SettingField::User, user_),
        AddFieldRow(form, "PasswordLabel", SettingField::Password, password_),
        AddFieldRow(form, "CaFileLabel", SettingField::CaFile, caFile_,
                    RowOf({caFile_, chooseCa_}, true)),
        AddFieldRow(form, "FingerprintLabel", SettingField::Fingerprint, fingerprint_),
    };
    account_ = new OAuthGroup(this);
    account_->AddRows(form);
    captions_ << account_->Captions();
    // The sign-in's progress and outcome go to the test log.
    account_->OnStatus = [this](const QString& status) { steps_->appendPlainText(status); };
    // Store writes just the keys this sheet shows, so the draft starts from loaded_, which brings
    // the rest as they were at the last Load.
    account_->Draft = [this] {
        Settings draft = loaded_;
        Store(draft);
        return draft;
    };
    account_->OnChanged = [this] { Changed(); };
    port_->setMaximumWidth(port_->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 16);
    auto* column = new QVBoxLayout(this);
    column->addLayout(form);
    column->addLayout(RowOf({sendTest_, cancelTest_}));
    column->addWidget(steps_);
    column->addStretch(1);
    // Gives the empty log its least height; later calls come from the document's contentsChanged.
    FitLogToText();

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
    // textEdited fires for typing but not for clear(), so Forget does not mark the password as
    // edited again.
    connect(password_, &QLineEdit::textEdited, this, [this] { passwordEdited_ = true; });
    // The draft hears of a password when the field is left or Enter is pressed, not at each key as
    // with the other fields.
    connect(password_, &QLineEdit::editingFinished, this, [this] {
        if (passwordEdited_) {
            RaiseChanged();
        }
    });
    connect(chooseCa_, &QPushButton::clicked, this, [this] {
        // Called without a check, unlike the test handlers, so ChooseCaFile must stay set. An
        // empty answer keeps the path already in the field.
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
    connect(cancelTest_, &QPushButton::clicked, this, [this] {
        if (OnCancelTest) {
            OnCancelTest();
        }
    });
    connect(steps_->document(), &QTextDocument::contentsChanged, this, &ServerSheet::FitLogToText);
    // By rows, the account group's among them.
    QList<QWidget*> rows{server_,   port_,   security_, user_,
                         password_, caFile_, chooseCa_, fingerprint_};
    rows << account_->Fields() << sendTest_ << cancelTest_ << steps_;
    // setTabOrder links one pair at a time, so the pairs must run from first to last for the chain
    // to hold.
    for (qsizetype i = 1; i < rows.size(); ++i) {
        setTabOrder(rows[i - 1], rows[i]);
    }
}

void ServerSheet::SetCaptions() {
    RelabelCaptions(this);
    server_->setPlaceholderText(LoadQText(texts::DirectDelivery));
    security_->setItemText(2, LoadQText(texts::SecurityNone));
    sendTest_->setText(LoadQText(texts::CaptionSendTest));
    cancelTest_->setText(LoadQText(texts::CaptionCancelTest));
    chooseCa_->setAccessibleName(LoadQText(texts::CaptionChooseCaFile));
    chooseCa_->setToolTip(LoadQText(texts::CaptionChooseCaFile));
    steps_->setAccessibleName(LoadQText(texts::CaptionTestLog));
    // A copy is passed, so ReservedLetters is the same set at the next change of language.
    QString taken = ReservedLetters;
    AssignMnemonics(MnemonicControls(), taken);
}

QList<QWidget*> ServerSheet::MnemonicControls() const {
    QList<QWidget*> controls(captions_.begin(), captions_.end());
    controls << sendTest_ << cancelTest_;
    return controls;
}

void ServerSheet::Load(const Settings& settings) {
    // Each setter below can fire a change signal. While loading_ is set Changed does not raise it,
    // or the draft would store a half-filled sheet.
    loading_ = true;
    server_->setText(settings.server);
    port_->setText(settings.port);
    security_->setCurrentIndex(SecurityIndexOf(settings.security));
    user_->setText(settings.user);
    caFile_->setText(settings.caFile);
    fingerprint_->setText(settings.fingerprint);
    account_->Load(settings);
    // The password is left alone here: a typed one survives Load and goes with Forget.
    loaded_ = settings;
    loading_ = false;
    // Needed even though Changed does it as well: a setter given the value already shown emits no
    // signal.
    UpdateEnabled();
}

void ServerSheet::Store(Settings& settings) const {
    settings.server = server_->text().trimmed();
    settings.port = port_->text().trimmed();
    // An unset security stays unset while it shows the default.
    const QString security = SecurityKeyOf(security_->currentIndex());
    // With an empty key, entry 0 leaves it empty and entry 1 writes "tls". A key that is set but
    // unknown shows as entry 0 and is stored as "starttls".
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
    // A password typed and then deleted again leaves nothing to save.
    return passwordEdited_ && !password_->text().isEmpty();
}

QString ServerSheet::Password() const {
    return password_->text();
}

void ServerSheet::Changed() {
    // Runs during loading too; only the notice to the draft is held back.
    UpdateEnabled();
    if (!loading_) {
        RaiseChanged();
    }
}

void ServerSheet::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // steps_ is null until Build reaches it, and SetCaptions uses the controls unchecked.
    if (event->type() == QEvent::LanguageChange && steps_ != nullptr) {
        SetCaptions();
    }
}

// Direct delivery needs none of the server's settings: they are greyed out while the server
// field is empty; a clear-text session sends no login, so its fields are greyed out too.
void ServerSheet::UpdateEnabled() {
    // An account's provider gives the server the field may leave empty.
    const bool submission = !server_->text().trimmed().isEmpty() || account_->OAuth();
    const bool encrypted = security_->currentIndex() != 2;
    // The security list depends on submission alone: if clear text greyed it out, the user could
    // not choose encryption again.
    for (QWidget* field :
         std::initializer_list<QWidget*>{port_, security_, caFile_, chooseCa_, fingerprint_}) {
        field->setEnabled(submission);
    }
    user_->setEnabled(submission && encrypted);
    // An account signs in with its token, never the password.
    password_->setEnabled(submission && encrypted && !account_->OAuth());
}

// A long test (every step of a login, the server's refusal and its advice) stays readable: the
// log is as tall as its lines, up to a bound past which it scrolls to its end.
void ServerSheet::FitLogToText() {
    int lines = 0;
    for (QTextBlock block = steps_->document()->begin(); block.isValid(); block = block.next()) {
        // Counts lines as wrapped on screen; a block without a layout, or not yet laid out, counts
        // as one.
        lines += std::max(1, block.layout() != nullptr ? block.layout()->lineCount() : 1);
    }
    // Two lines give the height of 3, ten give 10, thirty give 24 and a scroll bar.
    lines = std::clamp(lines, kLogLeastLines, kLogMostLines);
    const int frame = 2 * steps_->frameWidth();
    const int margins = static_cast<int>(2 * steps_->document()->documentMargin());
    steps_->setMinimumHeight(lines * steps_->fontMetrics().lineSpacing() + frame + margins);
    steps_->ensureCursorVisible();
}

void ServerSheet::ShowStep(const QString& step) {
    steps_->appendPlainText(step);
}

void ServerSheet::ShowOutcome(bool sent, const QString& text) {
    steps_->appendPlainText((sent ? QStringLiteral("✔ ") : QStringLiteral("✘ ")) + text);
}

void ServerSheet::SetTestRunning(bool running) {
    sendTest_->setEnabled(!running);
    cancelTest_->setEnabled(running);
    // Cleared at the start, not at the end, so the steps and the outcome stay readable after the
    // test.
    if (running) {
        steps_->clear();
    }
}

void ServerSheet::ShowStoredPassword(const QString& where) {
    password_->setPlaceholderText(where);
}
