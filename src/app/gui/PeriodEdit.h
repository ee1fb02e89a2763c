#pragma once

#include <QAbstractSpinBox>
#include <QString>
#include <functional>

// The period field: a spin edit whose text is free (what the settings hold is shown as it is),
// whose value is that text read as a whole number (anything else reads as 0), and whose up
// and down buttons step the value by 1 without bounds, below 0 as well. Typing accepts digits,
// "+", "-", the locale's decimal separator and editing keys; other characters are refused with
// a beep before OnKeyPress sees them.
class PeriodEdit : public QAbstractSpinBox {
    Q_OBJECT
  public:
    explicit PeriodEdit(QWidget* parent = nullptr);

    QString Text() const;
    void SetText(const QString& text);
    // Grey hint shown while the field is empty; never its text.
    void SetPlaceholderText(const QString& hint);
    long long Value() const;

    void stepBy(int steps) override;

    // Sees every character the field accepted; it may change it. The bell character ('\a')
    // inserts nothing.
    std::function<void(QChar& key)> OnKeyPress;
    // The refusal sound; replaceable so tests can hear it.
    std::function<void()> Beep;

  signals:
    void TextChanged(const QString& text);

  protected:
    StepEnabled stepEnabled() const override;
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    bool AcceptedByField(QChar key) const;
    void FitText();
    void Refuse();
};
