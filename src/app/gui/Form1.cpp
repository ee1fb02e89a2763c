#include "app/gui/Form1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "app/core/InstanceLock.h"
#include "app/core/PollingCycle.h"
#include "app/core/secrets/PasswordStore.h"
#include "app/core/secrets/SecretNames.h"
#include "app/gui/AboutSheet.h"
#include "app/gui/AlertsSheet.h"
#include "app/gui/IntroSheet.h"
#include "app/gui/Language.h"
#include "app/gui/OAuthGroup.h"
#include "app/gui/OptionsSheet.h"
#include "app/gui/ServerSheet.h"
#include "app/gui/SettingsDraft.h"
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

constexpr int kClientWidth = 313;
constexpr int kClientHeight = 321;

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

}  // namespace

TForm1::TForm1(PollingCycle& cycle, FormHooks hooks, QWidget* parent)
    : QWidget(parent, Qt::Window), cycle_(cycle), hooks_(std::move(hooks)) {
    InitGuiResources();
    SetDefaultHooks();
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Tolvane"));
    setWindowIcon(QIcon(QStringLiteral(":/tolvane/icon16.png")));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    QFont font = QApplication::font();  // the desktop's sans font, at the design's height
    font.setPixelSize(11);
    setFont(font);

    BuildSheets();
    tray_ = std::make_unique<TrayIcon>(*this, windowIcon(), std::move(hooks_.Tray));
    ConnectTray();
    ConnectSheets();
    initialisationini();
    HookCycleEvents();
    UpdateControls();

    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
}

TForm1::~TForm1() {
    cycle_.OnCycleError = previousOnCycleError_;
    cycle_.OnWarning = previousOnWarning_;
    cycle_.OnStatus = previousOnStatus_;
    cycle_.OnStateChanged = previousOnStateChanged_;
    cycle_.OnMailOutcome = previousOnMailOutcome_;
}

void TForm1::SetDefaultHooks() {
    if (!hooks_.ChooseDirectory) {
        hooks_.ChooseDirectory = [](QWidget* owner) {
            return QFileDialog::getExistingDirectory(owner, LoadQText(texts::CaptionEmuleDir));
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
}

// The sheets that size their captions and text as they are built are built inside the tab
// widget, in the window's font; the server sheet fits its captions again when its font changes
// and the alerts sheet has fixed places.
void TForm1::BuildSheets() {
    General_ = new QTabWidget(this);
    General_->setObjectName(QStringLiteral("General"));
    // The sheets keep the layout's size; the window grows below them for the draft's bar.
    General_->setMinimumSize(kClientWidth, kClientHeight);
    Draft_ = new SettingsDraft(cycle_.Fields, this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(General_, 1);
    column->addWidget(Draft_);
    Intro_ = new IntroSheet(General_);
    Options_ = new OptionsSheet(General_);
    Server_ = new ServerSheet;
    Alerts_ = new AlertsSheet;
    TabSheet1_ = new AboutSheet(General_);
    for (QWidget* sheet :
         std::initializer_list<QWidget*>{Intro_, Options_, Server_, Alerts_, TabSheet1_}) {
        General_->addTab(sheet, QString());
    }
    // Every tab readable without scrolling: the window grows to the tab bar's width.
    General_->setUsesScrollButtons(false);
    General_->setCurrentWidget(Intro_);
    SetDesignTabTexts();
}

// Each sheet's tab: the caption the window is laid out with, which langue replaces at
// activation by the interface text.
std::vector<TForm1::TabCaption> TForm1::TabCaptions() const {
    return {{Intro_, QStringLiteral("Intro"), texts::CaptionIntroSheet},
            {Options_, QStringLiteral("Options"), texts::CaptionOptionsSheet},
            {TabSheet1_, QStringLiteral("A Propos"), texts::CaptionAboutSheet},
            {Server_, QStringLiteral("Serveur"), texts::CaptionServerSheet},
            {Alerts_, QStringLiteral("Avis"), texts::CaptionAlertsSheet}};
}

void TForm1::SetDesignTabTexts() {
    for (const TabCaption& tab : TabCaptions()) {
        General_->setTabText(General_->indexOf(tab.sheet), tab.design);
    }
}

// The settings sheets edit one draft; the intro sheet's buttons drive the cycle.
void TForm1::ConnectSheets() {
    Intro_->OnStart = [this] { Button2Click(); };
    Intro_->OnStop = [this] { Button3Click(); };
    Intro_->OpenUrl = hooks_.OpenUrl;
    Options_->ChooseDirectory = hooks_.ChooseDirectory;
    Options_->OnLanguageChosen = [this](const QString& key) { LanguageChosen(key); };
    Options_->OnError = [this](const QString& message) { ShowError(message); };
    Server_->OnSendTest = [this] { SendTestMail(); };
    Server_->Account().ConfigIni = cycle_.ConfigIni();
    Server_->Account().OpenBrowser = hooks_.OpenUrl;
    for (DraftSheet* sheet : std::initializer_list<DraftSheet*>{Options_, Server_, Alerts_}) {
        Draft_->AddSheet(*sheet);
    }
    Draft_->WriteSaved = [this](const Settings& saved) { WriteSettings(saved); };
    Draft_->OnSave = [this] { Saved(); };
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
    if (!cycle_.Polling() && !hooks_.PollLock->TryLock()) {
        ShowError(hooks_.PollLock->HeldElsewhereText());
        return;
    }
    cycle_.Timer1Timer();
    LetGoOfLockWhenIdle();
}

// Stopped and nothing left to send: another program may poll with these settings now.
void TForm1::LetGoOfLockWhenIdle() {
    if (!cycle_.Polling() && !cycle_.MailInProgress() && hooks_.PollLock->Held()) {
        hooks_.PollLock->Unlock();
    }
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
}

void TForm1::FormActivate() {
    langue();
}

void TForm1::langue() {
    Intro_->SetCaptions();
    const int shift = Options_->SetCaptions();
    for (const TabCaption& tab : TabCaptions()) {
        General_->setTabText(General_->indexOf(tab.sheet), LoadQText(tab.text));
    }
    Alerts_->SetCaptions();
    Draft_->SetCaptions();
    // Every tab readable without scrolling: the sheets widen to the tab bar's whole width,
    // and the window with them; the options sheet widens by what its captions pushed the
    // fields right.
    General_->setMinimumWidth(
        std::max(kClientWidth + shift, General_->tabBar()->sizeHint().width()));
}

// The config.ini write of the saved settings; a failure is shown, never thrown at the caller.
void TForm1::WriteSettings(const Settings& saved) {
    try {
        SaveSettings(cycle_.ConfigIni(), saved);
    } catch (const std::exception& error) {
        ShowError(QString::fromLocal8Bit(error.what()));
    }
}

void TForm1::Saved() {
    StoreTypedPassword();
    ShowStatus(LoadQText(texts::SettingsSaved));
}

// The password never joins the settings written each cycle: it goes to the keyring (or a
// private config.ini) when the draft is saved.
void TForm1::StoreTypedPassword() {
    const std::string password = Server_->Password().toStdString();
    if (password.empty()) {
        return;
    }
    StorePassword(cycle_.ConfigIni(), cycle_.Fields.server, cycle_.Fields.user, password,
                  std::make_shared<Keyring>(secrets::kKeyringService),
                  [this](const PasswordStored& stored) {
                      ShowStatus(stored.text);
                      if (!stored.ok) {
                          ShowError(stored.text);
                      }
                  });
}

// Applied at once, and saved at once: the language is not part of the settings draft, so
// choosing it never leaves unsaved changes behind.
void TForm1::LanguageChosen(const QString& key) {
    if (Draft_->SaveAtOnce(&Settings::language, key)) {
        ApplyLanguage(key);
    }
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
    const QPointer<ServerSheet> sheet = Server_;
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
    test.onDone = [sheet](const MailOutcome& outcome) {
        if (sheet) {
            sheet->ShowOutcome(outcome.sent, OutcomeText(outcome, SettingNaming::WindowFields));
            sheet->SetTestRunning(false);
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

void TForm1::HookCycleEvents() {
    previousOnCycleError_ = cycle_.OnCycleError;
    previousOnWarning_ = cycle_.OnWarning;
    previousOnStatus_ = cycle_.OnStatus;
    previousOnStateChanged_ = cycle_.OnStateChanged;
    previousOnMailOutcome_ = cycle_.OnMailOutcome;
    cycle_.OnMailOutcome = AfterPrevious(previousOnMailOutcome_, [this](const MailOutcome&) {
        // The queue counts the mail as its own until this event has returned.
        QTimer::singleShot(0, this, [this] { LetGoOfLockWhenIdle(); });
    });
    cycle_.OnCycleError = AfterPrevious(previousOnCycleError_,
                                        [this](const QString& message) { ShowError(message); });
    cycle_.OnWarning = AfterPrevious(previousOnWarning_, [this](const QString& message) {
        warnings_ << message;
        ShowStatus(status_);
    });
    cycle_.OnStatus =
        AfterPrevious(previousOnStatus_, [this](const QString& status) { ShowStatus(status); });
    cycle_.OnStateChanged = AfterPrevious(previousOnStateChanged_, [this] {
        if (cycle_.CycleRunning()) {
            warnings_.clear();  // a new cycle: the last one's warnings no longer hold
        }
        UpdateControls();
    });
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
    ShowStatus(status_);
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

// The last check of "Iniciar" answered: polling starts with the draft saved, or the field is
// named.
void TForm1::PasswordChecked(const std::optional<SettingProblem>& problem) {
    checking_ = false;
    if (problem) {
        RefuseStart(*problem);
        return;
    }
    if (!hooks_.PollLock->TryLock()) {
        ShowRefusal(hooks_.PollLock->HeldElsewhereText());
        return;
    }
    if (Draft_->Unsaved()) {
        Draft_->Save();
    }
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

// The settings a cycle uses do not change under it: every settings sheet is read-only while
// polling runs.
void TForm1::UpdateControls() {
    const bool polling = cycle_.Polling();
    Intro_->ShowPolling(polling);
    Draft_->SetLocked(polling);
    QString toolTip = LoadQText(texts::TrayStopped);
    if (polling) {
        if (!cycle_.CycleRunning()) {
            nextReport_ = QTime::currentTime().addSecs(PeriodValue(cycle_.Fields.period) * 60);
        }
        toolTip = LoadQText(texts::TrayNextReport)
                      .arg(QLocale::system().toString(nextReport_, QLocale::ShortFormat));
    }
    tray_->ShowState(polling, toolTip);
}

void TForm1::OnApplicationMinimize() {
    tray_->Minimize();
}

// The last cycle's warnings stay on the line until the next cycle begins, whatever the mail's
// outcome shows meanwhile.
void TForm1::ShowStatus(const QString& status) {
    status_ = status;
    QString shown = status;
    for (const QString& warning : warnings_) {
        shown += LoadQText(texts::StatusWarning).arg(warning);
    }
    Intro_->ShowStatus(shown);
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
    }
    errorBox_->setText(message);
    errorBox_->show();
    errorBox_->raise();
    tray_->Notify(message);
}

// The captions are set at every activation, and also when the window is shown: a desktop that
// keeps a new window from taking the focus would otherwise show the layout's captions.
bool TForm1::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) {
        FormActivate();
    } else if (event->type() == QEvent::Show && !event->spontaneous()) {
        langue();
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
    try {
        cycle_.Close();
    } catch (const std::exception& error) {
        UpdateControls();
        ShowError(QString::fromLocal8Bit(error.what()));
        connect(errorBox_.get(), &QDialog::finished, this, &TForm1::RaiseClosed,
                Qt::SingleShotConnection);
        return;
    }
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
