#pragma once

#include <QString>
#include <QWidget>

class QPlainTextEdit;

// The sheet "Acerca": the about text in the interface language, read-only.
class AboutSheet : public QWidget {
    Q_OBJECT
  public:
    explicit AboutSheet(QWidget* parent = nullptr);

  protected:
    void changeEvent(QEvent* event) override;

  private:
    QPlainTextEdit* Memo1_ = nullptr;
};

// The about text of the sheet, in the interface language.
QString AboutText();
