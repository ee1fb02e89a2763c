/*
 * Checks the alert settings in two ways: through the widgets of a real window, and through the
 * texts that the settings file keeps. The first test passes one config file from window to window,
 * each round expecting the widgets to show what the round before saved. The second gives texts
 * straight to the parser, then writes the parsed value back as text and parses that again, so
 * reader and writer have to agree.
 */
#include "app/gui/AlertsSheet.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>

#include "app/core/PollingCycle.h"
#include "app/core/Settings.h"
#include "app/gui/Form1.h"
#include "platform/IniFile.h"

namespace {

std::filesystem::path ToPath(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// Reads the stored text itself, not the parsed settings. The fallback "(missing)" keeps an absent
// key apart from one stored empty, which is what the last step expects for avis.
QString ConfigValue(const std::filesystem::path& ini, const char* key) {
    return IniFile(ini).ReadString(QStringLiteral("config"), QString::fromLatin1(key),
                                   QStringLiteral("(missing)"));
}

// The sheet in the window: what is ticked is saved with the other settings by "Guardar", and
// shown again by the next window.
TEST(AlertsSheetTest, BoxesAndDelayAreSavedAndReloaded) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto configIni = ToPath(dir.filePath("config.ini"));
    Settings settings;
    settings.sender = "me@example.org";
    settings.alerts = "Termine, desconocido";  // a word of no event is skipped
    SaveSettings(configIni, settings);

    struct Step {
        bool completed, disconnected, silent;
        int delay;
        const char* alerts;
        const char* delayText;
    };
    const Step steps[] = {
        {true, true, true, 12, "termine,deconnecte,arrete", "12"},
        {false, true, false, 1, "deconnecte", "1"},
        {false, false, false, 5, "", "5"},
    };
    // What the first window must show for "Termine, desconocido": the known word counts whatever
    // its case, and the delay is 5 because none was set.
    bool expectCompleted = true, expectDisconnected = false, expectSilent = false;
    int expectDelay = 5;
    for (const Step& step : steps) {
        // A new cycle and window each round, so the values shown can come from config.ini alone.
        // The form refers to the cycle and, declared after it, is destroyed first.
        PollingCycle cycle(configIni);
        TForm1 form(cycle);
        auto* tabs = form.findChild<QTabWidget*>(QStringLiteral("General"));
        auto* sheet = form.findChild<AlertsSheet*>(QStringLiteral("Alerts"));
        ASSERT_NE(sheet, nullptr);
        ASSERT_NE(tabs->indexOf(sheet), -1);
        const QSize size = form.size();
        form.show();
        form.langue();
        EXPECT_EQ(tabs->tabText(tabs->indexOf(sheet)), QStringLiteral("Avisos"));
        EXPECT_EQ(form.size(), size);

        auto* completed = sheet->findChild<QCheckBox*>(QStringLiteral("AlertCompleted"));
        auto* disconnected = sheet->findChild<QCheckBox*>(QStringLiteral("AlertDisconnected"));
        auto* silent = sheet->findChild<QCheckBox*>(QStringLiteral("AlertSilent"));
        auto* delay = sheet->findChild<QSpinBox*>(QStringLiteral("AlertDelay"));
        EXPECT_EQ(completed->isChecked(), expectCompleted);
        EXPECT_EQ(disconnected->isChecked(), expectDisconnected);
        EXPECT_EQ(silent->isChecked(), expectSilent);
        EXPECT_EQ(delay->value(), expectDelay);

        completed->setChecked(step.completed);
        disconnected->setChecked(step.disconnected);
        silent->setChecked(step.silent);
        delay->setValue(step.delay);
        form.findChild<QPushButton*>(QStringLiteral("SaveSettings"))->click();
        form.close();
        EXPECT_EQ(ConfigValue(configIni, "avis"), QString::fromLatin1(step.alerts));
        EXPECT_EQ(ConfigValue(configIni, "avis_delai"), QString::fromLatin1(step.delayText));
        // The sender written at the start must outlive each save of this sheet.
        EXPECT_EQ(ConfigValue(configIni, "expediteur"), QStringLiteral("me@example.org"));
        expectCompleted = step.completed;
        expectDisconnected = step.disconnected;
        expectSilent = step.silent;
        expectDelay = step.delay;
    }
}

TEST(AlertsSheetTest, SettingsTextsReadAsEventsAndDelay) {
    struct Case {
        const char* alerts;
        const char* delay;
        AlertSettings expected;
    };
    // Blanks, case and empty items between commas do not matter, but a semicolon separates
    // nothing, so "deconnecte;arrete" is one unknown word. A delay below 1 is raised to 1 ("0" and
    // "-4"), while an empty one or "dos" gives 5.
    const Case cases[] = {
        {"termine,deconnecte,arrete", "", {true, true, true, 5}},
        {" ARRETE ,, termine ", "0", {true, false, true, 1}},
        {"deconnecte;arrete", "30", {false, false, false, 30}},  // one unknown word
        {"", "-4", {false, false, false, 1}},
        {"arrete", "dos", {false, false, true, 5}},
        {"deconnecte", " 7 ", {false, true, false, 7}},
    };
    for (const Case& c : cases) {
        const AlertSettings parsed =
            ParseAlertSettings(QString::fromLatin1(c.alerts), QString::fromLatin1(c.delay));
        EXPECT_EQ(parsed, c.expected) << c.alerts << " / " << c.delay;
        EXPECT_EQ(ParseAlertSettings(AlertsKeyText(parsed), AlertDelayKeyText(parsed)), parsed);
    }
}

}  // namespace
