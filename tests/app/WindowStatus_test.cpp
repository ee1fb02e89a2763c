// The window's status, guide and tray as polling runs, on a fake clock: start, resume, stop, a
// failure and the recovery; settings edited while polling runs; every field named for screen
// readers; no config.ini key in any text the window shows.
#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "app/FakeClock.h"
#include "app/FakeTrayHost.h"
#include "app/core/PollingCycle.h"
#include "app/core/SettingsCheck.h"
#include "app/gui/FirstRunGuide.h"
#include "app/gui/Form1.h"
#include "app/gui/OptionsSheet.h"
#include "app/gui/PeriodEdit.h"
#include "app/gui/SheetLayout.h"
#include "mail/dispatch/Outcome.h"
#include "platform/SocketSupport.h"
#include "support/TestSupport.h"
#include "texts/InterfaceTexts.h"

namespace {

using std::chrono::minutes;

// A time of the fake clock's day as the status says it (the locale's short form).
QString At(int hour, int minute) {
    return QLocale::system().toString(QTime(hour, minute), QLocale::ShortFormat);
}

// Steps that read nothing and end each mail as the test says, at once.
class ScriptedSteps final : public CycleSteps {
  public:
    struct Script {
        std::vector<MailOutcome> outcomes;  // the next mails' ends, in order; then sent
        std::vector<MailRequest> mailed;
    };
    explicit ScriptedSteps(Script& script) : script_(script) {}

    void Collect(const Settings&, CycleFacts& facts) override { facts.DnsServer = "192.0.2.53"; }
    void CollectReadOnly(const Settings&, CycleFacts& facts) override {
        facts.DnsServer = "192.0.2.53";
    }
    ComposedReport Compose(const CycleFacts&) override { return {{"<HTML>"}, {"text"}}; }
    bool Dispatch(MailRequest request, std::function<void(const MailOutcome&)> done) override {
        script_.mailed.push_back(std::move(request));
        MailOutcome outcome{true, "enviado a mx.example.net"};
        outcome.kind = OutcomeKind::Accepted;
        if (!script_.outcomes.empty()) {
            outcome = script_.outcomes.front();
            script_.outcomes.erase(script_.outcomes.begin());
        }
        done(outcome);
        return true;
    }
    void AbortDispatch() override {}
    bool MailInProgress() const override { return false; }

  private:
    Script& script_;
};

// A login the server refused, as the mail judges it: the reason and the facts its advice needs.
MailOutcome LoginRefused() {
    MailOutcome outcome;
    outcome.kind = OutcomeKind::Config;
    outcome.code = 535;
    outcome.reason = "AUTH en smtp.example.org falló: 535 5.7.8 authentication failed";
    FailureFacts facts;
    facts.error = {ErrorKind::Reply, 535, "535 5.7.8 authentication failed"};
    facts.submission = true;
    facts.port = 587;
    facts.enhanced = "5.7.8";
    outcome.facts = facts;
    outcome.text = OutcomeText(outcome, SettingNaming::ConfigKeys);
    return outcome;
}

class WindowStatusTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        configIni_ = std::filesystem::path(dir_.path().toStdString()) / "config.ini";
        const std::filesystem::path emule = std::filesystem::path(dir_.path().toStdString()) / "e";
        std::filesystem::create_directories(emule / "config");
        std::ofstream(emule / "config/preferences.ini") << "[eMule]\r\n";
        std::ofstream(emule / "onlinesig.dat") << "0\n0|0|0";
        settings_.sender = "me@example.org";
        settings_.recipient = "you@example.net";
        settings_.period = "15";
        settings_.emuleDir = QString::fromStdString(emule.string()) + "/";
    }
    void MakeForm() {
        form_.reset();
        SaveSettings(configIni_, settings_);
        cycle_ = std::make_unique<PollingCycle>(configIni_,
                                                std::make_unique<ScriptedSteps>(script_), clock_);
        FormHooks hooks;
        auto tray = std::make_unique<FakeTrayHost>(true);
        tray_ = tray.get();
        hooks.Tray = std::move(tray);
        hooks.AcceptedMark = mark_ =
            std::filesystem::path(dir_.path().toStdString()) / "state/first-report-accepted";
        hooks.AskUnsaved = [](QWidget*) { return QMessageBox::Discard; };
        form_ = std::make_unique<TForm1>(*cycle_, std::move(hooks));
    }
    template <typename Widget = QWidget>
    Widget* Child(const char* name) {
        auto* widget = form_->findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QString Status() { return Child<QLabel>("StatusLabel")->text(); }
    bool Warns() const { return tray_->icon.cacheKey() != form_->windowIcon().cacheKey(); }

    QTemporaryDir dir_;
    std::filesystem::path configIni_;
    std::filesystem::path mark_;
    Settings settings_;
    FakeClock clock_{QDateTime(QDate(2026, 3, 1), QTime(9, 0))};
    ScriptedSteps::Script script_;
    std::unique_ptr<PollingCycle> cycle_;
    std::unique_ptr<TForm1> form_;
    FakeTrayHost* tray_ = nullptr;
};

// What polling does is said on the first sheet and at the icon: stopped; every N minutes to
// whom with the next report's time; the last outcome with its time; a failure with the
// window's advice, a warning icon and one notification; the recovery, told once; a stop.
TEST_F(WindowStatusTest, TheStatusFollowsStartFailureRecoveryAndStop) {
    MakeForm();
    EXPECT_EQ(Status(), LoadQText(texts::StatusStopped));
    EXPECT_EQ(tray_->toolTip, "Tolvane\n" + LoadQText(texts::StatusStopped));

    Child<QPushButton>("Button2")->click();
    ASSERT_TRUE(cycle_->Polling());
    const QString every = "Enviando un informe cada 15 minutos a you@example.net.";
    EXPECT_EQ(Status().split('\n').mid(0, 2),
              (QStringList{every, "Próximo informe a las " + At(9, 15) + "."}))
        << Status().toStdString();
    EXPECT_TRUE(tray_->toolTip.contains("Próximo informe a las " + At(9, 15) + "."));

    script_.outcomes = {LoginRefused(), LoginRefused()};
    clock_.Advance(minutes(15));
    EXPECT_TRUE(
        Status().contains("Último informe " + At(9, 15) + ": falló: AUTH en smtp.example.org"))
        << Status().toStdString();
    EXPECT_TRUE(Status().contains(LoadQText(texts::AdviceLoginRefusedWindow)))
        << "the window's advice, naming its fields";
    EXPECT_FALSE(Status().contains("utilisateur")) << Status().toStdString();
    EXPECT_TRUE(Status().contains("Próximo informe a las " + At(9, 30) + "."));
    EXPECT_TRUE(Warns());
    EXPECT_TRUE(tray_->toolTip.contains(LoadQText(texts::AdviceLoginRefusedWindow)));
    ASSERT_EQ(tray_->notes.size(), 1u);
    EXPECT_EQ(tray_->kinds.back(), TrayHost::Note::Warning);

    clock_.Advance(minutes(15));  // a second failure: no second notification
    EXPECT_TRUE(Status().contains("Último informe " + At(9, 30) + ": falló"))
        << Status().toStdString();
    EXPECT_EQ(tray_->notes.size(), 1u);

    clock_.Advance(minutes(15));  // sent again
    EXPECT_TRUE(Status().contains("Último informe " + At(9, 45) + ": enviado a mx.example.net"))
        << Status().toStdString();
    EXPECT_FALSE(Warns());
    ASSERT_EQ(tray_->notes.size(), 2u);
    EXPECT_EQ(tray_->kinds.back(), TrayHost::Note::Information);
    clock_.Advance(minutes(15));
    EXPECT_EQ(tray_->notes.size(), 2u) << "one notification, not one per cycle";

    Child<QPushButton>("Button3")->click();
    EXPECT_TRUE(
        Status().startsWith(LoadQText(texts::StatusStopped) + "\nÚltimo informe " + At(10, 0)))
        << Status().toStdString();
    EXPECT_FALSE(Status().contains("Próximo")) << "no next report once stopped";
}

// A start resumed from the last session says what it does at once.
TEST_F(WindowStatusTest, AResumedStartShowsItsState) {
    settings_.active = "1";
    MakeForm();
    form_->ResumePolling();
    ASSERT_TRUE(cycle_->Polling());
    EXPECT_TRUE(
        Status().startsWith("Enviando un informe cada 15 minutos a you@example.net.\n"
                            "Próximo informe a las " +
                            At(9, 15) + "."))
        << Status().toStdString();
    EXPECT_TRUE(tray_->menu->actions().front()->text().startsWith("Enviando"));
}

// The guide follows the saved settings, the test mail and "Iniciar", and leaves the first
// sheet for good once a report was accepted.
TEST_F(WindowStatusTest, TheGuideFollowsTheStepsUntilAReportIsAccepted) {
    Settings fresh;
    const QString home = dir_.path();
    settings_ = fresh;
    MakeForm();
    auto* guide = Child<QLabel>("GuideSteps");
    ASSERT_TRUE(Child("Guide")->isVisibleTo(form_.get()));
    const auto lines = [&] { return guide->text().split('\n'); };
    ASSERT_EQ(lines().size(), 4);
    EXPECT_TRUE(lines()[0].startsWith("○ «Opciones»")) << lines()[0].toStdString();
    EXPECT_TRUE(lines()[1].startsWith("○ «Servidor»"));
    EXPECT_TRUE(lines()[1].contains("rara vez llega")) << "direct delivery said plainly";
    EXPECT_TRUE(lines()[2].startsWith("○ «Enviar prueba»"));
    EXPECT_TRUE(lines()[3].startsWith("○ «Iniciar»"));

    Child<QLineEdit>("Edit1")->setText("me@example.org");
    Child<QLineEdit>("Edit2")->setText("you@example.net");
    Child<QLineEdit>("Edit5")->setText(
        QString::fromStdString((std::filesystem::path(home.toStdString()) / "e").string()));
    Child<PeriodEdit>("Edit4")->SetText("15");
    EXPECT_TRUE(lines()[0].startsWith("○")) << "a draft is no step done";
    Child<QPushButton>("SaveSettings")->click();
    EXPECT_TRUE(lines()[0].startsWith("✔ «Opciones»")) << guide->text().toStdString();

    script_.outcomes = {LoginRefused()};
    Child<QPushButton>("SendTest")->click();
    EXPECT_TRUE(lines()[2].startsWith("✘ «Enviar prueba»")) << lines()[2].toStdString();
    Child<QPushButton>("SendTest")->click();
    EXPECT_TRUE(lines()[2].startsWith("✔ «Enviar prueba»")) << lines()[2].toStdString();
    EXPECT_FALSE(std::filesystem::exists(mark_)) << "a test is no report";

    Child<QPushButton>("Button2")->click();
    EXPECT_TRUE(lines()[3].startsWith("✔ «Iniciar»"));
    clock_.Advance(minutes(15));
    EXPECT_FALSE(Child("Guide")->isVisibleTo(form_.get()));
    EXPECT_TRUE(std::filesystem::exists(mark_));
    MakeForm();
    EXPECT_FALSE(Child("Guide")->isVisibleTo(form_.get())) << "across starts";
}

// Settings changed while polling runs are the next cycle's once saved; a draft is not.
TEST_F(WindowStatusTest, EditingWhilePollingAppliesAtTheNextCycle) {
    MakeForm();
    Child<QPushButton>("Button2")->click();
    clock_.Advance(minutes(15));
    ASSERT_EQ(script_.mailed.size(), 1u);
    EXPECT_EQ(script_.mailed.back().recipient, "you@example.net");

    Child<QLineEdit>("Edit2")->setText("draft@example.net");
    clock_.Advance(minutes(15));
    ASSERT_EQ(script_.mailed.size(), 2u);
    EXPECT_EQ(script_.mailed.back().recipient, "you@example.net") << "a draft is not used";

    Child<QLineEdit>("Edit2")->setText("later@example.net");
    Child<QPushButton>("SaveSettings")->click();
    EXPECT_TRUE(Status().contains(LoadQText(texts::StatusAppliesNextCycle)));
    clock_.Advance(minutes(15));
    ASSERT_EQ(script_.mailed.size(), 3u);
    EXPECT_EQ(script_.mailed.back().recipient, "later@example.net");
    EXPECT_FALSE(Status().contains(LoadQText(texts::StatusAppliesNextCycle)))
        << "said until the cycle used them";
    EXPECT_TRUE(Status().contains("a later@example.net")) << Status().toStdString();
}

// Every input is named by its caption for assistive technology (QAccessible is what AT-SPI
// reads), combo boxes too, and reached by its caption's mnemonic.
TEST_F(WindowStatusTest, EveryInputHasAnAccessibleNameAndABuddy) {
    MakeForm();
    form_->show();
    const struct {
        const char* field;
        SettingField setting;
    } fields[] = {
        {"Edit1", SettingField::Sender},
        {"Edit2", SettingField::Recipient},
        {"Edit4", SettingField::Period},
        {"Edit5", SettingField::EmuleDir},
        {"Server", SettingField::Server},
        {"Port", SettingField::Port},
        {"Security", SettingField::Security},
        {"User", SettingField::User},
        {"Password", SettingField::Password},
        {"CaFile", SettingField::CaFile},
        {"Fingerprint", SettingField::Fingerprint},
    };
    for (const auto& f : fields) {
        QWidget* field = Child(f.field);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(field);
        ASSERT_NE(accessible, nullptr) << f.field;
        // On X11 Qt names a combo box by its value and gives its caption as the label
        // relation, which AT-SPI passes on ("Seguridad, STARTTLS, combo box"); every other
        // field is named by the caption itself.
        if (qobject_cast<QComboBox*>(field) == nullptr) {
            EXPECT_EQ(accessible->text(QAccessible::Name), FieldLabel(f.setting)) << f.field;
        }
        QStringList labelledBy;
        for (const auto& [other, relation] : accessible->relations(QAccessible::Label)) {
            labelledBy << other->text(QAccessible::Name).remove('&');
        }
        EXPECT_TRUE(labelledBy.contains(FieldLabel(f.setting) + ":") ||
                    labelledBy.contains(FieldLabel(f.setting) + " :"))
            << f.field << ": " << labelledBy.join('|').toStdString();
        bool hasBuddy = false;
        for (QLabel* label : form_->findChildren<QLabel*>()) {
            if (label->buddy() == field) {
                hasBuddy = true;
                EXPECT_TRUE(label->text().contains('&')) << f.field << ": a mnemonic";
            }
        }
        EXPECT_TRUE(hasBuddy) << f.field;
    }
    for (const char* other : {"Language", "AlertDelay", "Button4", "ChooseCaFile", "TestSteps"}) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(Child(other));
        ASSERT_NE(accessible, nullptr) << other;
        EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty()) << other;
        EXPECT_NE(accessible->text(QAccessible::Name), "…") << other;
    }
    // No two controls a sheet shows with the bottom bar share a mnemonic.
    for (QWidget* sheet : {Child("Options"), Child("ServerSheet"), Child("Alerts")}) {
        QStringList letters;
        QList<QWidget*> controls = sheet->findChildren<QWidget*>();
        controls << Child("BottomBar")->findChildren<QWidget*>();
        for (QWidget* control : controls) {
            QString text;
            if (auto* label = qobject_cast<QLabel*>(control)) {
                text = label->text();
            } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
                text = button->text();
            }
            const qsizetype marker = text.indexOf('&');
            if (marker >= 0 && marker + 1 < text.size()) {
                const QString letter = text.mid(marker + 1, 1).toLower();
                EXPECT_FALSE(letters.contains(letter)) << text.toStdString();
                letters << letter;
            }
        }
    }
}

// Escape discards a draft, then puts the window away; Enter saves a draft.
TEST_F(WindowStatusTest, EnterSavesAndEscapeDiscardsThenHides) {
    MakeForm();
    form_->show();
    Child<QTabWidget>("General")->setCurrentWidget(Child("Options"));
    Child<QLineEdit>("Edit2")->setText("other@example.net");
    QTest::keyClick(Child("Edit2"), Qt::Key_Escape);
    EXPECT_EQ(Child<QLineEdit>("Edit2")->text(), "you@example.net");
    Child<QLineEdit>("Edit2")->setText("other@example.net");
    QTest::keyClick(Child("Edit2"), Qt::Key_Return);
    EXPECT_EQ(cycle_->Fields.recipient, "other@example.net");
    QTest::keyClick(Child("Edit2"), Qt::Key_Escape);
    EXPECT_TRUE(form_->isHidden());
    EXPECT_TRUE(tray_->Shown());
}

// Advice and refusals the window shows name its fields by their captions, never a config.ini
// key nor the file: mail failures of every rule, the checks' refusals, a cycle's failure.
TEST_F(WindowStatusTest, NoConfigKeyInAnyWindowText) {
    static const QRegularExpression key(
        "\\b(expediteur|destinataire|periode|serveur|port=|securite|utilisateur|motdepasse|"
        "empreinte|helo|avis|langue|actif|ac=|emule=)\\b|config\\.ini");
    QStringList shown;
    // The mail's advice for each failure it has words for.
    const auto facts = [](ErrorKind kind, int code, bool submission, std::uint16_t port,
                          const char* enhanced = "") {
        FailureFacts f;
        f.error = {kind, code, "x"};
        f.submission = submission;
        f.port = port;
        f.firstContact = true;
        f.beforeGreeting = true;
        f.enhanced = enhanced;
        return f;
    };
    const FailureFacts failures[] = {
        facts(ErrorKind::Reply, 535, true, 587, "5.7.8"),
        facts(ErrorKind::Reply, 530, true, 587),
        facts(ErrorKind::Reply, 550, false, 25, "5.7.1"),
        facts(ErrorKind::Connection, sockerr::kConnectionRefused, false, 25),
        facts(ErrorKind::Connection, sockerr::kConnectionRefused, true, 2525),
        facts(ErrorKind::Connection, 110, true, 465),
        facts(ErrorKind::TlsHandshake, 1, true, 465),
        facts(ErrorKind::TlsTimedOut, 1, true, 587),
        facts(ErrorKind::Certificate, 1, true, 587),
    };
    for (const FailureFacts& failure : failures) {
        const QString advice = MailAdvice(failure, SettingNaming::WindowFields);
        EXPECT_FALSE(advice.isEmpty()) << static_cast<int>(failure.error.kind);
        shown << advice;
    }
    // Each check's refusal.
    const auto refusal = [&](auto change) {
        Settings settings = settings_;
        change(settings);
        const SettingsCheck check =
            CheckSettings(settings, CheckFor::Polling, SettingNaming::WindowFields, configIni_);
        EXPECT_TRUE(check.refusal.has_value());
        if (check.refusal) {
            shown << check.refusal->message;
        }
    };
    refusal([](Settings& s) { s.sender = ""; });
    refusal([](Settings& s) { s.sender = "alice"; });
    refusal([](Settings& s) { s.recipient = "a@b@c"; });
    refusal([](Settings& s) { s.period = "x"; });
    refusal([](Settings& s) { s.emuleDir = "/nowhere/"; });
    refusal([](Settings& s) { s.server = "smtp.example.org:25"; });
    refusal([](Settings& s) { (s.server = "smtp.example.org"), s.port = "0"; });
    refusal([](Settings& s) { (s.server = "smtp.example.org"), s.security = "ssl"; });
    refusal([](Settings& s) { (s.server = "smtp.example.org"), s.fingerprint = "abcd"; });
    refusal([](Settings& s) { (s.server = "smtp.example.org"), s.caFile = "/nowhere.pem"; });
    refusal([](Settings& s) { (s.server = "smtp.example.org"), s.helo = "a b"; });
    // A cycle whose saved settings went wrong since "Iniciar" (a file edited by hand).
    MakeForm();
    Child<QPushButton>("Button2")->click();
    cycle_->Fields.recipient = "nadie";
    cycle_->Fields.server = "smtp.example.org";
    cycle_->Fields.fingerprint = "abcd";
    clock_.Advance(minutes(15));
    ASSERT_NE(form_->ErrorBox(), nullptr);
    shown << form_->ErrorBox()->text() << Status() << tray_->toolTip;
    cycle_->Fields.recipient = "you@example.net";
    clock_.Advance(minutes(15));
    shown << Status();
    for (const QString& text : shown) {
        EXPECT_FALSE(key.match(text).hasMatch()) << text.toStdString();
    }
}

// An address message says what is wrong once, with one example that a display name with
// accents is welcome in; such an address passes.
TEST_F(WindowStatusTest, AddressMessagesSayWhatIsWrongOnceWithOneExample) {
    const struct {
        const char* typed;
        const char* wrong;  // empty: accepted
    } cases[] = {
        {"alice", "falta la arroba y el dominio"},
        {"alice@", "la dirección no tiene dominio después de «@»"},
        {"José Pérez <jose@example.org>", ""},
    };
    for (const auto& c : cases) {
        Settings settings = settings_;
        settings.sender = QString::fromUtf8(c.typed);
        const SettingsCheck check =
            CheckSettings(settings, CheckFor::Polling, SettingNaming::WindowFields, configIni_);
        if (*c.wrong == 0) {
            EXPECT_FALSE(check.refusal.has_value()) << c.typed;
            continue;
        }
        ASSERT_TRUE(check.refusal.has_value()) << c.typed;
        const QString message = check.refusal->message;
        EXPECT_TRUE(message.startsWith("«Remitente»: ")) << message.toStdString();
        EXPECT_EQ(message.count(QString::fromUtf8(c.wrong)), 1) << message.toStdString();
        EXPECT_EQ(message.count("example.org"), 1) << "one example: " << message.toStdString();
        EXPECT_FALSE(message.contains("acentos")) << message.toStdString();
    }
}

// What a control shows is cut when it has less room than it asks for, or lies past the window.
QStringList Clipped(QWidget* window) {
    QStringList clipped;
    const QRect inside = window->rect();
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisible() || widget->window() != window) {
            continue;
        }
        const QString name = widget->objectName().isEmpty()
                                 ? QString::fromLatin1(widget->metaObject()->className())
                                 : widget->objectName();
        const QRect place(widget->mapTo(window, QPoint()), widget->size());
        if (!inside.contains(place)) {
            clipped << name + ": outside the window";
        }
        QSize wanted;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            if (label->text().isEmpty()) {
                continue;
            }
            wanted = label->wordWrap() ? QSize(0, label->heightForWidth(label->width()))
                                       : label->sizeHint();
        } else if (qobject_cast<QAbstractSpinBox*>(widget->parentWidget()) != nullptr) {
            continue;  // a spin box's own frameless text: the spin box is measured
        } else if (qobject_cast<QAbstractButton*>(widget) != nullptr ||
                   qobject_cast<QLineEdit*>(widget) != nullptr ||
                   qobject_cast<QComboBox*>(widget) != nullptr ||
                   qobject_cast<QAbstractSpinBox*>(widget) != nullptr) {
            wanted = widget->minimumSizeHint();
        } else {
            continue;
        }
        if (wanted.width() > widget->width() || wanted.height() > widget->height()) {
            clipped << QString("%1: %2x%3 shown, %4x%5 needed")
                           .arg(name)
                           .arg(widget->width())
                           .arg(widget->height())
                           .arg(wanted.width())
                           .arg(wanted.height());
        }
    }
    return clipped;
}

// Every sheet at the default font, a 14-point one and (in a run of its own, as Qt reads it at
// start) QT_SCALE_FACTOR=1.5: nothing is cut, every control lies inside the window, and the
// window's text is the desktop's size.
TEST_F(WindowStatusTest, NothingIsClippedAtTheDesktopsFontA14PointFontAndScale15) {
    static constexpr const char* kScaled = "TOLVANE_TEST_SCALED_RUN";
    if (!qEnvironmentVariableIsSet(kScaled)) {
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kScaled, "1");
        env.insert("QT_SCALE_FACTOR", "1.5");
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QCoreApplication::applicationFilePath(),
                  {"--gtest_filter=WindowStatusTest.NothingIsClipped*"});
        ASSERT_TRUE(run.waitForFinished(120000));
        EXPECT_EQ(run.exitCode(), 0) << run.readAll().toStdString();
    }
    const QFont desktop = QApplication::font();
    QFont large = desktop;
    large.setPointSize(14);
    for (const QFont& font : {desktop, large}) {
        QApplication::setFont(font);
        MakeForm();
        form_->show();
        auto* tabs = Child<QTabWidget>("General");
        for (int sheet = 0; sheet < tabs->count(); ++sheet) {
            tabs->setCurrentIndex(sheet);
            form_->adjustSize();
            // The window takes its new size, and its layouts follow, on the event loop.
            testsupport::WaitUntil([&] { return Clipped(form_.get()).isEmpty(); }, 2000);
            const QStringList clipped = Clipped(form_.get());
            EXPECT_TRUE(clipped.isEmpty())
                << font.pointSize() << " pt, " << tabs->tabText(sheet).toStdString() << ":\n"
                << clipped.join('\n').toStdString();
        }
        EXPECT_EQ(Child("Edit1")->font().pointSize(), font.pointSize());
        EXPECT_EQ(Child("Label1")->font().pointSize(), font.pointSize());
    }
    QApplication::setFont(desktop);
}

// eMule's chooser opens where eMule's folder likely is: the field's directory, else aMule's,
// else the eMule folder of a Wine prefix, else the home folder.
TEST_F(WindowStatusTest, TheEmuleChooserOpensWhereEmulesFolderIs) {
    const QString home = dir_.filePath("home");
    const QString field = dir_.filePath("e");
    const QString wine = home + "/.wine/drive_c/users/me/AppData/Local/eMule";
    QDir().mkpath(home);
    EXPECT_EQ(ChooserStartFolder(field, home), field);
    EXPECT_EQ(ChooserStartFolder("", home), home);
    EXPECT_EQ(ChooserStartFolder(dir_.filePath("gone"), home), home);
    QDir().mkpath(wine);
    EXPECT_EQ(ChooserStartFolder("", home), wine);
    QDir().mkpath(home + "/.aMule");
    EXPECT_EQ(ChooserStartFolder("", home), home + "/.aMule");
}

// An empty password field after "Guardar" says where the stored password is kept.
TEST_F(WindowStatusTest, AStoredPasswordShowsWhereItIsKept) {
    settings_.server = "smtp.example.org";
    settings_.user = "me";
    MakeForm();
    EXPECT_TRUE(Child<QLineEdit>("Password")->placeholderText().isEmpty()) << "none stored";
    form_.reset();
    cycle_.reset();
    std::ofstream(configIni_, std::ios::app) << "motdepasse=secret\n";
    std::filesystem::permissions(
        configIni_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    cycle_ = std::make_unique<PollingCycle>(configIni_, std::make_unique<ScriptedSteps>(script_),
                                            clock_);
    FormHooks hooks;
    hooks.Tray = std::make_unique<FakeTrayHost>(true);
    hooks.AcceptedMark = mark_;
    form_ = std::make_unique<TForm1>(*cycle_, std::move(hooks));
    EXPECT_EQ(Child<QLineEdit>("Password")->placeholderText(),
              LoadQText(texts::PasswordHintInFile));
    EXPECT_TRUE(Child<QLineEdit>("Password")->text().isEmpty());
}

// The window's advice and guide name its fields, sheets and buttons as they are shown: every
// quoted name is a caption of the window (a field's "Caption: value" too), in every language.
TEST_F(WindowStatusTest, AdviceNamesTheWindowsCaptionsAsShown) {
    const int named[] = {
        texts::AdviceOtherSecurityModeWindow,
        texts::AdviceChooseStartTlsWindow,
        texts::AdviceLoginRefusedWindow,
        texts::AdviceUntrustedCertificateWindow,
        texts::AdvicePort25BlockedWindow,
        texts::AdviceDirectDeliveryRefusedWindow,
        texts::AdviceNobodyListensWindow,
        texts::AdviceNoGreetingWindow,
        texts::AdviceClearTextServerWindow,
        texts::CheckPasswordMissingWindow,
        texts::GuideStepOptions,
        texts::GuideStepServerSet,
        texts::GuideStepServerDirect,
        texts::GuideStepTest,
        texts::GuideStepStart,
        texts::StatusUnsavedWhilePolling,
    };
    const int captions[] = {
        texts::CaptionOptionsSheet, texts::CaptionServerSheet, texts::CaptionAlertsSheet,
        texts::CaptionIntroSheet,   texts::CaptionAboutSheet,  texts::CaptionSendTest,
        texts::CaptionStart,        texts::CaptionStop,        texts::CaptionSave,
        texts::CaptionDiscard,
    };
    const SettingField fields[] = {
        SettingField::Sender,   SettingField::Recipient,   SettingField::Period,
        SettingField::EmuleDir, SettingField::Server,      SettingField::Port,
        SettingField::Security, SettingField::User,        SettingField::Password,
        SettingField::CaFile,   SettingField::Fingerprint,
    };
    static const QRegularExpression quoted(QString::fromUtf8("«\\s*([^»]+?)\\s*»|\"([^\"]+)\""));
    const QString before = texts::CurrentLanguage();
    for (const QString& language : texts::Languages()) {
        texts::SetLanguage(language);
        QStringList shown;
        for (const SettingField field : fields) {
            shown << FieldLabel(field);
        }
        for (const int caption : captions) {
            shown << SpokenName(LoadQText(caption));
        }
        for (const int id : named) {
            const QString text = LoadQText(id);
            for (auto match = quoted.globalMatch(text); match.hasNext();) {
                const auto found = match.next();
                QString name = found.captured(1).isEmpty() ? found.captured(2) : found.captured(1);
                name = name.section(QLatin1Char(':'), 0, 0).trimmed();  // "Seguridad: TLS"
                if (name.startsWith(QLatin1Char('%'))) {
                    continue;  // the field the message is given
                }
                EXPECT_TRUE(shown.contains(name))
                    << language.toStdString() << " " << id << ": " << name.toStdString()
                    << " is no caption of the window (" << shown.join('|').toStdString() << ")";
            }
        }
    }
    texts::SetLanguage(before);
}

// Tab goes through the Servidor sheet by its rows, the account group's among them.
TEST_F(WindowStatusTest, TabGoesThroughTheServerSheetByRows) {
    settings_.server = "smtp.example.org";
    MakeForm();
    form_->show();
    Child<QTabWidget>("General")->setCurrentWidget(Child("ServerSheet"));
    const QStringList expected{"Server",      "Port",         "Security",    "User", "Password",
                               "CaFile",      "ChooseCaFile", "Fingerprint", "Auth", "OAuthClient",
                               "OAuthSecret", "SignIn",       "SendTest"};
    QStringList order;
    QWidget* widget = Child("Server");
    for (int steps = 0; steps < 200 && order.size() < expected.size(); ++steps) {
        const QString name = widget->objectName();
        if (expected.contains(name) && !order.contains(name)) {
            order << name;
        }
        widget = widget->nextInFocusChain();
    }
    EXPECT_EQ(order, expected);
}

}  // namespace
