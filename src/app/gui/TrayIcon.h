#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <QWidget>
#include <functional>
#include <memory>

// The desktop side of the notification-area icon. The real one is a QSystemTrayIcon; tests
// put in a fake, since the offscreen platform has no notification area.
class QAction;
class QMenu;

class TrayHost {
  public:
    // What a balloon tells: news, or trouble.
    enum class Note { Information, Warning };

    virtual ~TrayHost() = default;
    virtual bool Available() const = 0;
    virtual void Add() = 0;
    virtual void Remove() = 0;
    virtual bool Shown() const = 0;
    virtual void Notify(const QString& title, const QString& message, Note kind) = 0;
    virtual void SetToolTip(const QString& text) = 0;
    virtual void SetIcon(const QIcon& icon) = 0;
    // The menu of the icon's context button; it outlives the host.
    virtual void SetMenu(QMenu* menu) = 0;

    // Raised for every mouse action on the icon.
    std::function<void(QSystemTrayIcon::ActivationReason reason)> OnActivated;
};

// The tray icon of the window: minimising hides the window and shows the icon; a click (single
// or double) on the icon shows the window when it is hidden and hides it when it is shown.
// Where the desktop has no notification area the window is minimised normally, so it can
// always be reached.
//
// KeepShown() turns it into the program's lasting icon: shown from then on, whatever the
// window does, with a menu: the state (a line that cannot be chosen), "Mostrar"/"Ocultar",
// "Enviar informe ahora", "Iniciar"/"Parar", "Salir".
class TrayIcon : public QObject {
    Q_OBJECT
  public:
    enum class State { WindowShown, InTray };

    // With a null host, a QSystemTrayIcon with the given icon and the tooltip "Tolvane".
    TrayIcon(QWidget& window, const QIcon& icon, std::unique_ptr<TrayHost> host = nullptr);
    ~TrayIcon() override;

    // The window was minimised (OnApplicationMinimize / Minimize).
    void Minimize();
    // A mouse action on the icon (TrayMessage).
    void TrayMessage(QSystemTrayIcon::ActivationReason reason);
    // Removes the icon if it is shown (closing); the window is left as it is.
    void Remove();

    State CurrentState() const { return state_; }
    bool IconShown() const;
    bool Available() const { return host_->Available(); }

    // Shows the icon for good, with its menu.
    void KeepShown();
    // Hides the window into the tray (closing it while polling runs, Escape).
    void HideToTray();
    // Brings the window back ("Mostrar", a click).
    void Show();
    // The polling state the menu and the tooltip show; |failing| puts the warning variant of
    // the icon in place of the program's own.
    void ShowState(bool polling, const QString& toolTip, const QString& menuLine, bool failing);
    // A balloon whatever the window does: news (information) or trouble (warning).
    void NotifyAlways(const QString& message, TrayHost::Note kind = TrayHost::Note::Information);
    // The menu's captions again, in the language now chosen.
    void Relabel();
    QMenu* Menu() const { return menu_.get(); }

    // The menu's choices (an empty one is skipped).
    std::function<void()> OnSendNow;
    std::function<void()> OnStartStop;
    std::function<void()> OnQuit;

  private:
    void HideWindow();
    void Toggle();
    bool WindowOnScreen() const;

    QPointer<QWidget> window_;
    std::unique_ptr<TrayHost> host_;
    QIcon icon_;
    QIcon warningIcon_;
    State state_ = State::WindowShown;
    bool keepShown_ = false;
    bool polling_ = false;
    std::unique_ptr<QMenu> menu_;
    QAction* stateLine_ = nullptr;
    QAction* showHide_ = nullptr;
    QAction* sendNow_ = nullptr;
    QAction* startStop_ = nullptr;
    QAction* quit_ = nullptr;
};

// The real host over QSystemTrayIcon.
std::unique_ptr<TrayHost> MakeSystemTrayHost(const QIcon& icon, const QString& tooltip);
// The program's icon with the style's warning sign over its lower right quarter.
QIcon WarningVariant(const QIcon& icon);
