#pragma once

#include <QLabel>
#include <functional>

// A label that reports clicks and the mouse entering and leaving it (the pictures and the link
// label of the introduction sheet). An empty event is skipped.
class EventLabel : public QLabel {
  public:
    using QLabel::QLabel;

    std::function<void()> OnClick;
    std::function<void()> OnMouseEnter;
    std::function<void()> OnMouseLeave;

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};
