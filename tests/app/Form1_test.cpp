/*
 * Drives the real window through its child widgets, found by object name, over a real PollingCycle
 * and a config.ini in a temporary directory. A test prepares files and fixture fields, calls
 * MakeForm, acts on widgets, then compares the window, cycle_->Fields and the file. Hooks replace
 * the directory chooser, the closing questions, the browser and the tray; they record into the
 * fixture and give the answers set there. Mails go to a local SMTP server, and the keyring tests
 * run again in a process with its own D-Bus session. The language is process-wide, so tests that
 * change it end on Spanish.
 */
#include "app/gui/Form1.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/FakeTrayHost.h"
#include "app/core/InstanceLock.h"
#include "app/core/PollingCycle.h"
#include "app/core/Settings.h"
#include "app/core/secrets/PasswordStore.h"
#include "app/core/secrets/SecretNames.h"
#include "app/gui/Language.h"
#include "app/gui/OptionsSheet.h"
#include "app/gui/PeriodEdit.h"
#include "fakes/FakeSmtpServer.h"
#include "mail/AiosmtpdPeer.h"
#include "mail/TestCertificates.h"
#include "platform/IniFile.h"
#include "platform/SessionStart.h"
#include "support/TestSupport.h"
#include "texts/InterfaceTexts.h"

namespace {

// Goes through Qt's own encoding of file names, so that std::filesystem and Qt reach the same file
// when the path holds characters outside ASCII.
std::filesystem::path ToPath(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// Order of the members matters at the end of a test: they are destroyed from last to first, so the
// window goes before the cycle it refers to, and the temporary directory after both. The counters
// and recorded values are not reset by MakeForm; a test that makes two windows sees the sum of
// both.
class Form1Test : public ::testing::Test {
  protected:
    // Saves a sender, a recipient, a period and an existing directory, enough for "Iniciar" to
    // start polling without touching a field. No server, port or user is set, which is why tests
    // expect those fields to come back empty. A failed ASSERT here keeps the test's body from
    // running.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        configIni_ = ToPath(dir_.filePath("config.ini"));
        // An eMule directory as a first run finds it: settings, no online signature yet.
        emuleDir_ = dir_.filePath("eMule") + "/";
        std::filesystem::create_directories(ToPath(emuleDir_ + "config"));
        std::ofstream(ToPath(emuleDir_ + "config/preferences.ini")) << "[eMule]\r\n";
        Settings settings;
        settings.sender = "me@example.org";
        settings.recipient = "you@example.net";
        settings.period = "15";
        // The trailing slash is part of the saved value: the field shows the text as it is saved,
        // and tests compare it with emuleDir_ character by character.
        settings.emuleDir = emuleDir_;
        SaveSettings(configIni_, settings);
    }

    // The window over a cycle whose settings come from configIni_.
    void MakeForm(bool trayAvailable = true) {
        form_.reset();  // the window holds the cycle it shows
        if (cycleReadsPasswords_) {
            // As the program makes it: the cycle's mail reads the keyring, then config.ini.
            auto steps = std::make_unique<ReportSteps>();
            // The mail step gets a plain pointer to the source that the same ReportSteps owns.
            // Moving the unique_ptr into the cycle leaves both objects where they are, so the
            // pointer stays good for as long as the cycle keeps its steps.
            steps->Passwords = std::make_unique<KeyringSecretSource>(
                configIni_, std::make_shared<Keyring>(secrets::kKeyringService));
            steps->Mail.Secrets = steps->Passwords.get();
            cycle_ = std::make_unique<PollingCycle>(configIni_, std::move(steps));
        } else {
            cycle_ = std::make_unique<PollingCycle>(configIni_);
        }
        // The hooks capture the fixture and read its fields when they are called, so a test may
        // change chosenDir_ or answer_ after MakeForm. pollLock_ and cycleReadsPasswords_ are read
        // here instead, and have to be set before MakeForm.
        FormHooks hooks;
        hooks.ChooseDirectory = [this](QWidget*, const QString& start) {
            chooserStart_ = start;
            return chosenDir_;
        };
        hooks.AcceptedMark = ToPath(dir_.filePath("state/first-report-accepted"));
        hooks.PollLock = pollLock_;
        hooks.OpenUrl = [this](const QUrl& url) { opened_.push_back(url); };
        hooks.AskQuitWhilePolling = [this](QWidget*) {
            if (quitAsked_ != nullptr) {
                ++*quitAsked_;
            }
            // With no answer set, closing while polling is answered with no, so the program goes
            // on running.
            return quitAnswer_ != nullptr && *quitAnswer_;
        };
        hooks.AskUnsaved = [this](QWidget*) {
            ++asked_;
            return answer_;
        };
        auto tray = std::make_unique<FakeTrayHost>(trayAvailable);
        // Taken before the host is moved away, since the unique_ptr is empty afterwards. The
        // fixture does not own the tray: the next MakeForm replaces it, and a test that resets
        // form_ must not use tray_ after that.
        tray_ = tray.get();
        hooks.Tray = std::move(tray);
        form_ = std::make_unique<TForm1>(*cycle_, std::move(hooks));
        form_->OnClosed = [this] { ++closed_; };
    }

    // Activation comes from the window system through the event loop, hence the wait; focus and
    // key events need an active window. Until then hasFocus() would be false for a field that was
    // just given the focus. A failed ASSERT leaves this helper and not the test that called it.
    void ShowActive() {
        form_->show();
        form_->activateWindow();
        ASSERT_TRUE(testsupport::WaitUntil([&] { return form_->isActiveWindow(); }));
    }

    template <typename Widget = QWidget>
    Widget* Child(const char* name) {
        // A missing name and a widget of another class both give null, so the type asked for is
        // part of the check. The failure is recorded with the name before the caller uses the
        // pointer, which tells what was looked for.
        auto* widget = form_->findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // Types each character as the keyboard delivers it (any character, not only ASCII).
    static void Type(QWidget* widget, const QString& text) {
        for (QChar character : text) {
            // The key code is 0 and the character travels as the event's text alone. sendEvent
            // hands it straight to the widget and returns once it is handled, so no focus is
            // needed and the result can be read at once.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
            QApplication::sendEvent(widget, &press);
        }
    }

    // The "Servidor" sheet's fields, as a user fills them in (security: 0 STARTTLS, 1 TLS,
    // 2 ninguna).
    void FillServerSheet(const QString& server, std::uint16_t port, int security,
                         const QString& user = {}, const QString& password = {},
                         const QString& caFile = {}) {
        // All six fields are written, with empty text for the arguments left out. A call with
        // three arguments therefore also clears user, password and CA file, whatever config.ini
        // had put there. This is a draft: nothing is saved until "Guardar" or "Iniciar".
        Child<QLineEdit>("Server")->setText(server);
        Child<QLineEdit>("Port")->setText(QString::number(port));
        Child<QComboBox>("Security")->setCurrentIndex(security);
        Child<QLineEdit>("User")->setText(user);
        Child<QLineEdit>("Password")->setText(password);
        Child<QLineEdit>("CaFile")->setText(caFile);
    }
    // Presses "Enviar prueba" and waits until the button is usable again.
    bool SendTestAndWait(int ms = 20000) {
        // click() runs the button's handler before it returns, so the button must already be
        // disabled on the next line. True means that the test mail ended within the time, not that
        // it was sent: the outcome has to be read from TestLines.
        auto* button = Child<QPushButton>("SendTest");
        button->click();
        EXPECT_FALSE(button->isEnabled()) << "no second test while one runs";
        return testsupport::WaitUntil([button] { return button->isEnabled(); }, ms);
    }
    // Splitting an empty memo gives a list with one empty string, so first() and last() have a
    // line to return even before a test mail has run.
    QStringList TestLines() {
        return Child<QPlainTextEdit>("TestSteps")->toPlainText().split('\n');
    }

    // The options sheet's fields filled in with usable values.
    void FillOptions() {
        // The period 5 differs from the 15 saved by SetUp, so a window filled in this way holds a
        // draft, which "Iniciar" saves before polling.
        Child<QLineEdit>("Edit1")->setText("me@example.org");
        Child<QLineEdit>("Edit2")->setText("you@example.net");
        Child<PeriodEdit>("Edit4")->SetText("5");
        Child<QLineEdit>("Edit5")->setText(emuleDir_);
    }

    // Finds the page by its object name and then its index, so the tabs may change places without
    // breaking a test.
    QString TabText(const char* sheet) {
        auto* tabs = Child<QTabWidget>("General");
        return tabs->tabText(tabs->indexOf(Child(sheet)));
    }

    QTemporaryDir dir_;
    bool cycleReadsPasswords_ = false;
    // Set before MakeForm when a test needs a lock of its own, for instance one that cannot be
    // made. It is shared, so the test can go on asking it for its text while the window uses it.
    std::shared_ptr<InstanceLock> pollLock_;  // null: the window's own
    QString emuleDir_;
    std::filesystem::path configIni_;
    std::unique_ptr<PollingCycle> cycle_;
    std::unique_ptr<TForm1> form_;
    FakeTrayHost* tray_ = nullptr;
    QString chosenDir_;
    QString chooserStart_;
    int asked_ = 0;               // closing with unsaved settings
    // Points at a variable of the test, which can change the answer between two attempts to close;
    // null counts as no.
    bool* quitAnswer_ = nullptr;  // closing while polling without a tray: quit?
    int* quitAsked_ = nullptr;
    // Cancel unless a test says otherwise, so closing with an unsaved draft is refused and the
    // window stays open.
    QMessageBox::StandardButton answer_ = QMessageBox::Cancel;
    std::vector<QUrl> opened_;
    int closed_ = 0;
};

struct Caption {
    const char* control;
    const char* shown;
};
// Captions as CaptionOf returns them, without the '&' of the mnemonic. The version stands here as
// a literal and has to change together with the program's.
const Caption kCaptions[] = {
    {"Button3", "Parar"},        {"Button2", "Iniciar"},      {"Label1", "Remitente:"},
    {"Label2", "Destinatario:"}, {"Label4", "Periodo:"},      {"Label5", "Directorio de eMule:"},
    {"Label6", "minutos"},       {"Label8", "Versión 0.5.2"},
};

// A caption as read, without its mnemonic marker.
QString CaptionOf(QWidget* widget) {
    // The widget must be a button or a label: whatever is not a button is taken for a label
    // without a further check. Every '&' is dropped, so an ampersand meant to be read would be
    // lost as well.
    QString text;
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        text = button->text();
    } else {
        text = qobject_cast<QLabel*>(widget)->text();
    }
    return text.remove('&');
}

// The interface's words from the start, the program's own version among them.
TEST_F(Form1Test, TheWindowSpeaksSpanishFromTheStartWithTheProgramsVersion) {
    // SetUp saves no language and the test chooses none, so what is compared here is the default.
    MakeForm();
    for (const Caption& caption : kCaptions) {
        EXPECT_EQ(CaptionOf(Child(caption.control)), QString(caption.shown)) << caption.control;
    }
    EXPECT_EQ(TabText("Intro"), "Introducción");
    EXPECT_EQ(TabText("Options"), "Opciones");
    EXPECT_EQ(TabText("TabSheet1"), "Acerca");
    EXPECT_FALSE(CaptionOf(Child("Label7")).isEmpty());
    // Ties the literal to the version the build defines. A new version has to be entered here, in
    // kCaptions and in the greetings of the about text, or these tests fail.
    EXPECT_EQ(QStringLiteral(TOLVANE_VERSION), "0.5.2");
}

// Every caption the window shows, tabs and the tray's menu included.
QStringList ShownTexts(QWidget* window, QMenu* trayMenu) {
    QStringList shown;
    // A label goes in twice, whole and line by line. The caller looks for list entries equal to a
    // text, so a label joining several texts with line breaks would not match any of them as a
    // whole.
    for (auto* label : window->findChildren<QLabel*>()) {
        shown << label->text().remove('&') << label->text().split('\n');
    }
    for (auto* button : window->findChildren<QAbstractButton*>()) {
        shown << button->text().remove('&');
    }
    for (auto* memo : window->findChildren<QPlainTextEdit*>()) {
        shown << memo->toPlainText().split('\n');
    }
    // The placeholder and not the value: what the user typed belongs to no language. Editors
    // inside compound fields, such as the period's, are line edits too and are found here.
    for (auto* field : window->findChildren<QLineEdit*>()) {
        shown << field->placeholderText();
    }
    for (auto* widget : window->findChildren<QWidget*>()) {
        shown << widget->toolTip() << widget->accessibleName();
    }
    for (auto* choice : window->findChildren<QComboBox*>()) {
        for (int i = 0; i < choice->count(); ++i) {
            shown << choice->itemText(i);
        }
    }
    for (auto* tabs : window->findChildren<QTabWidget*>()) {
        for (int i = 0; i < tabs->count(); ++i) {
            shown << tabs->tabText(i);
        }
    }
    // The menu may be null, in which case the list holds the window's texts alone.
    if (trayMenu != nullptr) {
        for (QAction* action : trayMenu->actions()) {
            shown << action->text();
        }
    }
    return shown;
}

// «Idioma» is part of the draft: "Guardar" saves it and every text of the window follows at
// once, the status, the about text and the tray's menu included.
TEST_F(Form1Test, IdiomaIsSavedWithTheDraftAndRelabelsTheOpenWindowAtOnce) {
    MakeForm();
    ShowActive();
    form_->Tray().KeepShown();
    auto* language = Child<QComboBox>("Language");
    Child<QTabWidget>("General")->setCurrentWidget(Child("Options"));
    // Picks the language by the key stored with the entry, not by its shown name. The button check
    // needs a language other than the saved one, as choosing the same again would leave nothing to
    // save. The ASSERT ends this lambda and not the test.
    const auto choose = [&](const char* key) {
        const int index = language->findData(QString::fromLatin1(key));
        ASSERT_GE(index, 0) << key;
        language->setCurrentIndex(index);
        EXPECT_TRUE(Child("SaveSettings")->isEnabled()) << "a language chosen is unsaved";
        Child<QPushButton>("SaveSettings")->click();
        // Widgets learn of a new language through posted events. Delivering them here completes
        // the relabelling before the captions are read.
        QCoreApplication::sendPostedEvents();
    };
    struct Case {
        const char* key;
        const char* button2;
        const char* label5;
        const char* options;
        const char* serverLabel;
    };
    // Each language differs from the one before, so each choice is a change that can be saved.
    // Spanish comes last: it shows that the window can come back to its first language, and it
    // leaves the process in the language the other tests expect.
    const Case cases[] = {
        {"en", "Start", "eMule directory:", "Options", "Server:"},
        {"fr", "Démarrer", "Répertoire d'eMule :", "Options", "Serveur :"},
        {"es", "Iniciar", "Directorio de eMule:", "Opciones", "Servidor:"},
    };
    for (const Case& c : cases) {
        choose(c.key);
        EXPECT_EQ(CaptionOf(Child("Button2")), QString(c.button2)) << c.key;
        EXPECT_EQ(CaptionOf(Child("Label5")), QString(c.label5)) << c.key;
        EXPECT_EQ(TabText("Options"), QString(c.options)) << c.key;
        EXPECT_EQ(CaptionOf(Child("ServerLabel")), QString(c.serverLabel)) << c.key;
        // The text is read as a property because labels and buttons share no class that has
        // text(). CaptionOf cannot be used, as it removes the very '&' looked for here.
        for (const char* caption : {"Label1", "ServerLabel", "AlertDelayCaption", "Button2"}) {
            EXPECT_TRUE(Child<QWidget>(caption)->property("text").toString().contains('&'))
                << c.key << ": " << caption << " keeps a mnemonic";
        }
        EXPECT_EQ(ReadSettings(configIni_).language, QString(c.key));
        if (QLatin1String(c.key) == QLatin1String("es")) {
            continue;
        }
        // No caption left in Spanish: any table text the language words differently.
        const QStringList shown = ShownTexts(form_.get(), form_->Tray().Menu());
        for (const int id : texts::AllIds()) {
            const QString spanish = texts::Translation(QStringLiteral("es"), id);
            // Texts that read the same in both languages are left out, since they may rightly be
            // on show. For the others, the Spanish text must not equal any caption, memo line,
            // hint, tooltip or menu entry collected above.
            if (spanish != texts::Translation(QString::fromLatin1(c.key), id)) {
                EXPECT_FALSE(shown.contains(spanish)) << c.key << ": " << spanish.toStdString();
            }
        }
    }
    form_->close();
    EXPECT_EQ(asked_, 0) << "choosing a language left unsaved settings";
}

// Qt layouts in the desktop's font: the window's least size is its content's, each sheet's
// captions are the buddies of its fields, the fields line up after the widest caption, and the
// keyboard goes through the rows in order.
TEST_F(Form1Test, TheWindowIsLaidOutInTheDesktopsFontWithBuddiesAndRowOrder) {
    MakeForm();
    EXPECT_EQ(form_->windowTitle(), "Tolvane");
    EXPECT_EQ(form_->font(), QApplication::font());
    for (QWidget* widget : form_->findChildren<QWidget*>()) {
        // WA_SetFont marks a widget that was given a font of its own. pixelSize() is -1 for a font
        // sized in points, so a widget fails here when its font was set in pixels and could not
        // follow the desktop's size.
        EXPECT_FALSE(widget->testAttribute(Qt::WA_SetFont) && widget->font().pixelSize() > 0)
            << widget->objectName().toStdString() << ": a font of fixed pixels";
    }
    EXPECT_TRUE(form_->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(form_->windowIcon().isNull());
    EXPECT_EQ(Child<QTabWidget>("General")->currentWidget(), Child("Intro"));
    ASSERT_NE(form_->layout(), nullptr);
    // The least size comes from the layout and not from a number written in the window, so it
    // grows with the font and the length of the captions.
    EXPECT_EQ(form_->minimumSizeHint(), form_->layout()->totalMinimumSize());
    ShowActive();
    EXPECT_GE(form_->width(), form_->minimumSizeHint().width());
    EXPECT_GE(form_->height(), form_->minimumSizeHint().height());

    const struct {
        const char* caption;
        const char* field;
    } rows[] = {{"Label1", "Edit1"},
                {"Label2", "Edit2"},
                {"Label4", "Edit4"},
                {"Label5", "Edit5"},
                {"LanguageLabel", "Language"},
                {"ServerLabel", "Server"},
                {"PortLabel", "Port"},
                {"SecurityLabel", "Security"},
                {"UserLabel", "User"},
                {"PasswordLabel", "Password"},
                {"CaFileLabel", "CaFile"},
                {"FingerprintLabel", "Fingerprint"},
                {"AlertDelayCaption", "AlertDelay"}};
    auto* tabs = Child<QTabWidget>("General");
    for (const auto& row : rows) {
        auto* caption = Child<QLabel>(row.caption);
        QWidget* field = Child(row.field);
        EXPECT_EQ(caption->buddy(), field) << row.caption;
    }
    // The sheet must be the current one before positions are compared: a page not yet shown may
    // not have been laid out.
    tabs->setCurrentWidget(Child("Options"));
    for (const char* field : {"Edit1", "Edit2", "Edit4", "Edit5", "Language"}) {
        EXPECT_EQ(Child(field)->mapTo(form_.get(), QPoint()).x(),
                  Child("Edit1")->mapTo(form_.get(), QPoint()).x())
            << field;
    }
    for (const char* caption : {"Label1", "Label2", "Label4", "Label5", "LanguageLabel"}) {
        // Maps the caption's right edge, x = its width, into window coordinates. It has to lie
        // left of the fields' common left edge, so that no caption reaches into its field.
        EXPECT_LT(Child(caption)->mapTo(form_.get(), QPoint(Child(caption)->width(), 0)).x(),
                  Child("Edit1")->mapTo(form_.get(), QPoint()).x())
            << caption;
        EXPECT_LE(Child<QLabel>(caption)->sizeHint().width(), Child(caption)->width()) << caption;
    }
    // An address with a display name shows whole.
    Child<QLineEdit>("Edit1")->setText("José Pérez Fernández <jose.perez.fernandez@example.org>");
    // The longer address changes the size the layout asks for. The posted layout requests are
    // delivered first, so that adjustSize works with the new size hints and not with the old ones.
    QCoreApplication::sendPostedEvents();
    form_->adjustSize();
    auto* sender = Child<QLineEdit>("Edit1");
    EXPECT_GE(sender->width(), sender->fontMetrics().horizontalAdvance(sender->text()));

    // Tab order of the options sheet: by rows.
    const QStringList expected{"Edit1",   "Edit2",    "Edit4",           "Edit5",
                               "Button4", "Language", "StartWithSession"};
    QStringList order;
    QWidget* widget = Child("Edit1");
    // The focus chain is a ring that also holds labels, containers and the editors inside compound
    // fields. Climbing from each widget to its parents turns such an inner editor into the field
    // it belongs to, and a name that repeats in a row counts once. The limit of 80 steps ends the
    // walk when an expected field is not in the chain, and the comparison then shows how far it
    // came.
    for (int steps = 0; steps < 80 && order.size() < expected.size(); ++steps) {
        for (QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
            const QString name = w->objectName();
            if (expected.contains(name) && (order.isEmpty() || order.last() != name)) {
                order.append(name);
                break;
            }
        }
        widget = widget->nextInFocusChain();
    }
    EXPECT_EQ(order, expected);
}

// The fields edit a draft: the cycle and config.ini see it only after "Guardar", and closing
// with a draft asks first.
TEST_F(Form1Test, FieldsAreADraftThatGuardarSavesAndClosingAsksAbout) {
    MakeForm();
    EXPECT_EQ(Child<QLineEdit>("Edit1")->text(), "me@example.org");
    EXPECT_EQ(Child<QLineEdit>("Edit2")->text(), "you@example.net");
    EXPECT_EQ(Child<PeriodEdit>("Edit4")->Text(), "15");
    EXPECT_EQ(Child<QLineEdit>("Edit5")->text(), emuleDir_);

    ShowActive();
    QTest::keyClicks(Child("Edit1"), "x");
    Child<QLineEdit>("Edit2")->setText("other@example.com");
    Child<PeriodEdit>("Edit4")->SetText("quince");
    Child<QLineEdit>("Edit5")->setText("/home/u/.aMule/");
    EXPECT_EQ(cycle_->Fields.sender, "me@example.org");
    // answer_ is still Cancel: close() returns false, the question was asked once, and neither the
    // cycle nor the file has seen the draft.
    EXPECT_FALSE(form_->close()) << "the user cancelled";
    EXPECT_EQ(asked_, 1);
    EXPECT_EQ(ReadSettings(configIni_).sender, "me@example.org");

    answer_ = QMessageBox::Save;
    EXPECT_TRUE(form_->close());
    EXPECT_TRUE(form_->isHidden());
    EXPECT_EQ(closed_, 1);
    EXPECT_EQ(cycle_->Fields.sender, "me@example.orgx");

    const Settings saved = ReadSettings(configIni_);
    EXPECT_EQ(saved.sender, "me@example.orgx");
    EXPECT_EQ(saved.recipient, "other@example.com");
    EXPECT_EQ(saved.period, "quince");  // free text is written back as shown
    EXPECT_EQ(saved.emuleDir, "/home/u/.aMule/");
}

// A new user sees the examples as grey hints; closing saves none of them.
TEST_F(Form1Test, ExamplesAreHintsNeverValuesNorSaved) {
    // Points the fixture at a file that does not exist, before MakeForm. The settings saved by
    // SetUp stay in the other config.ini and do not reach this window.
    configIni_ = ToPath(dir_.filePath("fresh/config.ini"));
    std::filesystem::create_directories(configIni_.parent_path());
    MakeForm();
    ShowActive();
    const struct {
        const char* field;
        int example;
    } cases[] = {{"Edit1", texts::DefaultSender},
                 {"Edit2", texts::DefaultRecipient},
                 {"Edit5", texts::DefaultEmuleDir}};
    for (const auto& c : cases) {
        auto* edit = Child<QLineEdit>(c.field);
        EXPECT_EQ(edit->text(), "") << c.field;
        EXPECT_EQ(edit->placeholderText(), LoadQText(c.example)) << c.field;
    }
    auto* period = Child<PeriodEdit>("Edit4");
    EXPECT_EQ(period->Text(), "");
    EXPECT_EQ(period->findChild<QLineEdit*>()->placeholderText(), LoadQText(texts::DefaultPeriod));
    EXPECT_TRUE(form_->close());
    const IniContent ini = IniFile(configIni_).Read();
    for (const char* key : {"expediteur", "destinataire", "periode", "emule"}) {
        // The default "?" tells a key that is absent from one that is present but empty. Reading
        // back "?" shows that the key was not written at all, not even with an empty value.
        EXPECT_EQ(ini.ReadString("config", key, "?"), "?") << key;
    }
}

// "Iniciar" with a wrong field: a message naming the field by its label, the focus on it, and
// no polling.
TEST_F(Form1Test, EachWrongFieldBlocksIniciarWithItsMessageAndFocus) {
    const struct {
        const char* field;
        const char* value;
        const char* label;
    } cases[] = {
        {"Edit1", "", "«Remitente»"},
        {"Edit2", "nadie", "«Destinatario»"},
        {"Edit4", "0", "«Periodo»"},
        {"Edit5", "/nowhere/", "«Directorio de eMule»"},
        {"Port", "0", "«Puerto»"},
        // Refused by the mail layer's parser: the window still names and focuses the field.
        {"Fingerprint", "abcd", "«Huella SHA-256»"},
        {"CaFile", "/nowhere/ca.pem", "«Archivo CA»"},
    };
    for (const auto& c : cases) {
        // A new window for each case starts again from config.ini, so the wrong value typed in the
        // case before is gone and the field under test is the one to blame.
        MakeForm();
        ShowActive();
        Child<QLineEdit>("Server")->setText("smtp.example.org");
        if (QString(c.field) == "Edit4") {
            Child<PeriodEdit>(c.field)->SetText(c.value);
        } else {
            Child<QLineEdit>(c.field)->setText(c.value);
        }
        // Goes to the first sheet before the click. The field is then out of sight, and the check
        // at the end of the case proves that the refusal itself brought its sheet to the front.
        Child<QTabWidget>("General")->setCurrentIndex(0);
        Child<QPushButton>("Button2")->click();
        EXPECT_FALSE(cycle_->Polling()) << c.field;
        QMessageBox* box = form_->RefusalBox();
        ASSERT_NE(box, nullptr) << c.field;
        EXPECT_TRUE(box->isVisible()) << c.field;
        EXPECT_TRUE(box->text().contains(QString::fromUtf8(c.label))) << box->text().toStdString();
        box->accept();
        QWidget* field = Child(c.field);
        // The focus moves once the box has closed and the window is active again, so it is waited
        // for. In a compound field such as Edit4 the focus may sit on the editor inside, which is
        // why a child of the field counts as well.
        EXPECT_TRUE(testsupport::WaitUntil([&] {
            QWidget* focus = QApplication::focusWidget();
            return focus == field || (focus != nullptr && field->isAncestorOf(focus));
        })) << c.field;
        EXPECT_TRUE(field->isVisible()) << c.field << ": its sheet is shown";
    }
}

// "Iniciar"/"Parar" on every sheet; "Guardar"/"Descartar" only on the sheets with settings.
// While polling runs the settings stay editable, and what "Guardar" keeps is the next cycle's
// (said on the status).
TEST_F(Form1Test, SettingsStayEditableWhilePollingAndGuardarAppliesAtTheNextCycle) {
    MakeForm();
    ShowActive();
    auto* start = Child<QPushButton>("Button2");
    auto* stop = Child<QPushButton>("Button3");
    auto* tabs = Child<QTabWidget>("General");
    for (int sheet = 0; sheet < tabs->count(); ++sheet) {
        tabs->setCurrentIndex(sheet);
        const QString name = tabs->currentWidget()->objectName();
        EXPECT_TRUE(start->isVisible()) << name.toStdString();
        // These three sheets hold settings. On the others the two buttons are hidden, while
        // "Iniciar" stays visible on every sheet the loop visits.
        const bool settings = name == "Options" || name == "ServerSheet" || name == "Alerts";
        EXPECT_EQ(Child("SaveSettings")->isVisible(), settings) << name.toStdString();
        EXPECT_EQ(Child("DiscardSettings")->isVisible(), settings) << name.toStdString();
    }

    QTest::mouseClick(start, Qt::LeftButton);
    ASSERT_TRUE(cycle_->Polling());
    // isHidden() tells that the button itself was hidden, whatever its parents do; isVisible()
    // also needs every parent to be shown. The pair shows that "Parar" has taken the place of
    // "Iniciar".
    EXPECT_TRUE(start->isHidden());
    EXPECT_TRUE(stop->isVisible());
    for (const char* field :
         {"Edit1", "Edit2", "Edit4", "Edit5", "Button4", "Server", "AlertCompleted", "SendTest"}) {
        EXPECT_TRUE(Child(field)->isEnabled()) << field;
    }
    tabs->setCurrentWidget(Child("Options"));
    Child<QLineEdit>("Edit2")->setText("later@example.net");
    EXPECT_EQ(cycle_->Fields.recipient, "you@example.net") << "a draft until Guardar";
    auto* status = Child<QLabel>("StatusLabel");
    EXPECT_TRUE(status->text().contains(LoadQText(texts::StatusUnsavedWhilePolling)))
        << status->text().toStdString();
    Child<QPushButton>("SaveSettings")->click();
    // The cycle has the new recipient as soon as "Guardar" returns, yet polling was not stopped
    // and started again. The status says that it applies from the next cycle and names the new
    // address.
    EXPECT_EQ(cycle_->Fields.recipient, "later@example.net");
    EXPECT_TRUE(status->text().contains(LoadQText(texts::StatusAppliesNextCycle)))
        << status->text().toStdString();
    EXPECT_TRUE(status->text().contains("later@example.net")) << status->text().toStdString();
    EXPECT_TRUE(cycle_->Polling());

    QTest::mouseClick(stop, Qt::LeftButton);
    EXPECT_FALSE(cycle_->Polling());
    EXPECT_TRUE(start->isVisible());
    EXPECT_TRUE(stop->isHidden());
    EXPECT_TRUE(status->text().startsWith(LoadQText(texts::StatusStopped)))
        << status->text().toStdString();
}

// The window polls under the settings file's lock: held by another program, "Iniciar" says so
// and does not start; once free, polling holds it and "Parar" lets it go.
TEST_F(Form1Test, IniciarPollsOnlyUnderTheSettingsFilesLock) {
    MakeForm();
    ShowActive();
    // The other holder is a second lock object in this same process. The refusal is therefore
    // expected to show the test's own process number, next to the path of the settings file.
    auto other = std::make_unique<InstanceLock>(configIni_);
    ASSERT_TRUE(other->TryLock());
    Child<QPushButton>("Button2")->click();
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] { return form_->RefusalBox() != nullptr && form_->RefusalBox()->isVisible(); }));
    const QString refusal = form_->RefusalBox()->text();
    EXPECT_TRUE(refusal.contains(QString("(proceso %1)").arg(QCoreApplication::applicationPid())))
        << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(QString::fromStdString(configIni_.string())));
    EXPECT_FALSE(cycle_->Polling());
    form_->RefusalBox()->close();

    // Destroying the object gives the lock back, and the same window can then start without being
    // made anew.
    other.reset();
    Child<QPushButton>("Button2")->click();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return cycle_->Polling(); }));
    // A third lock object asks from outside whether the file is held. It fails to lock while the
    // window polls and succeeds right after "Parar", which shows that the lock is tied to polling
    // and not to the life of the window.
    InstanceLock probe(configIni_);
    EXPECT_FALSE(probe.TryLock()) << "polling without the lock";
    Child<QPushButton>("Button3")->click();
    EXPECT_TRUE(probe.TryLock()) << "stopped, the window still holds the lock";
}

// As the command-line modes do, the window polls without a lock file it cannot make, and says
// that a second program would not be kept out.
TEST_F(Form1Test, PollingWithoutALockFileSaysSoInTheStatus) {
    // An ordinary file stands where the lock's folder should be, so the folder cannot be made and
    // there can be no lock file in it. Polling starts all the same.
    const auto notAFolder = ToPath(dir_.filePath("state-is-a-file"));
    std::ofstream(notAFolder) << "x";
    pollLock_ = std::make_shared<InstanceLock>(configIni_, QStringLiteral("poll"), notAFolder);
    MakeForm();
    ShowActive();
    Child<QPushButton>("Button2")->click();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return cycle_->Polling(); }));
    auto* status = Child<QLabel>("StatusLabel");
    EXPECT_TRUE(status->text().contains(pollLock_->UnusableText())) << status->text().toStdString();
    Child<QPushButton>("Button3")->click();
    // The notice belongs to polling: once "Parar" is pressed the status no longer carries it.
    EXPECT_FALSE(status->text().contains(pollLock_->UnusableText()))
        << status->text().toStdString();
}

TEST_F(Form1Test, DescartarShowsTheSavedValuesAgain) {
    MakeForm();
    ShowActive();
    // Given without a trailing slash, as a chooser may return it. The field is expected to show it
    // with one, like the saved directory.
    chosenDir_ = dir_.filePath("other");
    Child<QTabWidget>("General")->setCurrentWidget(Child("Options"));
    QTest::mouseClick(Child("Button4"), Qt::LeftButton);
    EXPECT_EQ(chooserStart_, emuleDir_) << "the chooser opens at the field's directory";
    const QString chosen = dir_.filePath("other") + "/";
    EXPECT_EQ(Child<QLineEdit>("Edit5")->text(), chosen);
    chosenDir_.clear();  // a cancelled chooser changes nothing
    // Calls the handler directly with an empty answer, which stands for a cancelled chooser. The
    // directory chosen before has to stay in the field.
    Child<OptionsSheet>("Options")->Button4Click();
    EXPECT_EQ(Child<QLineEdit>("Edit5")->text(), chosen);
    Child<QLineEdit>("Port")->setText("2525");
    EXPECT_TRUE(Child("SaveSettings")->isEnabled());

    // One click undoes changes on two sheets, the directory and the port. With the draft equal to
    // the saved values again, "Guardar" is disabled and closing asks nothing.
    Child<QPushButton>("DiscardSettings")->click();
    EXPECT_EQ(Child<QLineEdit>("Edit5")->text(), emuleDir_);
    EXPECT_EQ(Child<QLineEdit>("Port")->text(), "");
    EXPECT_FALSE(Child("SaveSettings")->isEnabled());
    EXPECT_TRUE(form_->close());
    EXPECT_EQ(asked_, 0) << "nothing was left to save";
}

// A trial on "Servidor" (a server, a port, a password) leaves config.ini as it was, byte for
// byte, until "Guardar"; the test mail still goes with the typed values.
TEST_F(Form1Test, ATrialOnServidorChangesNothingSavedUntilGuardar) {
    const auto bytes = [this] {
        std::ifstream file(configIni_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    };
    FakeSmtpServer smtp;
    MakeForm();
    ShowActive();
    const std::string before = bytes();
    // Security 2 means no encryption, and the user is left empty, so no login takes place. The
    // password is typed to see that a trial leaves it out of the file, not to be used.
    FillServerSheet("127.0.0.1", smtp.Port(), 2, "", "trial password");
    Child<QLineEdit>("Password")->setFocus();
    Child<QLineEdit>("Edit1")->setFocus();  // leaving the password field stores nothing
    ASSERT_TRUE(SendTestAndWait());
    ASSERT_EQ(smtp.Messages().size(), 1u);
    // Compares the raw bytes and not the settings read back, so a file rewritten with the same
    // values but another order or other line ends would fail as well.
    EXPECT_EQ(bytes(), before);
    EXPECT_EQ(cycle_->Fields.server, "");

    Child<QPushButton>("SaveSettings")->click();
    EXPECT_EQ(cycle_->Fields.server, "127.0.0.1");
    const Settings saved = ReadSettings(configIni_);
    EXPECT_EQ(saved.server, "127.0.0.1");
    EXPECT_EQ(saved.port, QString::number(smtp.Port()));
    // The third choice of «Seguridad» is stored as the word "aucune", not as its index 2.
    EXPECT_EQ(saved.security, "aucune");
    EXPECT_EQ(Child<QLineEdit>("Password")->text(), "") << "a saved password is not shown again";
}

// The keyring half of the trial: this test runs again in a private D-Bus session of its own
// with an unlocked gnome-keyring (a fresh process, so that nothing has reached another session
// bus before), and secret-tool reads what the window left there.
class PrivateKeyring {
  public:
    // Set for the process started by RunInside. Its presence alone counts, whatever its value, and
    // keeps that process from starting yet another session.
    static constexpr const char* kInside = "TOLVANE_TEST_IN_PRIVATE_KEYRING";
    static bool Inside() { return qEnvironmentVariableIsSet(kInside); }

    // Runs the current test again inside the session; its output and whether it passed.
    static bool RunInside(const QString& runSession, const QString& home, QString& output) {
        // Asks the test framework for the running test's name, so that the new process runs this
        // one test and the macro can be used in any test without an argument.
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        QDir().mkpath(home);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kInside, "1");
        // Home, data and configuration directories all point into the test's temporary directory,
        // so a keyring made there does not touch the user's own. The bus address is removed for
        // the same reason: the new process must use the session that is started for it.
        env.insert("HOME", home);
        env.insert("XDG_DATA_HOME", home + "/.local/share");
        env.insert("XDG_CONFIG_HOME", home + "/.config");
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        QProcess run;
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(runSession,
                  {"--", "sh", TOLVANE_SOURCE_DIR "/tests/support/in_private_keyring.sh",
                   QCoreApplication::applicationFilePath(),
                   QString("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name())});
        // Waits two minutes at most. A run that took too long, crashed or returned something other
        // than 0 counts as failed; its output is handed back in each case, so that the outer test
        // can show it.
        const bool ended = run.waitForFinished(120000);
        output = QString::fromUtf8(run.readAll());
        return ended && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0;
    }

    // secret-tool with |args|; its standard output.
    static QByteArray SecretTool(const QStringList& args, const QByteArray& input = {}) {
        QProcess tool;
        tool.start("secret-tool", args);
        tool.write(input);
        // Closing the channel marks the end of the input. A command that reads a secret from there
        // would otherwise go on waiting for more.
        tool.closeWriteChannel();
        EXPECT_TRUE(tool.waitForFinished(30000)) << args.join(' ').toStdString();
        return tool.readAllStandardOutput();
    }
    // Every item of the program's service, with its secret and its times, as secret-tool
    // lists them: an item written again, even with the same secret, shows as changed.
    static std::string Dump() {
        return SecretTool({"search", "--all", "--unlock", "server", "tolvane"}).toStdString();
    }
    static QByteArray Lookup(const QString& user) {
        // Empty when there is no such entry, which the tests use to show that nothing was stored
        // for a user.
        return SecretTool({"lookup", "server", "tolvane", "user", user});
    }
    static void Store(const QString& user, const QByteArray& secret) {
        // The secret goes in through standard input and the attributes as arguments. "server" and
        // "user" are the ones by which Lookup finds the entry again; Dump searches by "server"
        // alone.
        SecretTool({"store", "--label=tolvane", "xdg:schema", "org.qt.keychain", "server",
                    "tolvane", "type", "plaintext", "user", user},
                   secret);
    }
};

// Outside the private session: the test needs these tools, runs again inside it and passes
// when it passed there. Inside, the test goes on.
#define RUN_IN_PRIVATE_KEYRING()                                                          \
    if (!PrivateKeyring::Inside()) {                                                      \
        REQUIRE_TOOL(runSession, "dbus-run-session");                                     \
        REQUIRE_TOOL(dbusSend, "dbus-send");                                              \
        REQUIRE_TOOL(keyringDaemon, "gnome-keyring-daemon");                              \
        REQUIRE_TOOL(secretTool, "secret-tool");                                          \
        REQUIRE_AIOSMTPD();                                                               \
        REQUIRE_TOOL(openssl, TestCertificates::kOpenssl);                                \
        QString output;                                                                   \
        EXPECT_TRUE(PrivateKeyring::RunInside(runSession, dir_.filePath("home"), output)) \
            << output.toStdString();                                                      \
        return;                                                                           \
    }

// A password typed on "Servidor" logs the test mail in and stays in memory: the keyring holds
// the stored password, item for item and byte for byte, until "Guardar" writes the typed one.
TEST_F(Form1Test, ATrialWithATypedPasswordLeavesTheKeyringAsItWasUntilGuardar) {
    // Comes first in the test: outside the private session it returns here, so that nothing below
    // touches the user's keyring.
    RUN_IN_PRIVATE_KEYRING();
    TestCertificates certificates;
    ASSERT_TRUE(certificates.Make()) << certificates.Error();
    AiosmtpdPeer peer;
    AiosmtpdPeer::Submission options;
    options.cert = certificates.ServerCert();
    options.key = certificates.ServerKey();
    options.user = "monitor";
    // The server accepts the typed password and not the one stored next. A mail that arrives
    // therefore proves which of the two was used.
    options.password = "typed one";
    ASSERT_TRUE(peer.Start(options));
    const QString key = "monitor@localhost";
    PrivateKeyring::Store(key, "stored one");
    const std::string before = PrivateKeyring::Dump();
    // Makes sure that the listing shows both the secret and the time of its last change. Without
    // them, two equal listings would not prove that the entry was left alone.
    ASSERT_NE(before.find("secret = stored one"), std::string::npos) << before;
    ASSERT_NE(before.find("modified = "), std::string::npos) << before;
    const auto bytes = [this] {
        std::ifstream file(configIni_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    };
    const std::string configBefore = bytes();

    MakeForm();
    ShowActive();
    FillServerSheet("localhost", peer.Port(), 0, "monitor", "", certificates.CaFile());
    // Typed with key events after the sheet was filled in with an empty password, so the field
    // goes through the same steps as under a user's hands.
    Type(Child("Password"), "typed one");
    Child<QLineEdit>("Edit1")->setFocus();  // leaving the password field stores nothing
    ASSERT_TRUE(SendTestAndWait());
    EXPECT_EQ(TestLines().last(), "✔ enviado a localhost") << TestLines().join('\n').toStdString();
    EXPECT_EQ(peer.CommandsLog(), "AUTH PLAIN monitor\nMAIL me@example.org tls=True\n")
        << "the test mail logged in with the typed password";
    // A write would happen in the background, so the event loop runs for a moment before the
    // listing is compared. Compared at once, it could be equal just because the write had not
    // ended.
    testsupport::RunEventLoopFor(200);  // a store, had one started, would have ended by now
    EXPECT_EQ(PrivateKeyring::Dump(), before);
    EXPECT_EQ(bytes(), configBefore);

    // The same window does reach this keyring: "Guardar" writes the typed password there.
    Child<QPushButton>("SaveSettings")->click();
    // "Guardar" returns before the keyring has the new secret, hence the wait of up to ten
    // seconds.
    EXPECT_TRUE(
        testsupport::WaitUntil([&] { return PrivateKeyring::Lookup(key) == "typed one"; }, 10000));
    EXPECT_EQ(ReadSettings(configIni_).user, "monitor");
}

// alice's login is saved with her password; carol typed in "Usuario" without a password gets
// neither alice's password nor her entry: "Iniciar" and "Enviar prueba" refuse and name the
// field, nothing reaches the server, and the keyring and config.ini stay as they were.
TEST_F(Form1Test, ADraftWithAnotherUserIsRefusedAndTheSavedLoginKeepsItsPassword) {
    RUN_IN_PRIVATE_KEYRING();
    TestCertificates certificates;
    ASSERT_TRUE(certificates.Make()) << certificates.Error();
    const struct {
        const char* name;
        const char* entry;  // alice's keyring entry, or none: her password is in config.ini
    } cases[] = {
        {"entry keyed as older versions did", "alice@example.org@Localhost"},
        {"entry under its parsed key", "alice@example.org@localhost"},
        {"password in config.ini", nullptr},
    };
    // The refusal names the user as typed and the server as it is saved, with its capital letter.
    // Both the test mail and "Iniciar" are expected to give this same text.
    const QString refusal = QString::fromUtf8(
        "«Contraseña»: no hay contraseña guardada para carol@example.org en Localhost");
    // Set before MakeForm, so that the cycle looks for passwords in the keyring and then in
    // config.ini. Without it, the places where alice's password is kept would not be tried the way
    // the program does.
    cycleReadsPasswords_ = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the private keyring between cases. An entry left by the case before could
        // otherwise supply a password in a case that has none in the keyring.
        PrivateKeyring::SecretTool({"clear", "server", "tolvane"});
        AiosmtpdPeer peer;
        AiosmtpdPeer::Submission options;
        options.cert = certificates.ServerCert();
        options.key = certificates.ServerKey();
        options.user = "alice@example.org";
        options.password = "alice's";
        ASSERT_TRUE(peer.Start(options));
        Settings saved = ReadSettings(configIni_);
        // The capital letter matters to the first two cases: one entry is stored under
        // "@Localhost" as written, the other under "@localhost". In both, carol must be refused
        // and the entry must keep its name and secret.
        saved.server = "Localhost";
        saved.port = QString::number(peer.Port());
        saved.user = "alice@example.org";
        saved.caFile = certificates.CaFile();
        SaveSettings(configIni_, saved);
        // Takes out any password in the file, so that each case has exactly one place where
        // alice's password can be found.
        IniFile(configIni_).RemoveKey("config", "motdepasse");
        if (c.entry != nullptr) {
            PrivateKeyring::Store(c.entry, "alice's");
        } else {
            IniFile(configIni_).WriteString("config", "motdepasse", "alice's");
            // Leaves the file readable and writable by its owner alone once it holds a password.
            std::filesystem::permissions(configIni_, std::filesystem::perms::owner_read |
                                                         std::filesystem::perms::owner_write);
        }
        // Both snapshots are taken after the case is set up and before the window exists, so a
        // change made merely by opening the window would show up as well.
        const std::string keyringBefore = PrivateKeyring::Dump();
        std::ifstream file(configIni_, std::ios::binary);
        const std::string configBefore(std::istreambuf_iterator<char>(file), {});

        MakeForm();
        ShowActive();
        // The user is the one thing changed. The password field stays empty, as a saved password
        // is not shown, so the draft pairs carol with no password of her own.
        Child<QLineEdit>("User")->setText("carol@example.org");
        ASSERT_TRUE(SendTestAndWait());
        EXPECT_TRUE(TestLines().join('\n').contains(refusal))
            << TestLines().join('\n').toStdString();
        Child<QPushButton>("Button2")->click();
        ASSERT_TRUE(testsupport::WaitUntil(
            [&] { return form_->RefusalBox() != nullptr && form_->RefusalBox()->isVisible(); }));
        EXPECT_TRUE(form_->RefusalBox()->text().startsWith(refusal))
            << form_->RefusalBox()->text().toStdString();
        EXPECT_FALSE(cycle_->Polling());

        testsupport::RunEventLoopFor(200);  // a move, had one started, would have ended by now
        // An empty log means that no login was tried and no mail was begun, not merely that the
        // server refused them.
        EXPECT_EQ(peer.CommandsLog(), "") << "nothing was sent as carol";
        EXPECT_EQ(PrivateKeyring::Dump(), keyringBefore);
        EXPECT_EQ(PrivateKeyring::Lookup("carol@example.org@localhost"), "");
        std::ifstream after(configIni_, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(after), {}), configBefore);
        form_->RefusalBox()->close();
        // The window goes before the cycle it refers to, and both before the peer, which is
        // destroyed at the end of this turn of the loop.
        form_.reset();
        cycle_.reset();
    }
}

// Standard buttons and dialogs speak the chosen language too (Qt's own translations,
// qt6-translations-l10n); Spanish by default.
TEST(QtTranslations, StandardButtonsSpeakTheChosenLanguage) {
    // Spanish is in force as soon as the translations are installed, before any language is
    // chosen.
    ASSERT_TRUE(InstallQtTranslations(*QCoreApplication::instance()));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancelar");
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Open"), "Abrir");
    const struct {
        const char* language;
        const char* cancel;
    } cases[] = {{"fr", "Annuler"}, {"en", "Cancel"}, {"es", "Cancelar"}};
    // The lookups use Qt's own contexts, so they find the library's catalogues and not the
    // program's texts. Spanish is the last case and stays in force for the tests that follow.
    for (const auto& c : cases) {
        ApplyLanguage(QString::fromLatin1(c.language));
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), c.cancel) << c.language;
    }
}

// "1 minuto", "5 minutos": beside the period and the alerts' delay, as the value changes; and
// the port takes digits up to 65535 only.
TEST_F(Form1Test, MinutesAgreeWithTheirNumberAndThePortTakesDigitsOnly) {
    MakeForm();
    ShowActive();
    const struct {
        const char* period;
        const char* word;
    } cases[] = {{"1", "minuto"}, {"5", "minutos"}, {"", "minutos"}, {"-1", "minuto"}};
    // The word follows the number in the text: 1 and -1 take the singular, 5 the plural. An empty
    // field, which has no number, takes the plural too.
    for (const auto& c : cases) {
        Child<PeriodEdit>("Edit4")->SetText(c.period);
        EXPECT_EQ(Child<QLabel>("Label6")->text(), c.word) << c.period;
    }
    auto* delay = Child<QSpinBox>("AlertDelay");
    delay->setValue(1);
    EXPECT_EQ(Child<QLabel>("AlertMinutes")->text(), "minuto");
    delay->setValue(2);
    EXPECT_EQ(Child<QLabel>("AlertMinutes")->text(), "minutos");

    Child<QLineEdit>("Server")->setText("smtp.example.org");
    auto* port = Child<QLineEdit>("Port");
    port->setFocus();
    // Letters are dropped one at a time without ending the input: of "58a7x" the field keeps 5, 8
    // and 7.
    QTest::keyClicks(port, "58a7x");
    EXPECT_EQ(port->text(), "587");
    port->setText("6553");
    // Puts the cursor after the last digit without selecting anything, so that the next key adds
    // to the text. A 6 would make 65536, one too many, and is refused; a 5 makes 65535, the
    // highest port, and is taken.
    port->end(false);
    QTest::keyClicks(port, "6");
    EXPECT_EQ(port->text(), "6553") << "65535 at most";
    QTest::keyClicks(port, "5");
    EXPECT_EQ(port->text(), "65535");
}

// Five sheets, every tab whole in the tab bar: the window grows rather than scroll them.
TEST_F(Form1Test, EveryTabIsReadableWithoutScrolling) {
    MakeForm();
    ShowActive();
    auto* tabs = Child<QTabWidget>("General")->tabBar();
    ASSERT_EQ(tabs->count(), 5);
    for (int i = 0; i < tabs->count(); ++i) {
        // The right edge of each tab lies within the bar, and each tab is at least as wide as its
        // own text, so it is neither scrolled out of sight nor shortened.
        EXPECT_LE(tabs->tabRect(i).right(), tabs->width()) << tabs->tabText(i).toStdString();
        EXPECT_GE(tabs->tabRect(i).width(), tabs->fontMetrics().horizontalAdvance(tabs->tabText(i)))
            << tabs->tabText(i).toStdString();
    }

    // No caption is cut, on any sheet: each sheet is measured shown; the texts that wrap (the
    // status, the guide, a heading) take the height their lines need.
    for (int sheet = 0; sheet < Child<QTabWidget>("General")->count(); ++sheet) {
        // Each sheet is made current and its posted events are delivered before measuring, because
        // a page that was not shown has no reliable sizes.
        Child<QTabWidget>("General")->setCurrentIndex(sheet);
        QCoreApplication::sendPostedEvents();
        for (QLabel* label :
             Child<QTabWidget>("General")->currentWidget()->findChildren<QLabel*>()) {
            if (!label->isVisible() || label->text().isEmpty()) {
                continue;
            }
            const std::string text = label->text().toStdString();
            // A wrapping label may be narrower than its text, so its height is compared with what
            // its lines need at the present width. A label that does not wrap must have its full
            // size in both directions.
            if (label->wordWrap()) {
                EXPECT_GE(label->height(), label->heightForWidth(label->width())) << text;
            } else {
                EXPECT_LE(label->sizeHint().width(), label->width()) << text;
                EXPECT_LE(label->sizeHint().height(), label->height()) << text;
            }
        }
    }
    for (QAbstractButton* box : form_->findChildren<QCheckBox*>()) {
        EXPECT_LE(box->sizeHint().width(), box->width()) << box->text().toStdString();
    }
    auto* options = Child("Options");
    Child<QTabWidget>("General")->setCurrentWidget(options);  // its size in the window
    const auto left = [&](const char* field) { return Child(field)->mapTo(options, QPoint()).x(); };
    for (const char* field : {"Edit1", "Edit2", "Edit4", "Edit5"}) {
        EXPECT_EQ(left(field), left("Edit1")) << field;
    }
    // The right edge of each of these, its left edge plus its width, has to stay inside the sheet;
    // comparing left edges alone would miss a field that runs out of it.
    for (const char* field : {"Edit1", "Edit2", "Label6", "Edit5", "Button4"}) {
        EXPECT_LE(left(field) + Child(field)->width(), options->width()) << field;
    }
}

// A long status is shown whole: wrapped at the sheet's width, selectable, every line.
TEST_F(Form1Test, ALongStatusIsShownWholeWrappedAndSelectable) {
    MakeForm();
    ShowActive();
    auto* line = Child<QLabel>("StatusLabel");
    // Sixty times eight characters makes 480, far more than one line of the sheet can hold.
    const QString warning = QString("palabra ").repeated(60);
    // Calls the cycle's own callback, the way by which a warning reaches the window, so no failing
    // cycle has to be staged.
    cycle_->OnWarning(warning);
    // The sheet's layout gives the label its new height on the event loop.
    testsupport::WaitUntil([&] { return line->height() >= line->heightForWidth(line->width()); });
    EXPECT_TRUE(line->text().contains(warning)) << line->text().toStdString();
    EXPECT_TRUE(line->wordWrap());
    EXPECT_TRUE(line->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_LE(line->width(), Child("Intro")->width());
    EXPECT_GE(line->height(), line->heightForWidth(line->width()));
    EXPECT_TRUE(line->toolTip().isEmpty()) << "nothing hides in a tooltip";
}

// "Iniciar con la sesión" writes the system's entry (platform/SessionStart.h) at Guardar, not
// before, reads it back at start, and removes it again.
TEST_F(Form1Test, StartWithTheSessionWritesAndRemovesTheSystemsEntry) {
    const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    const bool had = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    // Points the session's start directory into the temporary one, so the test does not write an
    // entry for the user who runs it. The variable belongs to the whole process; its former value,
    // or its absence, is put back at the end.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.filePath("home-config")));
    ASSERT_EQ(RemoveSessionStart(), std::nullopt);
    MakeForm();
    auto* box = Child<QCheckBox>("StartWithSession");
    EXPECT_FALSE(box->isChecked());
    box->setChecked(true);
    EXPECT_FALSE(SessionStartEnabled()) << "a draft until Guardar";
    Child<QPushButton>("SaveSettings")->click();
    EXPECT_TRUE(SessionStartEnabled());
    // A second window reads the box from the system's entry, which shows that the state outlives
    // the window that wrote it.
    MakeForm();
    EXPECT_TRUE(Child<QCheckBox>("StartWithSession")->isChecked()) << "read back at start";
    Child<QCheckBox>("StartWithSession")->setChecked(false);
    // The box takes part in the draft like any field: unticked and discarded it shows the entry
    // that still exists; unticked and saved it removes it.
    Child<QPushButton>("DiscardSettings")->click();
    EXPECT_TRUE(Child<QCheckBox>("StartWithSession")->isChecked()) << "Descartar shows it again";
    Child<QCheckBox>("StartWithSession")->setChecked(false);
    Child<QPushButton>("SaveSettings")->click();
    EXPECT_FALSE(SessionStartEnabled());
    if (had) {
        qputenv("XDG_CONFIG_HOME", previous);
    } else {
        qunsetenv("XDG_CONFIG_HOME");
    }
}

// Keeps everything up to and including the last slash. A file in the root gives "/" and not an
// empty text, and blanks or accents in the path stay as they are.
TEST(DirectoryOfFile, KeepsTheTrailingSeparator) {
    EXPECT_EQ(DirectoryOfFile("/opt/eMule/emule.exe"), "/opt/eMule/");
    EXPECT_EQ(DirectoryOfFile("/emule.exe"), "/");
    EXPECT_EQ(DirectoryOfFile("/a b/é/x"), "/a b/é/");
}

TEST_F(Form1Test, PeriodFieldTakesDigitsOnlyFromTheKeyboard) {
    MakeForm();
    ShowActive();
    auto* period = Child<PeriodEdit>("Edit4");
    int beeps = 0;
    // Replaces the sound with a counter, so that each refused key can be told from one that was
    // taken.
    period->Beep = [&] { ++beeps; };
    period->SetText("");
    period->setFocus();

    // The steps build on one another: the text left by one is where the next begins, so their
    // order matters. After "123" the keys 4 and 5 give 12345. A further 6 or 0 would make 123456
    // or 123450, beyond the limit of 44640, and is refused with one beep.
    const struct {
        const char* typed;
        const char* shown;
        int beeps;
    } cases[] = {
        {"12", "12", 0},
        {"+", "12", 1},
        {"-", "12", 1},
        {",", "12", 1},
        {".", "12", 1},
        {"a", "12", 1},
        {"Z", "12", 1},
        {" ", "12", 1},
        {"é", "12", 1},
        {"3", "123", 0},
        // Nothing past a month of minutes.
        {"45", "12345", 0},
        {"6", "12345", 1},
        {"0", "12345", 1},
    };
    for (const auto& step : cases) {
        beeps = 0;
        Type(period, QString::fromUtf8(step.typed));
        EXPECT_EQ(period->Text(), QString(step.shown)) << step.typed;
        EXPECT_EQ(beeps, step.beeps) << step.typed;
    }
    QTest::keyClick(period, Qt::Key_Backspace);
    EXPECT_EQ(period->Text(), "1234");
    // Comes up to the limit from below: 4464 followed by 0 makes 44640, which is 31 days of 24
    // hours of 60 minutes. The limit itself is taken, without a beep.
    period->SetText("4464");
    QTest::keyClick(period, Qt::Key_End);
    beeps = 0;
    Type(period, "0");
    EXPECT_EQ(period->Text(), "44640");
    EXPECT_EQ(beeps, 0);
    Child<QPushButton>("SaveSettings")->click();
    EXPECT_EQ(cycle_->Fields.period, "44640");
}

TEST_F(Form1Test, PeriodFieldStepsByOneWithinItsRangeAndKeepsFreeText) {
    MakeForm();
    ShowActive();
    auto* period = Child<PeriodEdit>("Edit4");
    period->SetText("quince");
    // A text that is not a number counts as 0, while the text itself stays in the field until a
    // step or the user changes it.
    EXPECT_EQ(period->Value(), 0);

    // Showing and leaving the field must not rewrite a text that is not a number.
    Child<QTabWidget>("General")->setCurrentWidget(Child("Options"));
    Child("Edit4")->setFocus();
    ASSERT_TRUE(Child("Edit4")->hasFocus());
    Child("Edit1")->setFocus();
    ASSERT_TRUE(Child("Edit1")->hasFocus());
    EXPECT_EQ(period->Text(), "quince");
    // Enter must not turn the text into a number either; it is the steps below that replace it.
    QTest::keyClick(period, Qt::Key_Return);
    EXPECT_EQ(period->Text(), "quince");

    // The start is first brought into the range 0 to 44640, then the steps are added and the
    // result is kept in the range again. So 44641 less 1 gives 44639 and not 44640, -5 plus 1
    // gives 1, and 44639 plus 5 stops at 44640. The last two starts are the largest 64-bit number
    // and one beyond it: both count as 44640, without wrapping round to a negative value.
    const struct {
        const char* start;
        int steps;
        const char* shown;
    } cases[] = {
        {"quince", 1, "1"},
        {"", -1, "0"},
        {"0", -2, "0"},
        {"-5", 1, "1"},
        {"5", 3, "8"},
        {" 7 ", 1, "8"},
        {"44639", 5, "44640"},
        {"44641", -1, "44639"},
        {"9223372036854775807", 1, "44640"},
        {"99999999999999999999", -1, "44639"},
    };
    EXPECT_EQ(period->Minimum(), 0);
    EXPECT_EQ(period->Maximum(), 44640);
    EXPECT_EQ(period->toolTip(), "De 1 a 44640 minutos; 0: solo avisos, con los avisos activos");
    for (const auto& step : cases) {
        period->SetText(step.start);
        period->stepBy(step.steps);
        EXPECT_EQ(period->Text(), QString(step.shown)) << step.start << " " << step.steps;
    }

    // The arrow keys take the same path: down from 1 gives 0, a second down stays at 0, and up
    // gives 1 again.
    period->SetText("1");
    period->setFocus();
    QTest::keyClick(period, Qt::Key_Down);
    QTest::keyClick(period, Qt::Key_Down);
    EXPECT_EQ(period->Text(), "0");
    QTest::keyClick(period, Qt::Key_Up);
    EXPECT_EQ(period->Text(), "1");
    Child<QPushButton>("SaveSettings")->click();
    EXPECT_EQ(cycle_->Fields.period, "1");
}

TEST_F(Form1Test, ClickingThePictureSwapsThem) {
    MakeForm();
    ShowActive();
    auto* image1 = Child("Image1");
    auto* image2 = Child("Image2");
    EXPECT_FALSE(Child<QLabel>("Image1")->pixmap().isNull());
    EXPECT_FALSE(Child<QLabel>("Image2")->pixmap().isNull());
    // isHidden() is asked because it concerns the picture alone. isVisible() would also be false
    // for the picture on show whenever another sheet is in front.
    EXPECT_FALSE(image2->isHidden());
    EXPECT_TRUE(image1->isHidden());
    QTest::mouseClick(image2, Qt::LeftButton);
    EXPECT_TRUE(image2->isHidden());
    EXPECT_FALSE(image1->isHidden());
    QTest::mouseClick(image1, Qt::LeftButton);
    EXPECT_FALSE(image2->isHidden());
    EXPECT_TRUE(image1->isHidden());
}

TEST_F(Form1Test, LinkLabelLightsUpUnderTheMouseAndOpensTheWebAddress) {
    MakeForm();
    ShowActive();
    auto* link = Child<QLabel>("Label3");
    auto look = [&] {
        return std::make_pair(link->palette().color(QPalette::WindowText),
                              link->font().underline());
    };
    const QColor text = QApplication::palette().color(QPalette::Text);
    const QColor linkColour = QApplication::palette().color(QPalette::Link);
    // If the desktop used one colour for text and links, the comparisons below could not tell the
    // two looks apart; the test stops here in that case.
    ASSERT_NE(text, linkColour);
    EXPECT_EQ(look(), std::make_pair(text, false));

    // Sends the enter and leave events by hand, so the result does not depend on where the real
    // pointer is.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(link, &enter);
    EXPECT_EQ(look(), std::make_pair(linkColour, true));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(link, &leave);
    EXPECT_EQ(look(), std::make_pair(text, false));

    QTest::mouseClick(link, Qt::LeftButton);
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_TRUE(opened_[0].scheme() == "https" || opened_[0].scheme() == "http");
    // The label shows the bare host, and the address opened has to lead to that same host. The
    // scheme is left open between http and https.
    EXPECT_EQ(opened_[0].host(), link->text());
}

// What a field or memo line shows: the characters at the left and right edges of the
// period field's text area, and the number of screen lines each memo line takes.
TEST_F(Form1Test, PeriodFieldShowsItsWholeText) {
    MakeForm();
    ShowActive();
    Child<QTabWidget>("General")->setCurrentWidget(Child("Options"));
    Child<PeriodEdit>("Edit4")->SetText("quince");
    auto* line = Child<PeriodEdit>("Edit4")->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
    const QString text = line->text();
    ASSERT_EQ(text, "quince");
    const QRect area = line->contentsRect();
    const int middle = area.center().y();
    // Asks which character lies one pixel inside each edge. Position 0 at the left and the text's
    // length at the right mean that both ends are in view; in a field too narrow, the text would
    // be scrolled and one of the edges would fall inside it.
    EXPECT_EQ(line->cursorPositionAt(QPoint(area.left() + 1, middle)), 0);
    EXPECT_EQ(line->cursorPositionAt(QPoint(area.right() - 1, middle)), text.size());
}

// «Acerca» speaks the interface language and names the program's version.
TEST_F(Form1Test, AboutTextIsInTheInterfaceLanguageWithTheVersion) {
    MakeForm();
    auto* memo = Child<QPlainTextEdit>("Memo1");
    EXPECT_TRUE(memo->isReadOnly());
    const struct {
        const char* language;
        const char* greeting;
    } cases[] = {{"en", "Welcome to Tolvane 0.5.2!"},
                 {"fr", "Bienvenue dans Tolvane 0.5.2 !"},
                 {"es", "¡Bienvenido a Tolvane 0.5.2!"}};
    for (const auto& c : cases) {
        // Changes the language without the options sheet and without saving. The text has to
        // follow in the open window once the posted events are delivered.
        ApplyLanguage(QString::fromLatin1(c.language));
        QCoreApplication::sendPostedEvents();
        const QStringList lines = memo->toPlainText().split('\n');
        EXPECT_EQ(lines.first(), QString::fromUtf8(c.greeting)) << c.language;
        // Beyond the greeting, each language must keep the same shape: three lines that begin with
        // a dash, and the address on the last line.
        EXPECT_EQ(lines.filter(QRegularExpression("^- ")).size(), 3) << c.language;
        EXPECT_EQ(lines.last(), "(tolvane.example.org)") << c.language;
    }
}

TEST_F(Form1Test, CycleErrorsShowInOneNonModalBoxAndPollingGoesOn) {
    // eMule's directory disappears once polling runs.
    MakeForm();
    ShowActive();
    FillOptions();
    // Polling has to start while the directory still exists, since "Iniciar" refuses one that is
    // missing. The directory is removed after that, so that the failure arises in a cycle.
    form_->Button2Click();
    ASSERT_TRUE(cycle_->Polling());
    ASSERT_TRUE(QDir(emuleDir_).removeRecursively());  // eMule's directory goes away

    // Runs a cycle now by calling the timer's handler, instead of waiting for the period of five
    // minutes.
    cycle_->Timer1Timer();
    cycle_->OnWarning("temporary directory not-a-directory cannot be read");
    QMessageBox* box = form_->ErrorBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_FALSE(box->isModal());
    EXPECT_EQ(box->windowModality(), Qt::NonModal);
    EXPECT_EQ(box->windowTitle(), "Tolvane");
    EXPECT_TRUE(box->text().contains("directorio de eMule")) << box->text().toStdString();
    EXPECT_TRUE(cycle_->Polling());
    EXPECT_TRUE(cycle_->Armed());
    // A warning of the cycle goes on the status, in full.
    auto* status = Child<QLabel>("StatusLabel");
    EXPECT_TRUE(status->text().contains("directorio de eMule")) << status->text().toStdString();
    EXPECT_TRUE(status->text().contains("\nAviso: ")) << status->text().toStdString();
    EXPECT_TRUE(status->text().contains("not-a-directory")) << status->text().toStdString();

    cycle_->OnCycleError("second failure");
    // The second failure reuses the box already open and replaces its text. The count below
    // confirms that one message box is visible on the whole desktop of the program, so failures in
    // a long run do not pile up.
    EXPECT_EQ(form_->ErrorBox(), box);
    EXPECT_EQ(box->text(), "second failure");
    int boxesShown = 0;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        boxesShown += qobject_cast<QMessageBox*>(top) != nullptr && top->isVisible();
    }
    EXPECT_EQ(boxesShown, 1);
}

// Salir stops polling and ends the program at once; config.ini keeps what the user edited in
// it while the window ran: the window writes only what is changed through it ("Guardar",
// "Iniciar" with a draft, the resume mark), each key against the file as it is then.
TEST_F(Form1Test, SalirStopsPollingAndLeavesTheUsersEditsToTheFile) {
    MakeForm();
    ShowActive();
    Child<PeriodEdit>("Edit4")->SetText("7");  // a draft that "Iniciar" saves
    form_->Button2Click();
    ASSERT_TRUE(cycle_->Polling());
    EXPECT_EQ(ReadSettings(configIni_).period, "7");
    // Writes to the file behind the window's back, as a user with an editor would. The window
    // still holds the old recipient and the period 7, and must not write them over these values
    // when it quits.
    IniFile(configIni_).WriteString("config", "destinataire", "edited@example.net");
    IniFile(configIni_).WriteString("config", "periode", "9");
    // The snapshot is taken after "Iniciar" has saved its draft and the resume mark. From here on
    // neither the cycle nor quitting may change a single byte.
    std::ifstream file(configIni_, std::ios::binary);
    const std::string edited(std::istreambuf_iterator<char>(file), {});
    cycle_->Timer1Timer();

    form_->Quit();
    EXPECT_TRUE(form_->isHidden());
    EXPECT_FALSE(cycle_->Polling());
    EXPECT_FALSE(cycle_->Armed());
    EXPECT_EQ(closed_, 1);
    std::ifstream after(configIni_, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(after), {}), edited);

    // "Guardar" writes the one key changed on the sheet, over the file as it is now.
    MakeForm();
    ShowActive();
    // The sender is the one field changed, so it is the one key written; recipient and period keep
    // the values edited in the file.
    Child<QLineEdit>("Edit1")->setText("other@example.org");
    Child<QPushButton>("SaveSettings")->click();
    const Settings saved = ReadSettings(configIni_);
    EXPECT_EQ(saved.sender, "other@example.org");
    EXPECT_EQ(saved.recipient, "edited@example.net");
    EXPECT_EQ(saved.period, "9");
}

TEST_F(Form1Test, MinimisingGoesToTheTrayAndADoubleClickBringsTheWindowBack) {
    MakeForm();
    ShowActive();
    form_->Button2Click();
    form_->setWindowState(Qt::WindowMinimized);
    // The window hides itself when the change of state is handled in the event loop, so hiding is
    // waited for and not expected at once.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return form_->isHidden(); }));
    EXPECT_TRUE(tray_->Shown());
    EXPECT_TRUE(cycle_->Polling());

    tray_->Click(QSystemTrayIcon::DoubleClick);
    EXPECT_FALSE(form_->isHidden());
    EXPECT_TRUE(tray_->Shown()) << "the icon stays while the program runs";
    EXPECT_FALSE(form_->windowState() & Qt::WindowMinimized);
    EXPECT_EQ(CaptionOf(Child("Button3")), "Parar");

    form_->setWindowState(Qt::WindowMinimized);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return form_->isHidden(); }));
    // Quits while the window is hidden in the tray: the icon has to go then too. The count of
    // icons at once shows that minimising twice did not add a second one beside the first.
    form_->Quit();  // quitting removes the icon
    EXPECT_FALSE(tray_->Shown());
    EXPECT_EQ(tray_->iconsAtOnce, 0);
    EXPECT_EQ(closed_, 1);
}

// Closing the window while polling runs leaves the program in the tray (said once); closed
// while stopped, it quits. The icon's menu starts, stops and quits.
TEST_F(Form1Test, CloseWhilePollingKeepsItRunningInTheTray) {
    MakeForm();
    ShowActive();
    ASSERT_TRUE(tray_->Shown());
    ASSERT_NE(tray_->menu, nullptr);
    const auto entries = [this] {
        QStringList shown;
        for (QAction* action : tray_->menu->actions()) {
            if (!action->isSeparator()) {
                shown << action->text();
            }
        }
        return shown;
    };
    // A missing entry is reported and the first one returned, so that the caller has an action to
    // trigger and the test reaches its end.
    const auto action = [this](const char* text) {
        for (QAction* entry : tray_->menu->actions()) {
            if (entry->text() == QString::fromUtf8(text)) {
                return entry;
            }
        }
        ADD_FAILURE() << "no entry " << text;
        return tray_->menu->actions().front();
    };
    // The menu is not opened on the screen, so the signal that opening would emit is sent by hand
    // before its entries are read. The first entry depends on the state, and the second on whether
    // the window is shown.
    emit tray_->menu->aboutToShow();
    EXPECT_EQ(entries(), (QStringList{LoadQText(texts::StatusStopped), "Ocultar",
                                      "Enviar informe ahora", "Iniciar", "Salir"}));
    EXPECT_FALSE(tray_->menu->actions().front()->isEnabled()) << "the state line is no choice";
    EXPECT_EQ(tray_->toolTip, "Tolvane\n" + LoadQText(texts::StatusStopped));

    action("Iniciar")->trigger();
    ASSERT_TRUE(cycle_->Polling());
    // Read without announcing the menu again: the entry follows the start of polling by itself.
    EXPECT_EQ(entries()[3], "Parar");
    EXPECT_TRUE(tray_->toolTip.contains("Próximo informe a las ")) << tray_->toolTip.toStdString();
    EXPECT_TRUE(tray_->toolTip.contains("cada 15 minutos a you@example.net"))
        << tray_->toolTip.toStdString();

    // Goes round twice, closing and bringing the window back through the menu, because the note
    // may appear at the first closing but not at the second.
    for (int close = 0; close < 2; ++close) {
        // close() returns false although the window disappears: the closing is refused and the
        // window hidden in its place, so the program is not told that it has closed.
        EXPECT_FALSE(form_->close());
        EXPECT_TRUE(form_->isHidden());
        EXPECT_TRUE(tray_->Shown());
        EXPECT_TRUE(cycle_->Polling());
        EXPECT_EQ(closed_, 0);
        EXPECT_EQ(tray_->notes.size(), 1) << "the note is shown the first time only";
        EXPECT_EQ(tray_->kinds.back(), TrayHost::Note::Information);
        emit tray_->menu->aboutToShow();
        action("Mostrar")->trigger();
        EXPECT_FALSE(form_->isHidden());
    }

    action("Parar")->trigger();
    EXPECT_FALSE(cycle_->Polling());
    EXPECT_TRUE(form_->close());
    EXPECT_EQ(closed_, 1);
}

// Polling that ran when the program ended starts again with the next window (after the
// checks); "Parar" ends it for good.
TEST_F(Form1Test, PollingRunningAtQuitResumesAtTheNextStart) {
    MakeForm();
    // With no mark in config.ini, resuming does nothing; it is not a second way to press
    // "Iniciar".
    form_->ResumePolling();
    EXPECT_FALSE(cycle_->Polling()) << "it was not running";
    form_->Button2Click();
    ASSERT_TRUE(cycle_->Polling());
    form_->Quit();
    // Quitting stops polling but leaves the mark at "1", which is how the next window knows that
    // it was running. "Parar" before quitting, as further below, takes the reason to resume away.
    EXPECT_EQ(ReadSettings(configIni_).active, "1");

    MakeForm();
    form_->ResumePolling();
    EXPECT_TRUE(cycle_->Polling());
    form_->Button3Click();
    form_->Quit();

    MakeForm();
    form_->ResumePolling();
    EXPECT_FALSE(cycle_->Polling());

    // A resumed session is checked like "Iniciar": a directory gone since stops it.
    Settings settings = ReadSettings(configIni_);
    // Sets the mark by hand together with a directory that does not exist, the state left when
    // eMule's directory is deleted between two runs. The window refuses with the same box as
    // "Iniciar" and names the directory.
    settings.active = "1";
    settings.emuleDir = dir_.filePath("gone/");
    SaveSettings(configIni_, settings);
    MakeForm();
    form_->ResumePolling();
    EXPECT_FALSE(cycle_->Polling());
    ASSERT_NE(form_->RefusalBox(), nullptr);
    EXPECT_TRUE(form_->RefusalBox()->text().contains("gone"))
        << form_->RefusalBox()->text().toStdString();
}

TEST_F(Form1Test, WithoutATrayClosingWhilePollingAsks) {
    MakeForm(/*trayAvailable=*/false);
    ShowActive();
    bool quit = false;
    int asked = 0;
    form_->Button2Click();
    ASSERT_TRUE(cycle_->Polling());
    // The hook reads both variables through these pointers each time it asks. Setting quit to true
    // later is enough to change the answer for the second attempt.
    quitAnswer_ = &quit;
    quitAsked_ = &asked;
    // With no tray to hide in, a no keeps the window open and polling alive. The yes that follows
    // stops polling, and the window closes for good.
    EXPECT_FALSE(form_->close());
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(cycle_->Polling());
    quit = true;
    EXPECT_TRUE(form_->close());
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(cycle_->Polling());
    EXPECT_EQ(closed_, 1);
}

QString Step(int text) {
    return LoadQText(text);
}

// eMule's directory (/srv/emule/) does not exist: the mail still goes, saying so.
TEST_F(Form1Test, SendTestInClearTextShowsConnectingAndSendingThenTheOutcome) {
    FakeSmtpServer smtp;
    MakeForm();
    // Typed in the window and not saved: the test mail is made from the draft, so the message has
    // to name this directory and not the saved one.
    Child<QLineEdit>("Edit5")->setText("/srv/emule/");
    FillServerSheet("127.0.0.1", smtp.Port(), 2);
    ASSERT_TRUE(SendTestAndWait());
    // The list is compared whole. Without encryption and login there must be no line for either
    // step, and the last line says that the mail went unencrypted.
    EXPECT_EQ(TestLines(),
              (QStringList{Step(texts::StepConnecting), Step(texts::StepSending),
                           "✔ enviado a 127.0.0.1", Step(texts::TestWentUnencrypted)}));
    EXPECT_EQ(TestLines()[0], "Conectando…");
    ASSERT_EQ(smtp.Messages().size(), 1u);
    EXPECT_NE(smtp.Messages()[0].find(LoadText(texts::TestEmuleUnreadable)), std::string::npos);
    EXPECT_NE(smtp.Messages()[0].find("/srv/emule"), std::string::npos);
    const auto& commands = smtp.Commands();
    // No recipient was typed in this test, so the address comes from the saved settings that fill
    // the draft.
    EXPECT_NE(std::find(commands.begin(), commands.end(), "RCPT TO:<you@example.net>"),
              commands.end());
}

TEST_F(Form1Test, SendTestWithALoginShowsEveryStepAndAdviceForARefusedPassword) {
    REQUIRE_AIOSMTPD();
    REQUIRE_TOOL(openssl, TestCertificates::kOpenssl);
    TestCertificates certificates;
    ASSERT_TRUE(certificates.Make()) << certificates.Error();
    // The two cases cover both kinds of encryption and both outcomes: STARTTLS with the right
    // password, and TLS from the start with a wrong one.
    const struct {
        const char* mode;
        int security;
        const char* password;
        bool sent;
    } cases[] = {
        {"starttls", 0, "right one", true},
        {"implicit", 1, "wrong one", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        AiosmtpdPeer peer;
        AiosmtpdPeer::Submission options;
        options.mode = c.mode;
        options.cert = certificates.ServerCert();
        options.key = certificates.ServerKey();
        options.user = "monitor";
        options.password = "right one";
        ASSERT_TRUE(peer.Start(options));
        MakeForm();
        FillServerSheet("localhost", peer.Port(), c.security, "monitor", c.password,
                        certificates.CaFile());
        ASSERT_TRUE(SendTestAndWait());
        const QStringList lines = TestLines();
        const QStringList steps = {Step(texts::StepConnecting), Step(texts::StepEncrypting),
                                   Step(texts::StepAuthenticating)};
        // Makes sure that there is a line after the three common steps before it is read by its
        // index below.
        ASSERT_GT(lines.size(), steps.size()) << lines.join('\n').toStdString();
        EXPECT_EQ(lines.mid(0, steps.size()), steps) << lines.join('\n').toStdString();
        if (c.sent) {
            EXPECT_EQ(lines.mid(steps.size()),
                      (QStringList{Step(texts::StepSending), "✔ enviado a localhost"}));
            EXPECT_EQ(peer.CommandsLog(), "AUTH PLAIN monitor\nMAIL me@example.org tls=True\n");
        } else {
            EXPECT_TRUE(lines[steps.size()].startsWith("✘ AUTH en localhost"));
            // 535 is SMTP's reply to a login that failed. The server's own code has to appear in
            // the line, followed at the end by the advice for a refused password.
            EXPECT_TRUE(lines[steps.size()].contains("535")) << lines[steps.size()].toStdString();
            EXPECT_TRUE(lines.join('\n').endsWith(LoadQText(texts::AdviceLoginRefusedWindow)));
            // The log ends with the login: after the refusal no MAIL command was sent.
            EXPECT_EQ(peer.CommandsLog(), "AUTH PLAIN monitor\n");
        }
        form_.reset();
        cycle_.reset();
    }
}

// The two mix-ups of «Seguridad», told by what the server did and within 15 s, on ports that
// are neither 465 nor 587: STARTTLS against a server that waits for a TLS handshake (it never
// greets), TLS against one that greets in clear text.
TEST_F(Form1Test, TheSecurityMixUpsAreToldByWhatTheServerDidWithinFifteenSeconds) {
    REQUIRE_AIOSMTPD();
    REQUIRE_TOOL(openssl, TestCertificates::kOpenssl);
    TestCertificates certificates;
    ASSERT_TRUE(certificates.Make()) << certificates.Error();
    const struct {
        const char* serverMode;
        int security;  // chosen in the window: 0 STARTTLS, 1 TLS
        int advice;
    } cases[] = {
        {"implicit", 0, texts::AdviceNoGreetingWindow},
        {"starttls", 1, texts::AdviceClearTextServerWindow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serverMode);
        AiosmtpdPeer peer;
        AiosmtpdPeer::Submission options;
        options.mode = c.serverMode;
        options.cert = certificates.ServerCert();
        options.key = certificates.ServerKey();
        ASSERT_TRUE(peer.Start(options));
        // Ports 465 and 587 by themselves suggest a kind of encryption. With either of them the
        // advice could come from the number instead of from what the server did.
        ASSERT_NE(peer.Port(), 465);
        ASSERT_NE(peer.Port(), 587);
        MakeForm();
        FillServerSheet("localhost", peer.Port(), c.security, "", "", certificates.CaFile());
        QElapsedTimer waited;
        waited.start();
        // Waits up to 30 seconds, twice the limit checked next, so an outcome that comes too late
        // is reported with its time and not as a test that did not end.
        ASSERT_TRUE(SendTestAndWait(30000));
        EXPECT_LT(waited.elapsed(), 15000);
        const QStringList lines = TestLines();
        EXPECT_TRUE(lines.last().startsWith(LoadQText(c.advice))) << lines.join('\n').toStdString();
        // One failure line, however many lines of advice surround it.
        EXPECT_EQ(lines.filter(QRegularExpression("^✘")).size(), 1)
            << lines.join('\n').toStdString();
        form_.reset();
        cycle_.reset();
    }
}

// A test that waits can be cancelled: it ends at once, unsent, and the next one can start.
TEST_F(Form1Test, ATestMailCanBeCancelled) {
    REQUIRE_AIOSMTPD();
    REQUIRE_TOOL(openssl, TestCertificates::kOpenssl);
    TestCertificates certificates;
    ASSERT_TRUE(certificates.Make()) << certificates.Error();
    AiosmtpdPeer peer;
    AiosmtpdPeer::Submission options;
    options.mode = "implicit";  // silent to a STARTTLS client: it waits for its greeting
    options.cert = certificates.ServerCert();
    options.key = certificates.ServerKey();
    ASSERT_TRUE(peer.Start(options));
    MakeForm();
    FillServerSheet("localhost", peer.Port(), 0, "", "", certificates.CaFile());
    auto* send = Child<QPushButton>("SendTest");
    auto* cancel = Child<QPushButton>("CancelTest");
    EXPECT_FALSE(cancel->isEnabled());
    send->click();
    // Can be cancelled as soon as the click returns, without waiting for the connection.
    ASSERT_TRUE(cancel->isEnabled());
    testsupport::RunEventLoopFor(500);  // connected, waiting for the greeting
    QElapsedTimer waited;
    waited.start();
    cancel->click();
    ASSERT_TRUE(testsupport::WaitUntil([send] { return send->isEnabled(); }, 5000));
    // Measured from the click on cancel and not from the start of the test mail, so the half
    // second spent waiting for the greeting does not count.
    EXPECT_LT(waited.elapsed(), 2000);
    EXPECT_FALSE(cancel->isEnabled());
    EXPECT_TRUE(TestLines().last().startsWith("✘ ")) << TestLines().join('\n').toStdString();
}

// The cycle's report and the test share one SMTP dialogue at a time: the test goes second.
TEST_F(Form1Test, ATestPressedWhileTheCyclesMailIsSentWaitsForItAndBothArrive) {
    const std::filesystem::path emule = ToPath(dir_.filePath("eMule"));
    std::filesystem::create_directories(emule / "Temp");
    // A complete eMule directory this time: preferences with the online signature switched on, and
    // a signature file that names a server, so the cycle finds something to report.
    std::ofstream(emule / "preferences.ini", std::ios::binary)
        << "[eMule]\r\nNick=Tester\r\nTempDir=Temp\r\nOnlineSignature=1\r\n";
    std::ofstream(emule / "onlinesig.dat", std::ios::binary)
        << "1|Big Server|203.0.113.4|4661\n12.5|3.0|7";
    FakeSmtpServer smtp;
    MakeForm();
    Child<QLineEdit>("Edit5")->setText(dir_.filePath("eMule") + "/");
    FillServerSheet("127.0.0.1", smtp.Port(), 2);
    Child<QPushButton>("SaveSettings")->click();  // the cycle mails with saved settings only
    cycle_->Timer1Timer();
    // The cycle's mail goes on in the event loop, which has not run since the call. It is
    // therefore still under way when the test button is pressed.
    ASSERT_TRUE(cycle_->MailInProgress());

    // Another recipient, left unsaved, tells the two mails apart: the cycle's goes to the saved
    // address and the test's to the typed one.
    Child<QLineEdit>("Edit2")->setText("test@example.net");
    ASSERT_TRUE(SendTestAndWait());
    EXPECT_EQ(TestLines(),
              (QStringList{Step(texts::TestWaitsForCycleMail), Step(texts::StepConnecting),
                           Step(texts::StepSending), "✔ enviado a 127.0.0.1",
                           Step(texts::TestWentUnencrypted)}));
    ASSERT_EQ(smtp.Messages().size(), 2u);
    EXPECT_EQ(smtp.Connections(), 2);
    std::vector<std::string> recipients;
    for (const std::string& command : smtp.Commands()) {
        // True when the command begins with RCPT. The list keeps the order of arrival, so it shows
        // that the cycle's mail went first.
        if (command.rfind("RCPT", 0) == 0) {
            recipients.push_back(command);
        }
    }
    EXPECT_EQ(recipients, (std::vector<std::string>{"RCPT TO:<you@example.net>",
                                                    "RCPT TO:<test@example.net>"}));
    // Both are eMule's report; the test's is composed from the same directory.
    for (const std::string& message : smtp.Messages()) {
        EXPECT_NE(message.find("Big Server"), std::string::npos);
    }
}

TEST_F(Form1Test, WithoutATrayMinimisingKeepsTheWindow) {
    MakeForm(/*trayAvailable=*/false);
    ShowActive();
    form_->setWindowState(Qt::WindowMinimized);
    // Gives the window time to hide if it were going to. Checked at once, the test would pass even
    // for a window that hides a moment later.
    testsupport::RunEventLoopFor(30);
    EXPECT_FALSE(form_->isHidden());
    EXPECT_EQ(tray_->adds, 0);
}

}  // namespace
