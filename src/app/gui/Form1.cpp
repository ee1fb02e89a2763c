#include "app/gui/Form1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

#include "app/core/InstanceLock.h"
#include "app/core/PollingCycle.h"
#include "app/core/secrets/PasswordStore.h"
#include "app/core/secrets/SecretNames.h"
#include "app/gui/AboutSheet.h"
#include "app/gui/AlertsSheet.h"
#include "app/gui/FirstRunGuide.h"
#include "app/gui/IntroSheet.h"
#include "app/gui/Language.h"
#include "app/gui/Mnemonics.h"
#include "app/gui/OAuthGroup.h"
#include "app/gui/OptionsSheet.h"
#include "app/gui/ServerSheet.h"
#include "app/gui/SettingsDraft.h"
#include "platform/IniFile.h"
#include "platform/SecretMemory.h"
#include "texts/InterfaceTexts.h"

void InitGuiResources() {
    static const bool registered = [] {
        Q_INIT_RESOURCE(tolvane_gui);
        return true;
    }();
    (void)registered;
}

namespace {

int StepText(MailStep step) {
    switch (step) {
        case MailStep::Connecting:
            return texts::StepConnecting;
        case MailStep::Encrypting:
            return texts::StepEncrypting;
        case MailStep::Authenticating:
            return texts::StepAuthenticating;
        case MailStep::Sending:
            return texts::StepSending;
    }
    return texts::StepConnecting;
}

// The window's handler of a cycle event, run after the one that was there before it.
template <typename... Args, typename Handler>
std::function<void(Args...)> AfterPrevious(const std::function<void(Args...)>& previous,
                                           Handler handler) {
    return [&previous, handler](Args... args) {
        if (previous) {
            previous(args...);
        }
        handler(args...);
    };
}

bool InClearText(const Settings& fields) {
    return !fields.server.trimmed().isEmpty() &&
           fields.security.trimmed().compare(QLatin1String("aucune"), Qt::CaseInsensitive) == 0;
}

}  // namespace

TForm1::TForm1(PollingCycle& cycle, FormHooks hooks, QWidget* parent)
    : QWidget(parent, Qt::Window), cycle_(cycle), hooks_(std::move(hooks)) {
    InitGuiResources();
    SetDefaultHooks();
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Tolvane"));
    setWindowIcon(QIcon(QStringLiteral(":/tolvane/icon16.png")));
    // The cycle's words are the window's: its fields, never config.ini's keys.
    cycle_.Naming = SettingNaming::WindowFields;
    appliedLanguage_ = cycle_.Fields.language;
    accepted_ = AcceptedMarkSet(hooks_.AcceptedMark);

    BuildSheets();
    tray_ = std::make_unique<TrayIcon>(*this, windowIcon(), std::move(hooks_.Tray));
    ConnectTray();
    ConnectSheets();
    initialisationini();
    HookCycleEvents();
    langue();
    UpdateControls();

    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
}

TForm1::~TForm1() {
    cycle_.OnCycleError = previousOnCycleError_;
    cycle_.OnWarning = previousOnWarning_;
    cycle_.OnStateChanged = previousOnStateChanged_;
    cycle_.OnMailOutcome = previousOnMailOutcome_;
    cycle_.OnPollingMailEnded = previousOnPollingMailEnded_;
}

void TForm1::SetDefaultHooks() {
    if (!hooks_.ChooseDirectory) {
        hooks_.ChooseDirectory = [](QWidget* owner, const QString& start) {
            // eMule's folders are often hidden ones (~/.aMule, ~/.wine).
            QFileDialog chooser(owner, LoadQText(texts::CaptionChooseEmuleDir), start);
            chooser.setFileMode(QFileDialog::Directory);
            chooser.setOption(QFileDialog::ShowDirsOnly);
            chooser.setFilter(chooser.filter() | QDir::Hidden);
            return chooser.exec() == QDialog::Accepted && !chooser.selectedFiles().isEmpty()
                       ? chooser.selectedFiles().front()
                       : QString();
        };
    }
    if (!hooks_.OpenUrl) {
        hooks_.OpenUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    }
    if (!hooks_.AskUnsaved) {
        hooks_.AskUnsaved = [](QWidget* owner) {
            return QMessageBox::question(
                owner, LoadQText(texts::AskUnsavedTitle), LoadQText(texts::AskUnsaved),
                QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
        };
    }
    if (!hooks_.AskQuitWhilePolling) {
        hooks_.AskQuitWhilePolling = [](QWidget* owner) {
            return QMessageBox::question(owner, QStringLiteral("Tolvane"),
                                         LoadQText(texts::AskQuitWhilePolling)) == QMessageBox::Yes;
        };
    }
    if (!hooks_.PollLock) {
        hooks_.PollLock = std::make_shared<InstanceLock>(cycle_.ConfigIni());
    }
    if (!hooks_.Passwords) {
        // The window checks and tries drafts: an older entry moves only when the cycle sends.
        hooks_.Passwords = std::make_shared<KeyringSecretSource>(
            cycle_.ConfigIni(), std::make_shared<Keyring>(secrets::kKeyringService),
            OldEntries::LeaveInPlace);
    }
    if (hooks_.AcceptedMark.empty()) {
        hooks_.AcceptedMark = DefaultAcceptedMark();
    }
}

// The sheets are layouts in the desktop's font; the window's least size is theirs and the bar's.
void TForm1::BuildSheets() {
    General_ = new QTabWidget(this);
    General_->setObjectName(QStringLiteral("General"));
    Draft_ = new SettingsDraft(cycle_.Fields);
    Intro_ = new IntroSheet;
    Options_ = new OptionsSheet;
    Server_ = new ServerSheet;
    Alerts_ = new AlertsSheet;
    TabSheet1_ = new AboutSheet;
    for (QWidget* sheet :
         std::initializer_list<QWidget*>{Intro_, Options_, Server_, Alerts_, TabSheet1_}) {
        General_->addTab(sheet, QString());
    }
    // Every tab readable without scrolling: the window grows to the tab bar's width.
    General_->setUsesScrollButtons(false);
    General_->setCurrentWidget(Intro_);
    auto* column = new QVBoxLayout(this);
    column->addWidget(General_, 1);
    column->addWidget(BuildBottomBar());
    connect(General_, &QTabWidget::currentChanged, this, [this] { SheetShown(); });
}

// "Iniciar"/"Parar" on every sheet; "Descartar"/"Guardar" where there is something to save.
QWidget* TForm1::BuildBottomBar() {
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("BottomBar"));
    Button2_ = new QPushButton(bar);
    Button2_->setObjectName(QStringLiteral("Button2"));
    Button3_ = new QPushButton(bar);
    Button3_->setObjectName(QStringLiteral("Button3"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(Button2_);
    row->addWidget(Button3_);
    row->addStretch(1);
    row->addWidget(Draft_);
    connect(Button2_, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button3_, &QPushButton::clicked, this, [this] { Button3Click(); });
    return bar;
}

std::vector<TForm1::TabCaption> TForm1::TabCaptions() const {
    return {{Intro_, texts::CaptionIntroSheet},
            {Options_, texts::CaptionOptionsSheet},
            {TabSheet1_, texts::CaptionAboutSheet},
            {Server_, texts::CaptionServerSheet},
            {Alerts_, texts::CaptionAlertsSheet}};
}

// The settings sheets edit one draft; the bottom bar drives the cycle.
void TForm1::ConnectSheets() {
    Intro_->OpenUrl = hooks_.OpenUrl;
    Options_->ChooseDirectory = hooks_.ChooseDirectory;
    Options_->OnError = [this](const QString& message) { ShowError(message); };
    Server_->OnSendTest = [this] { SendTestMail(); };
    Server_->Account().ConfigIni = cycle_.ConfigIni();
    Server_->Account().OpenBrowser = hooks_.OpenUrl;
    Server_->OnCancelTest = [this] { cycle_.CancelTest(); };
    for (DraftSheet* sheet : std::initializer_list<DraftSheet*>{Options_, Server_, Alerts_}) {
        Draft_->AddSheet(*sheet);
    }
    Draft_->WriteSaved = [this](const Settings& before, const Settings& saved) {
        WriteSettings(before, saved);
    };
    Draft_->OnSave = [this] { Saved(); };
    Draft_->OnUnsavedChanged = [this] {
        if (Draft_->Unsaved()) {
            savedWhilePolling_ = false;
        }
        UpdateStatus();
    };
}

// The icon stays while the program runs: it is how a window closed while polling runs is
// found again, and how the program is ended then.
void TForm1::ConnectTray() {
    tray_->KeepShown();
    tray_->OnSendNow = [this] { SendNow(); };
    tray_->OnStartStop = [this] {
        if (cycle_.Polling()) {
            Button3Click();
        } else {
            StartChecked();
        }
    };
    tray_->OnQuit = [this] { Quit(); };
}

// "Enviar informe ahora" while stopped sends under the lock too: its report moves the
// history and waits in the outbox like a cycle's.
void TForm1::SendNow() {
    if (!cycle_.Polling() && !TakePollLock()) {
        ShowError(hooks_.PollLock->HeldElsewhereText());
        return;
    }
    cycle_.Timer1Timer();
    LetGoOfLockWhenIdle();
}

// False when another program holds the lock. A lock file that cannot be made does not stop the
// reports, but the status says that a second program would then not be kept out.
bool TForm1::TakePollLock() {
    const InstanceLock::Outcome taken = hooks_.PollLock->Take();
    lockUnusable_ =
        taken == InstanceLock::Outcome::Unusable ? hooks_.PollLock->UnusableText() : QString();
    return taken != InstanceLock::Outcome::HeldElsewhere;
}

// Stopped and nothing left to send: another program may poll with these settings now.
void TForm1::LetGoOfLockWhenIdle() {
    if (!cycle_.Polling() && !cycle_.MailInProgress() && hooks_.PollLock->Held()) {
        hooks_.PollLock->Unlock();
    }
}

void TForm1::LeaveForStop() {
    quitting_ = true;
    for (QMessageBox* box : {errorBox_.get(), refusalBox_.get()}) {
        if (box != nullptr) {
            box->close();
        }
    }
    hide();
    tray_->Remove();
}

void TForm1::Quit() {
    quitting_ = true;
    if (isHidden()) {
        tray_->Show();  // a draft left unsaved is asked about in the window
    }
    if (!close()) {
        quitting_ = false;
    }
}

void TForm1::initialisationini() {
    Draft_->Reload();
    ShowStoredPassword();
}

// Every text in the interface language, the mnemonics given again for its words: the bar's
// first, then each sheet's among the letters the bar left.
void TForm1::langue() {
    for (const TabCaption& tab : TabCaptions()) {
        General_->setTabText(General_->indexOf(tab.sheet), LoadQText(tab.text));
    }
    Button2_->setText(LoadQText(texts::CaptionStart));
    Button3_->setText(LoadQText(texts::CaptionStop));
    Draft_->SetCaptions();
    QString bar;
    AssignMnemonics({Button2_, Button3_, Draft_->DiscardButton(), Draft_->SaveButton()}, bar);
    // The sheets hear a language change after the window: they give their own letters, among
    // those the bar left, whenever they set their texts.
    Options_->ReservedLetters = Server_->ReservedLetters = Alerts_->ReservedLetters = bar;
    Options_->SetCaptions();
    Server_->SetCaptions();
    Alerts_->SetCaptions();
}

void TForm1::SheetShown() {
    Draft_->setVisible(OnDraftSheet());
    Draft_->SaveButton()->setDefault(OnDraftSheet());
    Button2_->setDefault(General_->currentWidget() == Intro_);
}

bool TForm1::OnDraftSheet() const {
    QWidget* shown = General_->currentWidget();
    return shown == Options_ || shown == Server_ || shown == Alerts_;
}

// The config.ini write of what the user changed; a failure is shown, never thrown at the caller.
void TForm1::WriteSettings(const Settings& before, const Settings& saved) {
    try {
        SaveChangedSettings(cycle_.ConfigIni(), before, saved);
    } catch (const std::exception& error) {
        ShowError(QString::fromLocal8Bit(error.what()));
    }
}

// Saved while polling runs, the settings are the next cycle's: the cycle reads them as it
// starts. The language is part of the draft and follows at once.
void TForm1::Saved() {
    if (cycle_.Fields.language != appliedLanguage_) {
        appliedLanguage_ = cycle_.Fields.language;
        ApplyLanguage(appliedLanguage_);
    }
    StoreTypedPassword();
    savedWhilePolling_ = cycle_.Polling();
    status_.SetNote(savedWhilePolling_ ? QString() : LoadQText(texts::SettingsSaved));
    UpdateStatus();
    UpdateGuide();
}

// The password never joins the settings written each cycle: it goes to the keyring (or a
// private config.ini) when the draft is saved.
void TForm1::StoreTypedPassword() {
    const std::string password = Server_->Password().toStdString();
    if (password.empty()) {
        return;
    }
    const QPointer<TForm1> self = this;
    StorePassword(cycle_.ConfigIni(), cycle_.Fields.server, cycle_.Fields.user, password,
                  std::make_shared<Keyring>(secrets::kKeyringService),
                  [self](const PasswordStored& stored) {
                      if (!self) {
                          return;
                      }
                      self->status_.SetNote(stored.text);
                      self->UpdateStatus();
                      self->ShowStoredPassword();
                      if (!stored.ok) {
                          self->ShowError(stored.text);
                      }
                  });
}

// The empty password field says where the stored one is kept, so that an empty field after
// "Guardar" is not read as no password.
void TForm1::ShowStoredPassword() {
    Server_->ShowStoredPassword(QString());
    const Settings& saved = cycle_.Fields;
    if (!NeedsStoredPassword(saved)) {
        return;
    }
    if (!IniFile(cycle_.ConfigIni())
             .ReadString(secrets::kConfigSection, secrets::kPasswordKey, QString())
             .isEmpty()) {
        Server_->ShowStoredPassword(LoadQText(texts::PasswordHintInFile));
        return;
    }
    const QPointer<ServerSheet> sheet = Server_;
    hooks_.Passwords->Fetch(
        saved.user.toStdString(), saved.server.trimmed().toStdString(),
        [sheet, keep = hooks_.Passwords](const SecretResult& result) {
            if (sheet && result.password && !result.password->empty()) {
                sheet->ShowStoredPassword(LoadQText(texts::PasswordHintInKeyring));
            }
        });
}

// The test uses the draft, saved or not, so that a setting can be tried before it is kept; a
// typed password is used for this one mail, in memory only, else the one stored for the draft's
// own login, read without writing the keyring. The sheet may be gone (the window closed) before
// the mail ends.
void TForm1::SendTestMail() {
    TestMail test;
    test.fields = Draft_->Draft();
    if (QString typed = Server_->Password(); !typed.isEmpty()) {
        test.password = typed.toStdString();
        WipeSecret(typed);
    }
    const bool clearText = InClearText(test.fields);
    const QPointer<ServerSheet> sheet = Server_;
    const QPointer<TForm1> self = this;
    test.onStep = [sheet](MailStep step) {
        if (sheet) {
            sheet->ShowStep(LoadQText(StepText(step)));
        }
    };
    test.onWaiting = [sheet] {
        if (sheet) {
            sheet->ShowStep(LoadQText(texts::TestWaitsForCycleMail));
        }
    };
    test.onDone = [self, clearText](const MailOutcome& outcome) {
        if (!self) {
            return;
        }
        self->TestEnded(outcome);
        if (outcome.sent && clearText) {
            self->Server_->ShowStep(LoadQText(texts::TestWentUnencrypted));
        }
    };
    Server_->SetTestRunning(true);
    if (test.password || !NeedsStoredPassword(test.fields)) {
        cycle_.SendTest(std::move(test));
        return;
    }
    FetchStoredPassword(std::move(test));
}

// A draft's login without a typed password: its stored password, or the refusal "Iniciar" gives.
void TForm1::FetchStoredPassword(TestMail test) {
    const QPointer<TForm1> self = this;
    auto shared = std::make_shared<TestMail>(std::move(test));
    const Settings fields = shared->fields;
    hooks_.Passwords->Fetch(fields.user.toStdString(), fields.server.trimmed().toStdString(),
                            [self, shared, keep = hooks_.Passwords](SecretResult result) {
                                if (!self) {
                                    return;
                                }
                                if (!result.password || result.password->empty()) {
                                    const QString refusal = PasswordMissingText(
                                        shared->fields, SettingNaming::WindowFields,
                                        self->cycle_.ConfigIni(), result);
                                    if (self->Server_) {
                                        self->Server_->ShowOutcome(false, refusal);
                                        self->Server_->SetTestRunning(false);
                                    }
                                    return;
                                }
                                shared->password = std::move(result.password);
                                self->cycle_.SendTest(std::move(*shared));
                            });
}

void TForm1::TestEnded(const MailOutcome& outcome) {
    const QString text = OutcomeText(outcome, SettingNaming::WindowFields);
    Server_->ShowOutcome(outcome.sent, text);
    Server_->SetTestRunning(false);
    if (outcome.kind != OutcomeKind::Stopped || outcome.sent) {
        testSent_ = outcome.sent;
        testOutcome_ = text.section(QLatin1Char('\n'), 0, 0);
    }
    UpdateGuide();
}

void TForm1::HookCycleEvents() {
    previousOnCycleError_ = cycle_.OnCycleError;
    previousOnWarning_ = cycle_.OnWarning;
    previousOnStateChanged_ = cycle_.OnStateChanged;
    previousOnMailOutcome_ = cycle_.OnMailOutcome;
    cycle_.OnMailOutcome = AfterPrevious(previousOnMailOutcome_, [this](const MailOutcome&) {
        // The queue counts the mail as its own until this event has returned.
        QTimer::singleShot(0, this, [this] { LetGoOfLockWhenIdle(); });
    });
    previousOnPollingMailEnded_ = cycle_.OnPollingMailEnded;
    cycle_.OnCycleError = AfterPrevious(previousOnCycleError_, [this](const QString& message) {
        ShowError(message);
        PollingMailEnded(false, message);
    });
    cycle_.OnWarning = AfterPrevious(previousOnWarning_, [this](const QString& message) {
        warnings_ << message;
        UpdateStatus();
    });
    cycle_.OnPollingMailEnded =
        AfterPrevious(previousOnPollingMailEnded_, [this](const MailOutcome& outcome) {
            PollingMailEnded(outcome.sent, OutcomeText(outcome, SettingNaming::WindowFields));
        });
    cycle_.OnStateChanged = AfterPrevious(previousOnStateChanged_, [this] {
        if (cycle_.CycleRunning()) {
            warnings_.clear();           // a new cycle: the last one's warnings no longer hold
            savedWhilePolling_ = false;  // its settings are the saved ones now
        }
        UpdateControls();
    });
}

// A failure after success (or the first one) and the first success after failures are told
// once at the icon; the cycle's error box goes when a mail went again.
void TForm1::PollingMailEnded(bool sent, const QString& text) {
    const PollingStatus::Turn turn = status_.MailEnded(sent, text, cycle_.Now());
    if (sent) {
        if (errorBox_) {
            errorBox_->close();
        }
        if (!accepted_) {
            accepted_ = true;
            SetAcceptedMark(hooks_.AcceptedMark);
        }
    }
    if (turn == PollingStatus::Turn::Failed) {
        tray_->NotifyAlways(LoadQText(texts::TrayMailFailed).arg(text), TrayHost::Note::Warning);
    } else if (turn == PollingStatus::Turn::Recovered) {
        tray_->NotifyAlways(LoadQText(texts::TrayMailRecovered).arg(text),
                            TrayHost::Note::Information);
    }
    UpdateControls();
}

void TForm1::Button2Click() {
    StartChecked();
}

void TForm1::StartChecked() {
    if (checking_ || cycle_.Polling()) {
        return;
    }
    // "Iniciar" uses what the sheets show: the draft is checked, and saved once it passes.
    const Settings draft = Draft_->Draft();
    const bool typedPassword = !Server_->Password().isEmpty();
    const SettingsCheck check =
        CheckSettings(draft, CheckFor::Polling, SettingNaming::WindowFields, cycle_.ConfigIni());
    if (check.refusal) {
        RefuseStart(*check.refusal);
        return;
    }
    warnings_.clear();
    for (const QString& warning : check.warnings) {
        warnings_ << warning;
    }
    UpdateStatus();
    checking_ = true;
    const QPointer<TForm1> self = this;
    Settings stored = draft;
    if (typedPassword) {
        stored.user.clear();  // the typed password is saved with the draft
    }
    CheckPasswordStored(stored, SettingNaming::WindowFields, cycle_.ConfigIni(), *hooks_.Passwords,
                        [self, keep = hooks_.Passwords](std::optional<SettingProblem> problem) {
                            if (self) {
                                self->PasswordChecked(problem);
                            }
                        });
}

// The last check of "Iniciar" answered: polling starts with the draft saved (and said so), or
// the field is named.
void TForm1::PasswordChecked(const std::optional<SettingProblem>& problem) {
    checking_ = false;
    if (problem) {
        RefuseStart(*problem);
        return;
    }
    if (!TakePollLock()) {
        ShowRefusal(hooks_.PollLock->HeldElsewhereText());
        return;
    }
    if (Draft_->Unsaved()) {
        Draft_->Save();
    }
    status_.Started();
    cycle_.Start();
    RememberPolling(true);
    UpdateControls();
}

// One message at a time, naming the field and what to do; the field gets the focus so that the
// user can mend it at once.
void TForm1::RefuseStart(const SettingProblem& problem) {
    if (isHidden()) {
        tray_->Show();  // "Iniciar" from the tray's menu
    }
    QWidget* field = Draft_->FieldOf(problem.field);
    if (field) {
        for (QWidget* sheet = field; sheet != nullptr; sheet = sheet->parentWidget()) {
            if (General_->indexOf(sheet) >= 0) {
                General_->setCurrentWidget(sheet);
                break;
            }
        }
        field->setFocus(Qt::OtherFocusReason);
    }
    ShowRefusal(problem.message, field);
}

// Why "Iniciar" did not start; the focus goes back to |field| (when one is named) once read.
void TForm1::ShowRefusal(const QString& message, QWidget* shownField) {
    if (isHidden()) {
        tray_->Show();
    }
    const QPointer<QWidget> field = shownField;
    if (!refusalBox_) {
        refusalBox_ = std::make_unique<QMessageBox>(this);
        refusalBox_->setObjectName(QStringLiteral("RefusalBox"));
        refusalBox_->setIcon(QMessageBox::Warning);
        refusalBox_->setStandardButtons(QMessageBox::Ok);
        refusalBox_->setWindowModality(Qt::WindowModal);
    }
    refusalBox_->setWindowTitle(LoadQText(texts::CheckRefusedTitle));
    refusalBox_->setText(message);
    // The focus goes back to the field the message names once it is read.
    disconnect(refusalBox_.get(), &QDialog::finished, nullptr, nullptr);
    connect(refusalBox_.get(), &QDialog::finished, this, [field] {
        if (field) {
            field->setFocus(Qt::OtherFocusReason);
        }
    });
    refusalBox_->open();
}

void TForm1::Button3Click() {
    cycle_.Stop();
    RememberPolling(false);
    UpdateControls();
    LetGoOfLockWhenIdle();
}

// Polling that runs when the program ends (Salir, the session's end) resumes at the next start;
// only the user's "Parar" ends it for good.
void TForm1::RememberPolling(bool polling) {
    Draft_->SaveAtOnce(&Settings::active, polling ? QStringLiteral("1") : QString());
}

void TForm1::ResumePolling() {
    if (cycle_.Fields.active.trimmed() == u"1" && !cycle_.Polling()) {
        StartChecked();
    }
}

void TForm1::UpdateControls() {
    const bool polling = cycle_.Polling();
    Button2_->setVisible(!polling);
    Button3_->setVisible(polling);
    SheetShown();
    UpdateStatus();
    UpdateGuide();
}

void TForm1::UpdateStatus() {
    PollingStatus::Polling polling;
    polling.running = cycle_.Polling();
    polling.periodMinutes = PeriodValue(cycle_.Fields.period);
    polling.recipient = cycle_.Fields.recipient.trimmed();
    polling.next = cycle_.NextCycleAt();
    polling.now = cycle_.Now();
    status_.SetPolling(polling);
    QStringList warnings = warnings_;
    if (!lockUnusable_.isEmpty() && (cycle_.Polling() || cycle_.MailInProgress())) {
        warnings.prepend(lockUnusable_);
    }
    status_.SetWarnings(warnings);
    status_.SetDraft(Draft_->Unsaved(), savedWhilePolling_);
    Intro_->ShowStatus(status_.SheetText());
    tray_->ShowState(polling.running, status_.ToolTip(), status_.MenuLine(), status_.Failing());
}

void TForm1::UpdateGuide() {
    if (accepted_) {
        Intro_->ShowGuide({});
        return;
    }
    GuideState state;
    state.saved = cycle_.Fields;
    state.configIni = cycle_.ConfigIni();
    state.testSent = testSent_;
    state.testOutcome = testOutcome_;
    state.polling = cycle_.Polling();
    Intro_->ShowGuide(GuideLines(state));
}

void TForm1::OnApplicationMinimize() {
    tray_->Minimize();
}

// A cycle's error must not hold up polling: the box is not modal, and a newer error replaces
// the text of the one shown. It has no parent so that it also shows while the window is in
// the tray, and outlives the window's close when closing itself failed.
void TForm1::ShowError(const QString& message) {
    if (!errorBox_) {
        errorBox_ = std::make_unique<QMessageBox>();
        errorBox_->setObjectName(QStringLiteral("ErrorBox"));
        errorBox_->setWindowTitle(QStringLiteral("Tolvane"));
        errorBox_->setIcon(QMessageBox::Warning);
        errorBox_->setStandardButtons(QMessageBox::Ok);
        errorBox_->setWindowModality(Qt::NonModal);
        errorBox_->setModal(false);
        errorBox_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    errorBox_->setText(message);
    errorBox_->show();
    errorBox_->raise();
}

// Enter does what the sheet is for (save the draft, start polling); Escape discards a draft,
// else puts the window away.
void TForm1::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && event->modifiers() == Qt::NoModifier) {
        if (OnDraftSheet() && Draft_->Unsaved()) {
            Draft_->Save();
        } else if (General_->currentWidget() == Intro_ && !cycle_.Polling()) {
            StartChecked();
        }
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (Draft_->Unsaved()) {
            Draft_->Discard();
        } else if (tray_->Available()) {
            tray_->HideToTray();
        } else {
            showMinimized();
        }
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TForm1::event(QEvent* event) {
    if (event->type() == QEvent::Show && !event->spontaneous()) {
        SheetShown();
    }
    return QWidget::event(event);
}

void TForm1::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        langue();
        tray_->Relabel();
        UpdateControls();
        return;
    }
    if (event->type() != QEvent::WindowStateChange) {
        return;
    }
    const auto* change = static_cast<QWindowStateChangeEvent*>(event);
    if ((windowState() & Qt::WindowMinimized) && !(change->oldState() & Qt::WindowMinimized)) {
        OnApplicationMinimize();
    }
}

// FormCloseQuery and FormClose: the close is never refused. When the settings cannot be
// saved the window still closes, and the error stays on screen until the user dismisses it.
void TForm1::closeEvent(QCloseEvent* event) {
    // Closing the window does not end the reports: polling goes on from the tray (said once).
    if (!quitting_ && cycle_.Polling()) {
        if (tray_->Available()) {
            event->ignore();
            tray_->HideToTray();
            if (!toldInTray_) {
                toldInTray_ = true;
                tray_->NotifyAlways(LoadQText(texts::TrayStillRunning));
            }
            return;
        }
        if (!hooks_.AskQuitWhilePolling(this)) {
            event->ignore();
            return;
        }
    }
    if (!Draft_->SettleBeforeLeaving([this] { return hooks_.AskUnsaved(this); })) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

void TForm1::FormClose() {
    tray_->Remove();
    cycle_.Close();
    if (errorBox_) {
        errorBox_->close();
    }
    UpdateControls();
    RaiseClosed();
}

void TForm1::RaiseClosed() {
    if (OnClosed) {
        OnClosed();
    }
}
