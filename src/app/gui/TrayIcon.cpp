/*
 * Moves the window between the desktop and the notification area, with state_ recording where it
 * is. Minimize and HideToTray set InTray, add the icon through the TrayHost and hide the window;
 * Show and a double click end in Restore, which reverses this. Once KeepShown has run, keepShown_
 * makes Restore leave the icon in place, and the icon carries a menu whose choices call the On...
 * handlers.
 */
#include "app/gui/TrayIcon.h"

#include <QMenu>

#include "platform/PostLater.h"
#include "texts/InterfaceTexts.h"

namespace {

class SystemTrayHost : public TrayHost {
  public:
    // OnActivated is looked up at each signal, so it can be set after construction and cleared
    // again. The captured this stays valid because the sender is a member and its connections end
    // with it.
    SystemTrayHost(const QIcon& icon, const QString& tooltip) : icon_(icon) {
        icon_.setToolTip(tooltip);
        QObject::connect(&icon_, &QSystemTrayIcon::activated,
                         [this](QSystemTrayIcon::ActivationReason reason) {
                             if (OnActivated) {
                                 OnActivated(reason);
                             }
                         });
    }
    bool Available() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }
    void Add() override { icon_.show(); }
    void Remove() override { icon_.hide(); }
    bool Shown() const override { return icon_.isVisible(); }
    void Notify(const QString& title, const QString& message) override {
        icon_.showMessage(title, message, QSystemTrayIcon::Warning);
    }
    void SetToolTip(const QString& text) override { icon_.setToolTip(text); }
    void SetMenu(QMenu* menu) override { icon_.setContextMenu(menu); }

  private:
    QSystemTrayIcon icon_;
};

}  // namespace

std::unique_ptr<TrayHost> MakeSystemTrayHost(const QIcon& icon, const QString& tooltip) {
    return std::make_unique<SystemTrayHost>(icon, tooltip);
}

TrayIcon::TrayIcon(QWidget& window, const QIcon& icon, std::unique_ptr<TrayHost> host)
    : window_(&window),
      host_(host ? std::move(host) : MakeSystemTrayHost(icon, QStringLiteral("Tolvane"))) {
    host_->OnActivated = [this](QSystemTrayIcon::ActivationReason reason) { TrayMessage(reason); };
}

// The callback captures this, and menu_ is declared after host_ and so destroyed before it. Both
// are detached first so that the host keeps no pointer to either.
TrayIcon::~TrayIcon() {
    host_->OnActivated = nullptr;
    host_->SetMenu(nullptr);
    Remove();
}

// Can be called again: the menu is built once, while the icon is added whenever it is missing and
// the desktop has a place for it.
void TrayIcon::KeepShown() {
    keepShown_ = true;
    if (!menu_) {
        menu_ = std::make_unique<QMenu>();
        menu_->setObjectName(QStringLiteral("TrayMenu"));
        const auto call = [](const std::function<void()>& handler) {
            if (handler) {
                handler();
            }
        };
        // Positions matter to Relabel: 0 show, 1 send, 2 start/stop, 3 separator, 4 quit. Handlers
        // are read at the click, so they may be assigned after the menu is built.
        menu_->addAction(LoadQText(texts::TrayShow), this, [this] { Show(); });
        menu_->addAction(LoadQText(texts::TraySendNow), this, [this, call] { call(OnSendNow); });
        startStop_ = menu_->addAction(LoadQText(texts::CaptionStart), this,
                                      [this, call] { call(OnStartStop); });
        menu_->addSeparator();
        menu_->addAction(LoadQText(texts::TrayQuit), this, [this, call] { call(OnQuit); });
        host_->SetMenu(menu_.get());
    }
    if (host_->Available() && !host_->Shown()) {
        host_->Add();
    }
}

void TrayIcon::HideToTray() {
    if (!host_->Available()) {
        return;
    }
    // Must be set before HideWindow, which does nothing in any other state. Unlike Minimize, this
    // hides the window at once.
    state_ = State::InTray;
    if (!host_->Shown()) {
        host_->Add();
    }
    HideWindow();
}

void TrayIcon::Show() {
    Restore();
}

void TrayIcon::Relabel() {
    if (!menu_) {
        return;
    }
    // The order KeepShown builds the menu in; Iniciar/Parar follows the polling state.
    const QList<QAction*> actions = menu_->actions();
    // Index 2 is left to ShowState, which knows whether polling runs, and index 3 is the
    // separator.
    const std::pair<int, int> captions[] = {
        {0, texts::TrayShow}, {1, texts::TraySendNow}, {4, texts::TrayQuit}};
    for (const auto& [index, text] : captions) {
        if (index < actions.size()) {
            actions[index]->setText(LoadQText(text));
        }
    }
}

void TrayIcon::ShowState(bool polling, const QString& toolTip) {
    // Null until KeepShown has built the menu; the tooltip is set either way.
    if (startStop_) {
        startStop_->setText(LoadQText(polling ? texts::CaptionStop : texts::CaptionStart));
    }
    host_->SetToolTip(toolTip);
}

// Needs only a visible icon, whereas Notify also requires the window to be in the tray.
void TrayIcon::NotifyAlways(const QString& message) {
    if (host_->Shown()) {
        host_->Notify(QStringLiteral("Tolvane"), message);
    }
}

bool TrayIcon::IconShown() const {
    return host_->Shown();
}

void TrayIcon::Minimize() {
    if (state_ == State::InTray || !host_->Available()) {
        return;  // without a notification area the window stays a normal minimised window
    }
    state_ = State::InTray;
    if (!host_->Shown()) {
        host_->Add();
    }
    // Hiding inside the window's own state change confuses some window managers; the window
    // leaves the taskbar right after.
    PostLater(this, [this] { HideWindow(); });
}

// The state is tested again because Minimize posts this call: if Restore ran in between, the
// window must stay visible. window_ is a QPointer and turns null if the window is destroyed first.
void TrayIcon::HideWindow() {
    if (state_ == State::InTray && window_) {
        window_->hide();
    }
}

void TrayIcon::TrayMessage(QSystemTrayIcon::ActivationReason reason) {
    // With a lasting icon the window may already be open; a double click is then ignored.
    if (reason != QSystemTrayIcon::DoubleClick || state_ != State::InTray) {
        return;
    }
    Restore();
}

void TrayIcon::Restore() {
    state_ = State::WindowShown;
    if (window_) {
        // Only the minimised bit is cleared, so a window that was maximised before it was
        // minimised comes back maximised.
        window_->setWindowState((window_->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        window_->show();
        window_->raise();
        window_->activateWindow();
    }
    if (!keepShown_) {
        host_->Remove();
    }
}

void TrayIcon::Remove() {
    if (host_->Shown()) {
        host_->Remove();
    }
}

void TrayIcon::Notify(const QString& message) {
    if (state_ == State::InTray && host_->Shown()) {
        host_->Notify(QStringLiteral("Tolvane"), message);
    }
}
