/*
 * A wrapped, selectable plain-text label whose minimum height follows its text and width.
 */
#include "app/gui/WrappedLabel.h"

WrappedLabel::WrappedLabel(QWidget* parent) : QLabel(parent) {
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void WrappedLabel::SetWholeText(const QString& text) {
    setText(text);
    FitHeight();
}

void WrappedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    FitHeight();
}

void WrappedLabel::FitHeight() {
    // Empty text asks for no height; an unchanged height is not set again, which spares the layout
    // another pass.
    const int needed = text().isEmpty() ? 0 : heightForWidth(width());
    if (needed != minimumHeight()) {
        setMinimumHeight(needed);
    }
}
