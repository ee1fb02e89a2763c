/*
 * Shows the bilingual about text in a read-only memo and sizes its font to the section headers.
 * The constructor places and fills the memo before it calls FitSectionHeaders, which needs the
 * memo's width. That method takes the headers from AboutText again, not from the memo, so both
 * always work on the same text.
 */
#include "app/gui/AboutSheet.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <algorithm>

#include "app/gui/SheetLayout.h"
#include "texts/InterfaceTexts.h"

QString AboutText() {
    const QString web = QString::fromLatin1(kProjectUrlDisplay);
    // The address placeholder stands in both language sections, and the single arg call fills
    // both, since arg replaces every occurrence of the lowest-numbered marker.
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

AboutSheet::AboutSheet(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TabSheet1"));
    Memo1_ = Place(new QPlainTextEdit(this), "Memo1", 8, 16, 289, 257);
    Memo1_->setReadOnly(true);
    Memo1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1_->setPlainText(AboutText());
    FitSectionHeaders();
}

// The about text's section headers are rules of "=" as wide as the memo was in the original
// layout; with the desktop's wider font they broke in two. The memo's font shrinks until the
// widest header fits one line of the memo's text area.
void AboutSheet::FitSectionHeaders() {
    const int frame = Memo1_->frameWidth() * 2;
    const int scrollBar = Memo1_->verticalScrollBar()->sizeHint().width();
    const int margins = static_cast<int>(Memo1_->document()->documentMargin() * 2);
    // In a memo 289 pixels wide, a frame of 1 on each side, a scroll bar of 14 and a document
    // margin of 4 on each side leave 289 - 2 - 14 - 8 = 265. The scroll bar always counts because
    // its policy keeps it shown.
    const int room = Memo1_->width() - frame - scrollBar - margins;
    QStringList headers = AboutText().split('\n');
    // A header is known only by its leading "=", so a new language section is measured too if its
    // header starts that way, and no other line may.
    headers.removeIf([](const QString& line) { return !line.startsWith('='); });
    QFont font = Memo1_->font();
    // Starts at the current size, so a font that already fits keeps it. From 13 the sizes tried
    // are 13, 12 and so on down to 7; if none fits, the font stays at 7.
    for (int pixels = font.pixelSize(); pixels > 6; --pixels) {
        font.setPixelSize(pixels);
        // Built anew for each size, because font metrics describe the font as it was when they
        // were made.
        const QFontMetrics metrics(font);
        const bool fits = std::all_of(headers.begin(), headers.end(), [&](const QString& line) {
            return metrics.horizontalAdvance(line) <= room;
        });
        if (fits) {
            break;
        }
    }
    Memo1_->setFont(font);
}
