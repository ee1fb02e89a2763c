/*
 * Adds a line telling when a report was composed to its page and, if there is one, to its plain
 * text. MarkComposedAt words the line once, and WithLinesAt builds a new list around it that
 * replaces the old one. Views taken from either list before the call are no longer valid after it.
 */
#include "report/ComposedAt.h"

#include <initializer_list>
#include <string>
#include <string_view>

#include "report/HtmlText.h"
#include "texts/InterfaceTexts.h"

namespace statusreport {

namespace {

// |lines| with |inserted| put in at |at| (lines hold no insertion: a late report's page and
// its text are each copied once).
TextLines WithLinesAt(const TextLines& lines, std::size_t at,
                      std::initializer_list<std::string_view> inserted) {
    TextLines result;
    const auto insert = [&] {
        for (const std::string_view line : inserted) {
            result.push_back(line);
        }
    };
    std::size_t index = 0;
    for (const std::string_view existing : lines) {
        if (index++ == at) {
            insert();
        }
        result.push_back(existing);
    }
    // Reached with nothing inserted when the list has no line at that position: a page of one line
    // leaves index at 1, so an insertion at 1 goes last.
    if (index <= at) {
        insert();
    }
    return result;
}

}  // namespace

void MarkComposedAt(TextLines& page, TextLines* plainText, const QDateTime& composed) {
    const QString words = LoadQText(texts::ReportComposedAt)
                              .arg(composed.toString(QStringLiteral("dd/MM/yyyy")),
                                   composed.toString(QStringLiteral("HH:mm")));
    const std::string pageLine = "<p><strong>" + HtmlLatin1(words) + "</strong></p>";
    page = WithLinesAt(page, 1, {pageLine});
    if (plainText != nullptr) {
        // Kept in a local because the view below points into its bytes until push_back copies
        // them.
        const QByteArray text = words.toUtf8();
        *plainText =
            WithLinesAt(*plainText, 0, {std::string_view(text.constData(), text.size()), ""});
    }
}

}  // namespace statusreport
