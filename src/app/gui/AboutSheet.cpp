#include "app/gui/AboutSheet.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "app/gui/SheetLayout.h"
#include "texts/InterfaceTexts.h"

QString AboutText() {
    return LoadQText(texts::AboutTextBody)
        .arg(QStringLiteral(TOLVANE_VERSION), QString::fromLatin1(kProjectUrlDisplay));
}

AboutSheet::AboutSheet(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TabSheet1"));
    Memo1_ = Named(new QPlainTextEdit, "Memo1");
    Memo1_->setReadOnly(true);
    Memo1_->setPlainText(AboutText());
    auto* column = new QVBoxLayout(this);
    column->addWidget(Memo1_);
}

void AboutSheet::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange && Memo1_ != nullptr) {
        Memo1_->setPlainText(AboutText());
        Memo1_->setAccessibleName(LoadQText(texts::CaptionAboutSheet));
    }
}
