/*
 * Each override passes the event to QLabel before calling its callback; OnClick fires when the
 * left button goes down, not on its release.
 */
#include "app/gui/EventLabel.h"

#include <QMouseEvent>

void EventLabel::mousePressEvent(QMouseEvent* event) {
    QLabel::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && OnClick) {
        OnClick();
    }
}

void EventLabel::enterEvent(QEnterEvent* event) {
    QLabel::enterEvent(event);
    if (OnMouseEnter) {
        OnMouseEnter();
    }
}

void EventLabel::leaveEvent(QEvent* event) {
    QLabel::leaveEvent(event);
    if (OnMouseLeave) {
        OnMouseLeave();
    }
}
