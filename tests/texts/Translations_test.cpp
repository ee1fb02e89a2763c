/*
 * Checks the interface texts in three ways: every translation is compared with the Spanish text of
 * the same id, the choice of language is checked against a few known texts, and the refusals and
 * warnings of the settings, mail and eMule code are searched for words of a foreign language. The
 * chosen language is shared by the whole process, so the tests that change it hold a guard that
 * puts Spanish back. The last test sets its files up once and then, for each language, has every
 * message made anew.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <filesystem>
#include <functional>
#include <map>

#include "app/core/Settings.h"
#include "app/core/SettingsCheck.h"
#include "app/core/secrets/ConfigIniSecret.h"
#include "emule/EmulePreferences.h"
#include "emule/OnlineSignature.h"
#include "mail/SubmissionSettings.h"
#include "mail/message/MailAddress.h"
#include "platform/IniFile.h"
#include "texts/InterfaceTexts.h"

namespace {

// A set, so order and repetition do not count: "%2 de %1" and "%1 of %2 (%1)" both give {%1, %2}.
// A translation may therefore move or repeat a placeholder, but not drop or add one.
QSet<QString> PlaceholdersOf(const QString& text) {
    QSet<QString> found;
    static const QRegularExpression placeholder(QStringLiteral("%[1-9]"));
    for (const auto& match : placeholder.globalMatch(text)) {
        found.insert(match.captured());
    }
    return found;
}

// Restores the table's own language whatever a test chose.
struct LanguageGuard {
    // Being a destructor, it also runs when an ASSERT leaves the test early, so the next test does
    // not inherit the language.
    ~LanguageGuard() { texts::SetLanguage(QStringLiteral("es")); }
};

}  // namespace

// What scripts/update-translations --check says of the .ts files, checked here on the compiled
// and embedded translations the program really uses.
TEST(TranslationsTest, EveryLanguageTranslatesEveryIdWithTheSamePlaceholders) {
    // An ASSERT, because with an empty list the loops below would check nothing and the test would
    // pass.
    ASSERT_GE(texts::Languages().size(), 3);
    for (const QString& language : texts::Languages()) {
        for (const int id : texts::AllIds()) {
            const QString spanish = texts::Translation(QStringLiteral("es"), id);
            const QString translated = texts::Translation(language, id);
            EXPECT_FALSE(translated.isEmpty()) << language.toStdString() << " lacks " << id;
            EXPECT_EQ(PlaceholdersOf(translated), PlaceholdersOf(spanish))
                << language.toStdString() << " " << id << ": " << translated.toStdString();
            // The report and the mails are Latin-1: anything else but the ellipsis and the dash
            // (spelt "..." and "-") would arrive as "?".
            QString latin1Part = translated;
            latin1Part.remove(QChar(0x2026));
            latin1Part.remove(QChar(0x2014));
            // A character outside Latin-1 does not survive the round trip, so a "€" in the text
            // makes the two sides differ.
            EXPECT_EQ(QString::fromLatin1(latin1Part.toLatin1()), latin1Part)
                << language.toStdString() << " " << id << " leaves Latin-1";
        }
        // A translation filed under the wrong id shows as two ids sharing one text that the
        // Spanish tells apart.
        std::map<QString, int> idOfText;
        for (const int id : texts::AllIds()) {
            // emplace keeps the first id that had this text and returns it in |other|. If ids 3
            // and 7 both read "Stop", then 7 is not added, and the Spanish texts of 3 and 7 must
            // be equal too.
            const auto [other, added] = idOfText.emplace(texts::Translation(language, id), id);
            if (!added) {
                EXPECT_EQ(texts::Translation(QStringLiteral("es"), other->second),
                          texts::Translation(QStringLiteral("es"), id))
                    << language.toStdString() << ": " << other->second << " and " << id;
            }
        }
    }
}

TEST(TranslationsTest, TheChoiceSelectsTheTextsAndAnythingUnknownIsSpanish) {
    LanguageGuard guard;
    struct Case {
        const char* choice;
        const char* language;
        const char* stop;
        // Compared byte by byte with what LoadText gives, so accented letters are single Latin-1
        // bytes, such as \xED for "í".
        const char* uploadLatin1;
    };
    // Blanks around the choice and its case do not matter (" FR " is "fr"); an empty or unlisted
    // one gives "es". A \x escape takes in every hex digit after it: it ends properly here because
    // "o" and "t" are none, but before a letter from a to f the literal would have to be split.
    const Case cases[] = {
        {"", "es", "Parar", "Velocidad de env\xEDo: "},
        {"en", "en", "Stop", "Upload speed: "},
        {" FR ", "fr", "Arr\xEAter", "Vitesse d'envoi : "},
        {"de", "es", "Parar", "Velocidad de env\xEDo: "},
        {"es", "es", "Parar", "Velocidad de env\xEDo: "},
    };
    for (const Case& c : cases) {
        // SetLanguage returns the language it settled on and also switches the table, so it has to
        // come before the two loads below.
        EXPECT_EQ(texts::SetLanguage(QString::fromLatin1(c.choice)), QLatin1String(c.language))
            << c.choice;
        EXPECT_EQ(LoadQText(texts::CaptionStop), QString::fromLatin1(c.stop)) << c.choice;
        EXPECT_EQ(LoadText(texts::UploadSpeed), c.uploadLatin1) << c.choice;
    }
    // What "auto" gives may differ between machines, so only its being one of the known languages
    // is checked.
    EXPECT_TRUE(texts::Languages().contains(texts::ResolveLanguage(QStringLiteral("auto"))));
}

namespace {

// Words of one language that the other two never use (matched as whole words, any case).
// "port", "signature", "mail" and "e-mail" are shared, so they are no sign of anything.
const QStringList kEnglishWords = {"the",   "is",   "not",       "address", "cannot", "holds",
                                   "which", "key",  "directory", "does",    "online", "file",
                                   "has",   "been", "still",     "usable",  "read",   "found"};
const QStringList kSpanishWords = {"la",         "el",    "del",     "que",        "es",
                                   "una",        "clave", "archivo", "contiene",   "dirección",
                                   "directorio", "firma", "existe",  "utilizable", "sigue"};

// Returns the words of |words| that |text| holds, once each and in the order of the list. |text|
// is taken by value because the inserted values are cut out of it first; otherwise a path with a
// listed word in it would count as a foreign word.
QStringList WordsFound(QString text, const QStringList& inserted, const QStringList& words) {
    // What the user typed and the paths are no words of the program's.
    for (const QString& value : inserted) {
        text.remove(value);
    }
    QStringList found;
    for (const QString& word : words) {
        // Lookarounds instead of \b, so that a hyphen also counts as part of a word: "read-only"
        // does not give "read". With Unicode properties accented letters are word characters as
        // well; without them "tenéis" would give the English "is".
        const QRegularExpression whole(QStringLiteral("(?<![\\w-])%1(?![\\w-])").arg(word),
                                       QRegularExpression::CaseInsensitiveOption |
                                           QRegularExpression::UseUnicodePropertiesOption);
        if (whole.match(text).hasMatch()) {
            found << word;
        }
    }
    return found;
}

// Turns the exception into its text. The result for accepted keys starts with "(", which the loop
// at the end of the test takes as a missing refusal; the other fallbacks below do the same.
QString SettingsErrorOf(const SubmissionKeys& keys, const std::filesystem::path& configIni) {
    try {
        ParseSubmissionSettings(keys, configIni);
    } catch (const SettingsError& error) {
        return QString::fromStdString(error.what());
    }
    return QStringLiteral("(accepted)");
}

}  // namespace

// The reasons the mail and eMule layers give reach the window, stderr and mails as they are:
// each must be in the chosen language, with no word of another left in it.
TEST(TranslationsTest, ReasonsFromBelowTheCoreFollowTheLanguage) {
    LanguageGuard guard;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::filesystem::path root = dir.path().toStdString();
    const std::filesystem::path configIni = root / "config.ini";
    const std::filesystem::path emuleDir = root / "emule";
    std::filesystem::create_directories(emuleDir);
    // Never created: the cases that need a missing directory use this path.
    const std::filesystem::path nowhere = root / "nowhere";
    const std::filesystem::path readOnlyDir = root / "read-only";
    std::filesystem::create_directories(readOnlyDir);
    {
        // The inner block closes the file, and so writes it out, before its permissions are taken
        // away.
        QFile settings(QString::fromStdString((readOnlyDir / "preferences.ini").string()));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write("[eMule]\r\nNick=x\r\n");
    }
    std::filesystem::permissions(readOnlyDir / "preferences.ini",
                                 std::filesystem::perms::owner_read);

    // Makes a case with a single key of interest, picked by pointer to member. The lambda runs
    // long after this call has returned, so it copies |key| and |value|; only |configIni|, which
    // lives as long as the test, is held by reference.
    const auto submission = [&](QString SubmissionKeys::*key, const char* value) {
        return [&configIni, key, value] {
            SubmissionKeys keys;
            keys.serveur = QStringLiteral("smtp.example.org");
            // Set after the default server, so the case for serveur itself replaces that default.
            keys.*key = QString::fromUtf8(value);
            // A login is tried together with "aucune", the combination that the "login in clear"
            // case is about.
            if (key == &SubmissionKeys::utilisateur) {
                keys.securite = QStringLiteral("aucune");
            }
            return SettingsErrorOf(keys, configIni);
        };
    };
    // The counterpart for the whole settings: recipient and period stay fixed, while sender,
    // directory and naming vary. |typedDir| is copied into the lambda, since the reference may not
    // outlast the call.
    const auto check = [&](SettingNaming naming, const QString& typedDir,
                           const char* sender = "a@example.org") {
        return [&configIni, naming, typedDir, sender] {
            Settings settings;
            settings.sender = QString::fromUtf8(sender);
            settings.recipient = QStringLiteral("b@example.org");
            settings.period = QStringLiteral("5");
            settings.emuleDir = typedDir;
            const SettingsCheck result =
                CheckSettings(settings, CheckFor::Polling, naming, configIni);
            return result.refusal ? result.refusal->message : QStringLiteral("(accepted)");
        };
    };
    struct Case {
        const char* label;
        // A function and not a finished string: the text is composed in the language set at the
        // moment of the call, and this table is built before any is chosen.
        std::function<QString()> message;
        // Each value must appear in the message and is then left out of the search for foreign
        // words. An empty list asks for no quotation.
        QStringList inserted;  // values the message quotes (typed text, paths)
    };
    const QString shownConfig = QString::fromStdString(configIni.string());
    const QString shownEmule = QString::fromStdString(emuleDir.string());
    const QString shownNowhere = QString::fromStdString(nowhere.string());
    // Each row is expected to end in a message, never in acceptance. The rows run once per
    // language, so those that touch files must bear being repeated.
    const Case cases[] = {
        {"non-ASCII sender",
         [] {
             return QString::fromStdString(
                 AddressSettingError("jos\xC3\xA9@x.org", AddressRole::Sender));
         },
         {QString::fromUtf8("jos\xC3\xA9@x.org")}},
        {"unclosed recipient",
         [] {
             return QString::fromStdString(
                 AddressSettingError("Yo <yo@example.org", AddressRole::Recipient));
         },
         {QStringLiteral("Yo <yo@example.org")}},
        {"recipient at a literal",
         [] {
             return QString::fromStdString(
                 AddressSettingError("pm@[192.0.2.1]", AddressRole::Recipient));
         },
         {QStringLiteral("pm@[192.0.2.1]")}},
        {"a name without address",
         [] { return QString::fromStdString(ParseMailboxList("Pepe").Error); },
         {QStringLiteral("Pepe")}},
        {"port", submission(&SubmissionKeys::port, "70000"), {shownConfig, "70000"}},
        {"securite", submission(&SubmissionKeys::securite, "ssl"), {shownConfig, "ssl"}},
        {"empreinte", submission(&SubmissionKeys::empreinte, "abcd"), {shownConfig, "abcd"}},
        {"ac missing",
         submission(&SubmissionKeys::ac, "missing.pem"),
         {shownConfig, "missing.pem"}},
        {"serveur with port",
         submission(&SubmissionKeys::serveur, "smtp.example.org:587"),
         {shownConfig, "smtp.example.org:587"}},
        {"login in clear", submission(&SubmissionKeys::utilisateur, "pepe"), {shownConfig, "pepe"}},
        {"unclosed sender (window's check)",
         check(SettingNaming::WindowFields, shownEmule, "Yo <yo@example.org"),
         {}},
        {"sender without domain (config.ini's check)",
         check(SettingNaming::ConfigKeys, shownEmule, "yo@"),
         {shownConfig}},
        {"missing eMule directory (window)",
         check(SettingNaming::WindowFields, shownNowhere),
         {shownNowhere}},
        {"missing eMule directory (config.ini)",
         check(SettingNaming::ConfigKeys, shownNowhere),
         {shownNowhere, shownConfig}},
        {"online signature not written",
         [&] {
             try {
                 // The directory exists but nothing was put in it, so there is no onlinesig.dat to
                 // read.
                 boucle(emuleDir);
             } catch (const OnlineSignatureError& error) {
                 return QString::fromStdString(error.what());
             }
             return QStringLiteral("(read)");
         },
         {shownEmule + QStringLiteral("/onlinesig.dat"), QStringLiteral("amule.conf")}},
        {"eMule's settings read-only",
         [&] {
             EmuleSettingsFile settings = ReadEmuleSettingsFile(readOnlyDir);
             // An empty optional means that the switch was written; a value is the reason why it
             // was not.
             return SwitchOnlineSignatureOn(settings).value_or(QStringLiteral("(written)"));
         },
         {QString::fromStdString((readOnlyDir / "preferences.ini").string())}},
        {"password in a config.ini others can read",
         [&] {
             const std::filesystem::path shared = root / "shared.ini";
             QFile file(QString::fromStdString(shared.string()));
             // WriteOnly truncates, so the second and third language start from the same contents.
             file.open(QIODevice::WriteOnly);
             file.write("[config]\nmotdepasse=secret\n");
             // Closed before the secret is read, or the buffered line might not be in the file
             // yet.
             file.close();
             // 0644 lets group and others read the file, which is what must be refused.
             std::filesystem::permissions(shared, static_cast<std::filesystem::perms>(0644));
             return ConfigIniSecretSource(shared).Read().error;
         },
         {QString::fromStdString((root / "shared.ini").string()), QStringLiteral("motdepasse"),
          QStringLiteral("chmod 600")}},
        {"temporary directory missing",
         [&] {
             const std::vector<QString> warnings = TempDirWarnings({nowhere});
             return warnings.empty() ? QStringLiteral("(none)") : warnings.front();
         },
         {shownNowhere}},
    };
    struct Language {
        const char* name;
        const QStringList& foreign;
    };
    // The Spanish list serves for English only: "la" and "que" are French words too and would be
    // found in correct French.
    const Language languages[] = {
        {"es", kEnglishWords}, {"fr", kEnglishWords}, {"en", kSpanishWords}};
    for (const Language& language : languages) {
        // Must precede the calls of message(), which take the language from here.
        texts::SetLanguage(QString::fromLatin1(language.name));
        for (const Case& c : cases) {
            const QString message = c.message();
            SCOPED_TRACE(std::string(language.name) + " " + c.label + ": " + message.toStdString());
            // Catches the fallbacks such as "(accepted)" or "(written)", which would otherwise
            // pass the word search without any refusal having been made.
            EXPECT_FALSE(message.startsWith('(')) << "no refusal";
            for (const QString& value : c.inserted) {
                EXPECT_TRUE(message.contains(value)) << "does not quote " << value.toStdString();
            }
            // Joined into one string so that a failure prints the very words that were found.
            EXPECT_EQ(WordsFound(message, c.inserted, language.foreign).join(u' ').toStdString(),
                      "");
        }
    }
}
