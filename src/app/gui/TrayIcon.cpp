/*
 * Moves a window between the desktop and the notification area, through a TrayHost that stands for
 * the platform's icon. Clicks travel from the host's OnActivated to TrayMessage, which toggles the
 * window. Minimize and HideToTray mark the state InTray, add the icon and hide the window; Show
 * brings the window back and, until KeepShown has been called, takes the icon away. After
 * KeepShown the icon stays and carries a menu, whose choices leave through the On... handlers.
 */
#include "app/gui/TrayIcon.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QStyle>

#include "platform/PostLater.h"
#include "texts/InterfaceTexts.h"

namespace {

class SystemTrayHost : public TrayHost {
  public:
    SystemTrayHost(const QIcon& icon, const QString& tooltip) : icon_(icon) {
        icon_.setToolTip(tooltip);
        QObject::connect(&icon_, &QSystemTrayIcon::activated,
                         [this](QSystemTrayIcon::ActivationReason reason) {
                             // Tested at each action, because the owner sets the handler after
                             // construction and clears it before it goes.
                             if (OnActivated) {
                                 OnActivated(reason);
                             }
                         });
    }
    bool Available() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }
    void Add() override { icon_.show(); }
    void Remove() override { icon_.hide(); }
    bool Shown() const override { return icon_.isVisible(); }
    void Notify(const QString& title, const QString& message, Note kind) override {
        icon_.showMessage(
            title, message,
            kind == Note::Warning ? QSystemTrayIcon::Warning : QSystemTrayIcon::Information);
    }
    void SetToolTip(const QString& text) override { icon_.setToolTip(text); }
    void SetIcon(const QIcon& icon) override { icon_.setIcon(icon); }
    void SetMenu(QMenu* menu) override { icon_.setContextMenu(menu); }

  private:
    QSystemTrayIcon icon_;
};

}  // namespace

std::unique_ptr<TrayHost> MakeSystemTrayHost(const QIcon& icon, const QString& tooltip) {
    return std::make_unique<SystemTrayHost>(icon, tooltip);
}

QIcon WarningVariant(const QIcon& icon) {
    const QIcon sign = QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
    QIcon variant;
    for (const int side : {16, 22, 24, 32, 48, 64}) {
        // Each size drawn at that size: a 16-pixel icon asked for 48 pixels stays 16 pixels,
        // and a sign placed for 48 would fall outside it.
        QPixmap picture(side, side);
        // A new pixmap's contents are undefined until it is filled.
        picture.fill(Qt::transparent);
        {
            QPainter base(&picture);
            base.setRenderHint(QPainter::SmoothPixmapTransform);
            base.drawPixmap(QRect(0, 0, side, side), icon.pixmap(side, side));
        }
        QPainter painter(&picture);
        // The sign takes five eighths of the side, rounded down, in the lower right corner: at 16
        // pixels it is 10 wide and starts at (6, 6), at 22 it is 13 and starts at (9, 9).
        const int badge = side * 5 / 8;
        painter.drawPixmap(side - badge, side - badge, sign.pixmap(badge, badge));
        // The painter must let go of the pixmap before the icon takes it.
        painter.end();
        variant.addPixmap(picture);
    }
    return variant;
}

TrayIcon::TrayIcon(QWidget& window, const QIcon& icon, std::unique_ptr<TrayHost> host)
    : window_(&window),
      host_(host ? std::move(host) : MakeSystemTrayHost(icon, QStringLiteral("Tolvane"))),
      icon_(icon),
      warningIcon_(WarningVariant(icon)) {
    host_->OnActivated = [this](QSystemTrayIcon::ActivationReason reason) { TrayMessage(reason); };
}

TrayIcon::~TrayIcon() {
    // The host's handler points at this object, and menu_, declared after host_, is destroyed
    // before it. Both ties are cut here, so that the host is never left with a dead menu or a dead
    // owner.
    host_->OnActivated = nullptr;
    host_->SetMenu(nullptr);
    Remove();
}

void TrayIcon::KeepShown() {
    keepShown_ = true;
    // The menu is built once; a further call only adds the icon again if it is missing.
    if (!menu_) {
        menu_ = std::make_unique<QMenu>();
        menu_->setObjectName(QStringLiteral("TrayMenu"));
        // Each handler is read when its entry is chosen, so it may be set or changed after the
        // menu is built.
        const auto call = [](const std::function<void()>& handler) {
            if (handler) {
                handler();
            }
        };
        stateLine_ = menu_->addAction(QString());
        stateLine_->setEnabled(false);
        menu_->addSeparator();
        showHide_ = menu_->addAction(QString(), this, [this] { Toggle(); });
        sendNow_ = menu_->addAction(QString(), this, [this, call] { call(OnSendNow); });
        startStop_ = menu_->addAction(QString(), this, [this, call] { call(OnStartStop); });
        menu_->addSeparator();
        quit_ = menu_->addAction(QString(), this, [this, call] { call(OnQuit); });
        // The window's state at the moment the menu opens.
        connect(menu_.get(), &QMenu::aboutToShow, this, &TrayIcon::Relabel);
        Relabel();
        host_->SetMenu(menu_.get());
    }
    if (host_->Available() && !host_->Shown()) {
        host_->Add();
    }
}

void TrayIcon::HideToTray() {
    // Without an icon the user would have no way back to a hidden window, so it is left as it is.
    if (!host_->Available()) {
        return;
    }
    state_ = State::InTray;
    if (!host_->Shown()) {
        host_->Add();
    }
    HideWindow();
}

void TrayIcon::Relabel() {
    if (!menu_) {
        return;
    }
    showHide_->setText(LoadQText(WindowOnScreen() ? texts::TrayHide : texts::TrayShow));
    sendNow_->setText(LoadQText(texts::TraySendNow));
    startStop_->setText(LoadQText(polling_ ? texts::CaptionStop : texts::CaptionStart));
    quit_->setText(LoadQText(texts::TrayQuit));
}

void TrayIcon::ShowState(bool polling, const QString& toolTip, const QString& menuLine,
                         bool failing) {
    // Kept even while there is no menu, since the Relabel in KeepShown reads it. The state line's
    // text is not kept: only a menu that exists takes it.
    polling_ = polling;
    if (stateLine_) {
        stateLine_->setText(menuLine);
    }
    Relabel();
    host_->SetToolTip(toolTip);
    host_->SetIcon(failing ? warningIcon_ : icon_);
}

void TrayIcon::NotifyAlways(const QString& message, TrayHost::Note kind) {
    // With no icon shown the message is dropped, not held for later.
    if (host_->Shown()) {
        host_->Notify(QStringLiteral("Tolvane"), message, kind);
    }
}

bool TrayIcon::IconShown() const {
    return host_->Shown();
}

void TrayIcon::Minimize() {
    if (state_ == State::InTray || !host_->Available()) {
        return;  // without a notification area the window stays a normal minimised window
    }
    // Set before the hide is posted. HideWindow tests it again, so a Show that comes in between
    // sets WindowShown and the late hide does nothing.
    state_ = State::InTray;
    if (!host_->Shown()) {
        host_->Add();
    }
    // Hiding inside the window's own state change confuses some window managers; the window
    // leaves the taskbar right after.
    PostLater(this, [this] { HideWindow(); });
}

void TrayIcon::HideWindow() {
    // window_ is a QPointer and turns null if the window is destroyed first.
    if (state_ == State::InTray && window_) {
        window_->hide();
    }
}

bool TrayIcon::WindowOnScreen() const {
    // Qt counts a minimised window as visible, so the minimised flag is tested too; otherwise a
    // click on the icon would hide such a window instead of restoring it.
    return window_ && window_->isVisible() && !(window_->windowState() & Qt::WindowMinimized);
}

void TrayIcon::TrayMessage(QSystemTrayIcon::ActivationReason reason) {
    // A double click also arrives as a first click: each click toggles, and the double click
    // itself only shows a window the first click left hidden.
    if (reason == QSystemTrayIcon::Trigger) {
        Toggle();
    } else if (reason == QSystemTrayIcon::DoubleClick && !WindowOnScreen()) {
        Show();
    }
}

void TrayIcon::Toggle() {
    if (WindowOnScreen()) {
        HideToTray();
    } else {
        Show();
    }
}

void TrayIcon::Show() {
    state_ = State::WindowShown;
    if (window_) {
        // Only the minimised flag is cleared, so a maximised window comes back maximised.
        window_->setWindowState((window_->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        window_->show();
        window_->raise();
        window_->activateWindow();
    }
    // Once KeepShown has run the icon outlasts the window's return.
    if (!keepShown_) {
        host_->Remove();
    }
}

void TrayIcon::Remove() {
    if (host_->Shown()) {
        host_->Remove();
    }
}
