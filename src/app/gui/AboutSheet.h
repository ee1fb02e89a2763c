#pragma once

#include <QString>
#include <QWidget>

class QPlainTextEdit;

// The sheet "Acerca": the about text, read-only.
class AboutSheet : public QWidget {
    Q_OBJECT
  public:
    explicit AboutSheet(QWidget* parent = nullptr);

  private:
    void FitSectionHeaders();

    QPlainTextEdit* Memo1_ = nullptr;
};

// The about text of the sheet.
QString AboutText();
