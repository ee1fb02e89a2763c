#include "report/ComposedAt.h"

#include <string>

#include "report/HtmlText.h"
#include "texts/InterfaceTexts.h"

namespace statusreport {

namespace {

// |lines| with |line| put in at |at| (lines hold no insertion: a late report is copied once).
TextLines WithLineAt(const TextLines& lines, std::size_t at, std::string_view line) {
    TextLines result;
    std::size_t index = 0;
    for (const std::string_view existing : lines) {
        if (index++ == at) {
            result.push_back(line);
        }
        result.push_back(existing);
    }
    if (index <= at) {
        result.push_back(line);
    }
    return result;
}

}  // namespace

void MarkComposedAt(TextLines& page, TextLines* plainText, const QDateTime& composed) {
    const QString words = LoadQText(texts::ReportComposedAt)
                              .arg(composed.toString(QStringLiteral("dd/MM/yyyy")),
                                   composed.toString(QStringLiteral("HH:mm")));
    page = WithLineAt(page, 1, "<p><strong>" + HtmlLatin1(words) + "</strong></p>");
    if (plainText != nullptr) {
        const QByteArray text = words.toUtf8();
        *plainText = WithLineAt(WithLineAt(*plainText, 0, ""), 0,
                                std::string_view(text.constData(), text.size()));
    }
}

}  // namespace statusreport
