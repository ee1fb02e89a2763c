#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>
#include <map>

#include "texts/InterfaceTexts.h"

namespace {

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
    ~LanguageGuard() { texts::SetLanguage(QStringLiteral("es")); }
};

}  // namespace

// What scripts/update-translations --check says of the .ts files, checked here on the compiled
// and embedded translations the program really uses.
TEST(TranslationsTest, EveryLanguageTranslatesEveryIdWithTheSamePlaceholders) {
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
            EXPECT_EQ(QString::fromLatin1(latin1Part.toLatin1()), latin1Part)
                << language.toStdString() << " " << id << " leaves Latin-1";
        }
        // A translation filed under the wrong id shows as two ids sharing one text that the
        // Spanish tells apart.
        std::map<QString, int> idOfText;
        for (const int id : texts::AllIds()) {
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
        const char* uploadLatin1;
    };
    const Case cases[] = {
        {"", "es", "Parar", "Velocidad de env\xEDo: "},
        {"en", "en", "Stop", "Upload speed: "},
        {" FR ", "fr", "Arr\xEAter", "Vitesse d'envoi : "},
        {"de", "es", "Parar", "Velocidad de env\xEDo: "},
        {"es", "es", "Parar", "Velocidad de env\xEDo: "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(texts::SetLanguage(QString::fromLatin1(c.choice)), QLatin1String(c.language))
            << c.choice;
        EXPECT_EQ(LoadQText(texts::CaptionStop), QString::fromLatin1(c.stop)) << c.choice;
        EXPECT_EQ(LoadText(texts::UploadSpeed), c.uploadLatin1) << c.choice;
    }
    EXPECT_TRUE(texts::Languages().contains(texts::ResolveLanguage(QStringLiteral("auto"))));
}
