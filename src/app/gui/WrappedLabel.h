#pragma once

#include <QLabel>

// A text that wraps at the width it gets and is never cut: its least height follows its lines,
// so the sheet (and the window) grow to show it whole. It can be selected and copied.
class WrappedLabel : public QLabel {
  public:
    explicit WrappedLabel(QWidget* parent = nullptr);
    void SetWholeText(const QString& text);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void FitHeight();
};
