#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <functional>

class EventLabel;
class QLabel;
class WrappedLabel;

// The sheet "Introducción": the program's name and version, a picture that swaps when clicked,
// until a first mail was accepted the guide to one, the status of polling, and the project's
// web address.
class IntroSheet : public QWidget {
    Q_OBJECT
  public:
    explicit IntroSheet(QWidget* parent = nullptr);

    // The interface texts.
    void SetCaptions();
    // The guide's steps, each a line with its state; an empty list hides the guide.
    void ShowGuide(const QStringList& steps);
    // The status, whole: wrapped, selectable, every line of it.
    void ShowStatus(const QString& status);

    // The controls' handlers, named after control and event.
    void Image1Click();
    void Image2Click();
    void Label1Click();
    void Label1MouseEnter();
    void Label1MouseLeave();

    // Opens a web address in the desktop's browser.
    std::function<void(const QUrl& url)> OpenUrl;

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void BuildPictures();

    QLabel* Label7_ = nullptr;
    QLabel* Label8_ = nullptr;
    EventLabel* Image1_ = nullptr;
    EventLabel* Image2_ = nullptr;
    EventLabel* Label3_ = nullptr;
    QWidget* guide_ = nullptr;
    QLabel* guideTitle_ = nullptr;
    WrappedLabel* guideSteps_ = nullptr;
    WrappedLabel* StatusLabel_ = nullptr;
};
