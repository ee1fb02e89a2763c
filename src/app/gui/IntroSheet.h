#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>

class EventLabel;
class QLabel;
class QPushButton;

// The sheet "Intro": the program's name and version, a picture that swaps when clicked, the
// project's web address, "Iniciar"/"Parar" and the status line.
class IntroSheet : public QWidget {
    Q_OBJECT
  public:
    explicit IntroSheet(QWidget* parent = nullptr);

    // The interface texts of the buttons (the rest keeps the layout's).
    void SetCaptions();
    // "Iniciar" while stopped, "Parar" while polling runs.
    void ShowPolling(bool polling);
    // One line, elided when it is longer than the sheet; the whole text is the tooltip.
    void ShowStatus(const QString& status);

    // The controls' handlers, named after control and event.
    void Image1Click();
    void Image2Click();
    void Label1Click();
    void Label1MouseEnter();
    void Label1MouseLeave();

    std::function<void()> OnStart;  // "Iniciar"
    std::function<void()> OnStop;   // "Parar"
    // Opens a web address in the desktop's browser.
    std::function<void(const QUrl& url)> OpenUrl;

  private:
    void BuildPictures();
    void BuildButtons();
    void SetDesignCaptions();

    QLabel* Label7_ = nullptr;
    QLabel* Label8_ = nullptr;
    EventLabel* Image1_ = nullptr;
    EventLabel* Image2_ = nullptr;
    EventLabel* Label3_ = nullptr;
    QPushButton* Button2_ = nullptr;
    QPushButton* Button3_ = nullptr;
    QLabel* StatusLabel_ = nullptr;
};
