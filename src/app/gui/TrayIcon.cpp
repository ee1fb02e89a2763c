#include "app/gui/TrayIcon.h"

#include "platform/PostLater.h"

namespace {

class SystemTrayHost : public TrayHost {
  public:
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

TrayIcon::~TrayIcon() {
    host_->OnActivated = nullptr;
    Remove();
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

void TrayIcon::HideWindow() {
    if (state_ == State::InTray && window_) {
        window_->hide();
    }
}

void TrayIcon::TrayMessage(QSystemTrayIcon::ActivationReason reason) {
    if (reason != QSystemTrayIcon::DoubleClick || state_ != State::InTray) {
        return;
    }
    Restore();
}

void TrayIcon::Restore() {
    state_ = State::WindowShown;
    if (window_) {
        window_->setWindowState((window_->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        window_->show();
        window_->raise();
        window_->activateWindow();
    }
    host_->Remove();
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
