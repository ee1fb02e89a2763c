#include "app/gui/Form1.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTime>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "app/core/PollingCycle.h"
#include "app/core/secrets/PasswordStore.h"
#include "app/core/secrets/SecretNames.h"
#include "app/gui/AlertsSheet.h"
#include "app/gui/Autostart.h"
#include "app/gui/EventLabel.h"
#include "app/gui/Language.h"
#include "app/gui/PeriodEdit.h"
#include "app/gui/ServerSheet.h"
#include "app/gui/SettingsDraft.h"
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

template <typename Widget>
Widget* Place(Widget* widget, const char* name, int left, int top, int width, int height) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

QLabel* AutoSizeLabel(QWidget* sheet, const char* name, int left, int top, int width, int height) {
    return Place(new QLabel(sheet), name, left, top, width, height);
}

// Labels grow with their caption from their top-left corner, on one line.
void SetCaption(QLabel* label, const QString& caption) {
    label->setText(caption);
    label->setWordWrap(false);
    label->adjustSize();
}

// Room for the captions left of the options sheet's fields (which start at x = 104).
constexpr int kFieldCaptionRoom = 94;

// A caption wider than the room moves the fields right, by as much, rather than break into
// lines or slide under its field; the window widens with them. Returns how far they moved.
int FitCaptionColumn(const QList<QLabel*>& captions, const QList<QWidget*>& fields) {
    int widest = 0;
    for (const QLabel* caption : captions) {
        widest = std::max(widest, caption->width());
    }
    const int shift = std::max(0, widest - kFieldCaptionRoom);
    for (QWidget* field : fields) {
        if (!field->property("designLeft").isValid()) {
            field->setProperty("designLeft", field->x());
        }
        field->move(field->property("designLeft").toInt() + shift, field->y());
    }
    return shift;
}

void SetLinkLook(QLabel* label, const QColor& colour, bool underlined) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    QFont font = label->font();
    font.setUnderline(underlined);
    label->setFont(font);
}

bool IsWebAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https");
}

}  // namespace

QString DirectoryOfFile(const QString& filePath) {
    QString directory = QDir::toNativeSeparators(QFileInfo(filePath).absolutePath());
    if (!directory.endsWith(QDir::separator())) {
        directory += QDir::separator();
    }
    return directory;
}

// The about text's section headers are rules of "=" as wide as the memo was in the original
// layout; with the desktop's wider font they broke in two. The memo's font shrinks until the
// widest header fits one line of the memo's text area.
static void FitSectionHeaders(QPlainTextEdit* memo) {
    const int frame = memo->frameWidth() * 2;
    const int scrollBar = memo->verticalScrollBar()->sizeHint().width();
    const int margins = static_cast<int>(memo->document()->documentMargin() * 2);
    const int room = memo->width() - frame - scrollBar - margins;
    QFont font = memo->font();
    for (int pixels = font.pixelSize(); pixels > 6; --pixels) {
        font.setPixelSize(pixels);
        const QFontMetrics metrics(font);
        bool fits = true;
        for (const QString& line : AboutText().split('\n')) {
            if (line.startsWith('=') && metrics.horizontalAdvance(line) > room) {
                fits = false;
            }
        }
        if (fits) {
            break;
        }
    }
    memo->setFont(font);
}

QString AboutText() {
    const QString web = QString::fromLatin1(kProjectUrlDisplay);
    return QStringLiteral(
               "=================English===================\n"
               "Welcome to Tolvane!\n"
               "\n"
               "- If you find a fault, please tell us about it.\n"
               "- You can help by translating Tolvane into another language.\n"
               "- Your suggestions are welcome.\n"
               "\n"
               "E-mail: contact@tolvane.example.org\n"
               "\n"
               "Thanks to the Example Team and to our tester, Sample Tester.\n"
               "\n"
               "The Tolvane developers\n"
               "(%1)\n"
               "\n"
               "=================Français===================\n"
               "Bienvenue dans Tolvane !\n"
               "\n"
               "- Si vous trouvez un défaut, merci de nous le signaler.\n"
               "- Vous pouvez aider en traduisant Tolvane dans une autre langue.\n"
               "- Vos suggestions sont les bienvenues.\n"
               "\n"
               "E-mail : contact@tolvane.example.org\n"
               "\n"
               "Merci à l'équipe Example et à notre testeur, Sample Tester.\n"
               "\n"
               "Les développeurs de Tolvane\n"
               "(%1)")
        .arg(web);
}

TForm1::TForm1(PollingCycle& cycle, FormHooks hooks, QWidget* parent)
    : QWidget(parent, Qt::Window), cycle_(cycle), hooks_(std::move(hooks)) {
    InitGuiResources();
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
    if (!hooks_.Passwords) {
        hooks_.Passwords = std::make_shared<KeyringSecretSource>(
            cycle_.ConfigIni(), std::make_shared<Keyring>(secrets::kKeyringService));
    }
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Tolvane"));
    setWindowIcon(QIcon(QStringLiteral(":/tolvane/icon16.png")));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    QFont font = QApplication::font();  // the desktop's sans font, at the design's height
    font.setPixelSize(11);
    setFont(font);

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
    Intro_ = new QWidget;
    Intro_->setObjectName(QStringLiteral("Intro"));
    Options_ = new QWidget;
    Options_->setObjectName(QStringLiteral("Options"));
    TabSheet1_ = new QWidget;
    TabSheet1_->setObjectName(QStringLiteral("TabSheet1"));
    General_->addTab(Intro_, QString());
    General_->addTab(Options_, QString());
    Server_ = new ServerSheet;
    General_->addTab(Server_, QString());
    Alerts_ = new AlertsSheet(Draft_->Draft());
    General_->addTab(Alerts_, QString());
    General_->addTab(TabSheet1_, QString());
    // Every tab readable without scrolling: the window grows to the tab bar's width.
    General_->setUsesScrollButtons(false);
    BuildIntroSheet(Intro_);
    BuildOptionsSheet(Options_);
    BuildAboutSheet(TabSheet1_);
    General_->setCurrentWidget(Intro_);
    SetDesignCaptions();

    tray_ = std::make_unique<TrayIcon>(*this, windowIcon(), std::move(hooks_.Tray));
    ConnectTray();
    ConnectFields();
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
}

// The icon stays while the program runs: it is how a window closed while polling runs is
// found again, and how the program is ended then.
void TForm1::ConnectTray() {
    tray_->KeepShown();
    tray_->OnSendNow = [this] { cycle_.Timer1Timer(); };
    tray_->OnStartStop = [this] {
        if (cycle_.Polling()) {
            Button3Click();
        } else {
            StartChecked();
        }
    };
    tray_->OnQuit = [this] { Quit(); };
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

void TForm1::BuildIntroSheet(QWidget* sheet) {
    Label7_ = AutoSizeLabel(sheet, "Label7", 106, 16, 68, 25);
    QFont bold = Label7_->font();
    bold.setBold(true);
    bold.setPixelSize(20);
    Label7_->setFont(bold);
    Label8_ = AutoSizeLabel(sheet, "Label8", 100, 56, 87, 13);

    Image2_ = Place(new EventLabel(sheet), "Image2", 104, 80, 73, 89);
    Image2_->setPixmap(QPixmap(QStringLiteral(":/tolvane/image2.png")));
    Image2_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image2_->OnClick = [this] { Image2Click(); };
    Image1_ = Place(new EventLabel(sheet), "Image1", 104, 80, 73, 105);
    Image1_->setPixmap(QPixmap(QStringLiteral(":/tolvane/image1.png")));
    Image1_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image1_->OnClick = [this] { Image1Click(); };
    Image1_->hide();

    Label3_ = Place(new EventLabel(sheet), "Label3", 104, 224, 72, 13);
    Label3_->setCursor(Qt::PointingHandCursor);
    Label3_->OnClick = [this] { Label1Click(); };
    Label3_->OnMouseEnter = [this] { Label1MouseEnter(); };
    Label3_->OnMouseLeave = [this] { Label1MouseLeave(); };
    Label1MouseLeave();

    Button2_ = Place(new QPushButton(sheet), "Button2", 224, 248, 75, 25);
    Button3_ = Place(new QPushButton(sheet), "Button3", 224, 248, 75, 25);
    Button3_->hide();
    connect(Button2_, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(Button3_, &QPushButton::clicked, this, &TForm1::Button3Click);
    QWidget::setTabOrder(Button2_, Button3_);

    StatusLabel_ = Place(new QLabel(sheet), "StatusLabel", 8, 276, 291, 14);
    StatusLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void TForm1::BuildOptionsSheet(QWidget* sheet) {
    Label1_ = AutoSizeLabel(sheet, "Label1", 8, 32, 56, 13);
    Edit1_ = Place(new QLineEdit(sheet), "Edit1", 104, 24, 161, 21);
    Label2_ = AutoSizeLabel(sheet, "Label2", 8, 72, 62, 13);
    Edit2_ = Place(new QLineEdit(sheet), "Edit2", 104, 64, 161, 21);
    Label4_ = AutoSizeLabel(sheet, "Label4", 8, 152, 42, 13);
    Edit4_ = Place(new PeriodEdit(sheet), "Edit4", 104, 144, 57, 22);
    Edit4_->OnKeyPress = [this](QChar& key) { Edit4KeyPress(key); };
    Label6_ = AutoSizeLabel(sheet, "Label6", 168, 152, 36, 13);
    Label5_ = AutoSizeLabel(sheet, "Label5", 8, 192, 61, 13);
    Edit5_ = Place(new QLineEdit(sheet), "Edit5", 104, 184, 153, 21);
    Button4_ = Place(new QPushButton(sheet), "Button4", 264, 184, 25, 25);
    connect(Button4_, &QPushButton::clicked, this, &TForm1::Button4Click);
    // Not a setting of config.ini: the entry is the desktop's, written or removed at once.
    StartWithSession_ = Place(new QCheckBox(sheet), "StartWithSession", 8, 232, 289, 21);
    StartWithSession_->setChecked(AutostartEnabled());
    connect(StartWithSession_, &QCheckBox::toggled, this, [this](bool enabled) {
        try {
            SetAutostart(enabled, QCoreApplication::applicationFilePath());
        } catch (const std::exception& error) {
            ShowError(QString::fromLocal8Bit(error.what()));
        }
    });
    QWidget::setTabOrder(Edit1_, Edit2_);
    QWidget::setTabOrder(Edit2_, Edit4_);
    QWidget::setTabOrder(Edit4_, Edit5_);
    QWidget::setTabOrder(Edit5_, Button4_);
    LanguageLabel_ = AutoSizeLabel(sheet, "LanguageLabel", 8, 272, 42, 13);
    Language_ = Place(new QComboBox(sheet), "Language", 104, 264, 153, 22);
    SetLanguageItems();
    connect(Language_, &QComboBox::activated, this, &TForm1::LanguageChosen);
    QWidget::setTabOrder(StartWithSession_, Language_);
}

namespace {
// The selector's choices, as config.ini's langue spells them, and their captions.
struct LanguageChoice {
    const char* key;
    int caption;
};
constexpr LanguageChoice kLanguageChoices[] = {
    {"es", texts::LanguageSpanish},
    {"en", texts::LanguageEnglish},
    {"fr", texts::LanguageFrench},
    {"auto", texts::LanguageAuto},
};
}  // namespace

void TForm1::SetLanguageItems() {
    const QString chosen = cycle_.Fields.language.trimmed().toLower();
    int current = 0;
    for (const LanguageChoice& choice : kLanguageChoices) {
        const int index = static_cast<int>(&choice - kLanguageChoices);
        if (index < Language_->count()) {
            Language_->setItemText(index, LoadQText(choice.caption));
        } else {
            Language_->addItem(LoadQText(choice.caption), QString::fromLatin1(choice.key));
        }
        if (chosen == QLatin1String(choice.key)) {
            current = index;
        }
    }
    Language_->setCurrentIndex(current);
}

// Applied at once, and saved at once: the language is not part of the settings draft, so
// choosing it never leaves unsaved changes behind.
void TForm1::LanguageChosen(int index) {
    const QString key = Language_->itemData(index).toString();
    if (key == cycle_.Fields.language) {
        return;
    }
    cycle_.Fields.language = key;
    Draft_->Draft().language = key;
    try {
        SaveSettings(cycle_.ConfigIni(), cycle_.Fields);
    } catch (const std::exception& error) {
        ShowError(QString::fromLocal8Bit(error.what()));
    }
    ApplyLanguage(key);
}

void TForm1::BuildAboutSheet(QWidget* sheet) {
    Memo1_ = Place(new QPlainTextEdit(sheet), "Memo1", 8, 16, 289, 257);
    Memo1_->setReadOnly(true);
    Memo1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1_->setPlainText(AboutText());
    FitSectionHeaders(Memo1_);
}

// The captions the window is laid out with; langue replaces most of them at activation.
void TForm1::SetDesignCaptions() {
    SetCaption(Label7_, QStringLiteral("Tolvane"));
    SetCaption(Label8_, QStringLiteral("Version 0.5 Bêta 2"));
    SetCaption(Label3_, QString::fromLatin1(kProjectUrlDisplay));
    Button2_->setText(QStringLiteral("Démarrer"));
    Button3_->setText(QStringLiteral("Stop"));
    SetCaption(Label1_, QStringLiteral("Expéditeur :"));
    SetCaption(Label2_, QStringLiteral("Destinataire :"));
    SetCaption(Label4_, QStringLiteral("Période :"));
    SetCaption(Label6_, QStringLiteral("minutes"));
    SetCaption(Label5_, QStringLiteral("Rép. eMule :"));
    Button4_->setText(QStringLiteral("..."));
    // The examples are hints: a field that shows one is empty, and nothing of it is saved.
    Edit1_->setPlaceholderText(LoadQText(texts::DefaultSender));
    Edit2_->setPlaceholderText(LoadQText(texts::DefaultRecipient));
    Edit4_->SetPlaceholderText(LoadQText(texts::DefaultPeriod));
    Edit5_->setPlaceholderText(LoadQText(texts::DefaultEmuleDir));
    General_->setTabText(General_->indexOf(Intro_), QStringLiteral("Intro"));
    General_->setTabText(General_->indexOf(Options_), QStringLiteral("Options"));
    General_->setTabText(General_->indexOf(TabSheet1_), QStringLiteral("A Propos"));
    General_->setTabText(General_->indexOf(Server_), QStringLiteral("Serveur"));
    General_->setTabText(General_->indexOf(Alerts_), QStringLiteral("Avis"));
}

void TForm1::initialisationini() {
    Draft_->Reload();
}

// The fields edit the draft; the cycle sees their values once they are saved.
void TForm1::ConnectFields() {
    Draft_->AddSheet(
        [this](const Settings& settings) {
            Edit1_->setText(settings.sender);
            Edit2_->setText(settings.recipient);
            Edit4_->SetText(settings.period);
            Edit5_->setText(settings.emuleDir);
        },
        [this](bool locked) {
            for (QWidget* field : {static_cast<QWidget*>(Edit1_), static_cast<QWidget*>(Edit2_),
                                   static_cast<QWidget*>(Edit4_), static_cast<QWidget*>(Edit5_),
                                   static_cast<QWidget*>(Button4_)}) {
                field->setEnabled(!locked);
            }
        });
    const auto edits = [this](QString Settings::*field) {
        return [this, field](const QString& text) {
            Draft_->Draft().*field = text;
            Draft_->Changed();
        };
    };
    connect(Edit1_, &QLineEdit::textChanged, this, edits(&Settings::sender));
    connect(Edit2_, &QLineEdit::textChanged, this, edits(&Settings::recipient));
    connect(Edit4_, &PeriodEdit::TextChanged, this, edits(&Settings::period));
    connect(Edit4_, &PeriodEdit::TextChanged, this,
            [this] { SetCaption(Label6_, MinutesWord(Edit4_->Value())); });
    connect(Edit5_, &QLineEdit::textChanged, this, edits(&Settings::emuleDir));
    ConnectServerSheet();
    Draft_->AddSheet([this](const Settings&) { Alerts_->Load(); },
                     [this](bool locked) { Alerts_->setEnabled(!locked); });
    Alerts_->OnChanged = [this] { Draft_->Changed(); };
    Draft_->OnSave = [this](const Settings& draft) { SaveDraft(draft); };
    Draft_->OnDiscard = [this] { Server_->ClearPassword(); };
}

// A typed password is part of the draft: it reaches the store only with "Guardar".
void TForm1::ConnectServerSheet() {
    Draft_->AddSheet([this](const Settings& settings) { Server_->Load(settings); },
                     [this](bool locked) { Server_->SetLocked(locked); });
    Server_->OnChanged = [this] {
        Server_->Store(Draft_->Draft());
        Draft_->Changed();
    };
    Server_->OnPasswordEdited = [this] { Draft_->SetExtraChange(!Server_->Password().isEmpty()); };
    Server_->OnSendTest = [this] { SendTestMail(); };
}

void TForm1::SaveDraft(const Settings& draft) {
    cycle_.Fields = draft;
    try {
        SaveSettings(cycle_.ConfigIni(), cycle_.Fields);
    } catch (const std::exception& error) {
        ShowError(QString::fromLocal8Bit(error.what()));
    }
    StoreTypedPassword();
    Server_->ClearPassword();
    ShowStatus(LoadQText(texts::SettingsSaved));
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

}  // namespace

// The test uses the draft, saved or not, so that a setting can be tried before it is kept; a
// typed password is used for this one mail, in memory only. The sheet may be gone (the window
// closed) before the mail ends.
void TForm1::SendTestMail() {
    TestMail test;
    test.fields = Draft_->Draft();
    if (const QString typed = Server_->Password(); !typed.isEmpty()) {
        test.password = typed.toStdString();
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
    cycle_.SendTest(std::move(test));
}

// The password never joins the settings written each cycle: it goes to the keyring (or a
// private config.ini) when the draft is saved.
void TForm1::StoreTypedPassword() {
    Server_->ClearPasswordEdited();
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

void TForm1::HookCycleEvents() {
    previousOnCycleError_ = cycle_.OnCycleError;
    previousOnWarning_ = cycle_.OnWarning;
    previousOnStatus_ = cycle_.OnStatus;
    previousOnStateChanged_ = cycle_.OnStateChanged;
    cycle_.OnCycleError = [this](const QString& message) {
        if (previousOnCycleError_) {
            previousOnCycleError_(message);
        }
        ShowError(message);
    };
    cycle_.OnWarning = [this](const QString& message) {
        if (previousOnWarning_) {
            previousOnWarning_(message);
        }
        warnings_ << message;
        ShowStatus(status_);
    };
    cycle_.OnStatus = [this](const QString& status) {
        if (previousOnStatus_) {
            previousOnStatus_(status);
        }
        ShowStatus(status);
    };
    cycle_.OnStateChanged = [this] {
        if (previousOnStateChanged_) {
            previousOnStateChanged_();
        }
        if (cycle_.CycleRunning()) {
            warnings_.clear();  // a new cycle: the last one's warnings no longer hold
        }
        UpdateControls();
    };
}

void TForm1::FormActivate() {
    langue();
}

void TForm1::langue() {
    Button3_->setText(LoadQText(texts::CaptionStop));
    Button2_->setText(LoadQText(texts::CaptionStart));
    SetCaption(Label1_, LoadQText(texts::CaptionSender));
    SetCaption(Label2_, LoadQText(texts::CaptionRecipient));
    SetCaption(Label4_, LoadQText(texts::CaptionPeriod));
    SetCaption(Label5_, LoadQText(texts::CaptionEmuleDir));
    SetCaption(Label6_, MinutesWord(Edit4_->Value()));
    StartWithSession_->setText(LoadQText(texts::CaptionStartWithSession));
    General_->setTabText(General_->indexOf(TabSheet1_), LoadQText(texts::CaptionAboutSheet));
    General_->setTabText(General_->indexOf(Options_), LoadQText(texts::CaptionOptionsSheet));
    General_->setTabText(General_->indexOf(Intro_), LoadQText(texts::CaptionIntroSheet));
    General_->setTabText(General_->indexOf(Server_), LoadQText(texts::CaptionServerSheet));
    General_->setTabText(General_->indexOf(Alerts_), LoadQText(texts::CaptionAlertsSheet));
    SetCaption(LanguageLabel_, LoadQText(texts::CaptionLanguage));
    SetLanguageItems();
    Alerts_->SetCaptions();
    Draft_->SetCaptions();
    // Every tab readable without scrolling: the sheets widen to the tab bar's whole width,
    // and the window with them.
    // The options sheet widens by what its captions pushed the fields right.
    const int shift =
        FitCaptionColumn({Label1_, Label2_, Label4_, Label5_, LanguageLabel_},
                         {Edit1_, Edit2_, Edit4_, Label6_, Edit5_, Button4_, Language_});
    General_->setMinimumWidth(
        std::max(kClientWidth + shift, General_->tabBar()->sizeHint().width()));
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
                            if (!self) {
                                return;
                            }
                            self->checking_ = false;
                            if (problem) {
                                self->RefuseStart(*problem);
                                return;
                            }
                            if (self->Draft_->Unsaved()) {
                                self->Draft_->Save();
                            }
                            self->cycle_.Start();
                            self->RememberPolling(true);
                            self->UpdateControls();
                        });
}

// One message at a time, naming the field and what to do; the field gets the focus so that the
// user can mend it at once.
void TForm1::RefuseStart(const SettingProblem& problem) {
    if (isHidden()) {
        tray_->Show();  // "Iniciar" from the tray's menu
    }
    if (QWidget* field = FieldWidget(problem.field)) {
        for (QWidget* sheet = field; sheet != nullptr; sheet = sheet->parentWidget()) {
            if (General_->indexOf(sheet) >= 0) {
                General_->setCurrentWidget(sheet);
                break;
            }
        }
        field->setFocus(Qt::OtherFocusReason);
    }
    if (!refusalBox_) {
        refusalBox_ = std::make_unique<QMessageBox>(this);
        refusalBox_->setObjectName(QStringLiteral("RefusalBox"));
        refusalBox_->setIcon(QMessageBox::Warning);
        refusalBox_->setStandardButtons(QMessageBox::Ok);
        refusalBox_->setWindowModality(Qt::WindowModal);
    }
    refusalBox_->setWindowTitle(LoadQText(texts::CheckRefusedTitle));
    refusalBox_->setText(problem.message);
    // The focus goes back to the field the message names once it is read.
    const QPointer<QWidget> field = FieldWidget(problem.field);
    disconnect(refusalBox_.get(), &QDialog::finished, nullptr, nullptr);
    connect(refusalBox_.get(), &QDialog::finished, this, [field] {
        if (field) {
            field->setFocus(Qt::OtherFocusReason);
        }
    });
    refusalBox_->open();
}

QWidget* TForm1::FieldWidget(SettingField field) const {
    switch (field) {
        case SettingField::Sender:
            return Edit1_;
        case SettingField::Recipient:
            return Edit2_;
        case SettingField::Period:
            return Edit4_;
        case SettingField::EmuleDir:
            return Edit5_;
        case SettingField::Server:
            return Server_->findChild<QWidget*>(QStringLiteral("Server"));
        case SettingField::Port:
            return Server_->findChild<QWidget*>(QStringLiteral("Port"));
        case SettingField::Security:
            return Server_->findChild<QWidget*>(QStringLiteral("Security"));
        case SettingField::Password:
            return Server_->findChild<QWidget*>(QStringLiteral("Password"));
    }
    return nullptr;
}

void TForm1::Button3Click() {
    cycle_.Stop();
    RememberPolling(false);
    UpdateControls();
}

// Polling that runs when the program ends (Salir, the session's end) resumes at the next start;
// only the user's "Parar" ends it for good.
void TForm1::RememberPolling(bool polling) {
    const QString active = polling ? QStringLiteral("1") : QString();
    if (cycle_.Fields.active == active) {
        return;
    }
    cycle_.Fields.active = active;
    Draft_->Draft().active = active;
    try {
        SaveSettings(cycle_.ConfigIni(), cycle_.Fields);
    } catch (const std::exception& error) {
        ShowError(QString::fromLocal8Bit(error.what()));
    }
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
    Button2_->setVisible(!polling);
    Button3_->setVisible(polling);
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

void TForm1::Button4Click() {
    QString chosen = hooks_.ChooseDirectory(this);
    if (chosen.isEmpty()) {
        return;
    }
    chosen = QDir::toNativeSeparators(chosen);
    if (!chosen.endsWith(QDir::separator())) {
        chosen += QDir::separator();
    }
    Edit5_->setText(chosen);
}

// The period takes digits only: the signs and separators the field itself lets through are
// turned into the bell, which inserts nothing.
void TForm1::Edit4KeyPress(QChar& key) {
    if (key.unicode() >= 43 && key.unicode() <= 46) {
        key = QChar(7);
    }
}

void TForm1::Image2Click() {
    Image2_->hide();
    Image1_->show();
}

void TForm1::Image1Click() {
    Image2_->show();
    Image1_->hide();
}

void TForm1::Label1Click() {
    const QUrl url(QString::fromLatin1(kProjectUrl));
    if (IsWebAddress(url)) {
        hooks_.OpenUrl(url);
    }
}

void TForm1::Label1MouseEnter() {
    SetLinkLook(Label3_, QColor(0, 0, 255), true);
}

void TForm1::Label1MouseLeave() {
    SetLinkLook(Label3_, QColor(0, 0, 0), false);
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
    StatusLabel_->setToolTip(shown);
    StatusLabel_->setText(
        StatusLabel_->fontMetrics().elidedText(shown, Qt::ElideRight, StatusLabel_->width()));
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
        Edit1_->setPlaceholderText(LoadQText(texts::DefaultSender));
        Edit2_->setPlaceholderText(LoadQText(texts::DefaultRecipient));
        Edit4_->SetPlaceholderText(LoadQText(texts::DefaultPeriod));
        Edit5_->setPlaceholderText(LoadQText(texts::DefaultEmuleDir));
        Edit4_->setToolTip(LoadQText(texts::PeriodRange).arg(PeriodEdit::Maximum()));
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
    if (Draft_->Unsaved()) {
        const QMessageBox::StandardButton answer = hooks_.AskUnsaved(this);
        if (answer == QMessageBox::Cancel) {
            event->ignore();
            return;
        }
        if (answer == QMessageBox::Save) {
            Draft_->Save();
        } else {
            Draft_->Discard();
        }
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
