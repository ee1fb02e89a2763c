#pragma once

#include <QAbstractSpinBox>
#include <QString>
#include <functional>

// The period field: a spin edit whose text is free (what the settings hold is shown as it is),
// whose value is that text read as a whole number (anything else reads as 0), and whose up
// and down buttons step the value by 1 within Minimum()..Maximum() minutes. Typing accepts
// digits, "+", "-", the locale's decimal separator and editing keys; other characters are
// refused with a beep before OnKeyPress sees them, and so is a digit that would take the
// number past Maximum().
class PeriodEdit : public QAbstractSpinBox {
    Q_OBJECT
  public:
    explicit PeriodEdit(QWidget* parent = nullptr);

    QString Text() const;
    void SetText(const QString& text);
    // Grey hint shown while the field is empty; never its text.
    void SetPlaceholderText(const QString& hint);
    long long Value() const;
    // 0 is the alerts-only choice; the checks before a start decide whether it is allowed.
    static int Minimum();
    static int Maximum();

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
    long long StepBase() const;
    void FitText();
    void Refuse();
};
