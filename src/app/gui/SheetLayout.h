#pragma once

#include <QLabel>
#include <QString>

// The sheets keep the window's original layout: every control at its place and size, named as
// the window's tests and scripts find it.
template <typename Widget>
Widget* Place(Widget* widget, const char* name, int left, int top, int width, int height) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

// Labels grow with their caption from their top-left corner, on one line.
inline void SetCaption(QLabel* label, const QString& caption) {
    label->setText(caption);
    label->setWordWrap(false);
    label->adjustSize();
}
