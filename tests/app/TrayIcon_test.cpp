#include "app/gui/TrayIcon.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QWidget>

#include "app/FakeTrayHost.h"
#include "support/TestSupport.h"

namespace {

class TrayIconTest : public ::testing::Test {
  protected:
    // Has to be called first in a test, since tray_ and host_ are null until then.
    void Make(bool available) {
        auto host = std::make_unique<FakeTrayHost>(available);
        // The plain pointer is taken before the move. The tray owns the host afterwards, so host_
        // is good only while tray_ lives.
        host_ = host.get();
        tray_ = std::make_unique<TrayIcon>(window_, QIcon(), std::move(host));
        window_.show();
    }
    void MinimizeAndWaitHidden() {
        window_.setWindowState(Qt::WindowMinimized);
        tray_->Minimize();
        // A failure here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(testsupport::WaitUntil([&] { return window_.isHidden(); }));
    }

    // Declared before tray_ and so destroyed after it, as the tray is built on this window.
    QWidget window_;
    std::unique_ptr<TrayIcon> tray_;
    FakeTrayHost* host_ = nullptr;
};

TEST_F(TrayIconTest, MinimizeHidesTheWindowAndShowsOneIcon) {
    Make(true);
    MinimizeAndWaitHidden();
    EXPECT_TRUE(host_->Shown());
    EXPECT_EQ(tray_->CurrentState(), TrayIcon::State::InTray);
    tray_->Minimize();  // a second minimise while in the tray adds nothing
    EXPECT_EQ(host_->adds, 1);
}

// A click shows the window from the tray and the next one puts it back; a double click (which
// arrives after its first click) shows a hidden window only. Other buttons do nothing.
TEST_F(TrayIconTest, AClickShowsAHiddenWindowAndHidesAShownOne) {
    Make(true);
    MinimizeAndWaitHidden();
    for (auto reason :
         {QSystemTrayIcon::Context, QSystemTrayIcon::MiddleClick, QSystemTrayIcon::Unknown}) {
        host_->Click(reason);
        testsupport::RunEventLoopFor(10);
        EXPECT_TRUE(window_.isHidden()) << reason;
        EXPECT_TRUE(host_->Shown()) << reason;
    }
    host_->Click(QSystemTrayIcon::Trigger);
    EXPECT_FALSE(window_.isHidden());
    EXPECT_FALSE(window_.windowState() & Qt::WindowMinimized);
    EXPECT_FALSE(host_->Shown());
    EXPECT_EQ(tray_->CurrentState(), TrayIcon::State::WindowShown);
    // The hide queued by the minimise must not undo the restore afterwards.
    testsupport::RunEventLoopFor(20);
    EXPECT_FALSE(window_.isHidden());

    host_->Click(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(window_.isHidden());
    EXPECT_TRUE(host_->Shown());
    EXPECT_EQ(tray_->CurrentState(), TrayIcon::State::InTray);

    host_->Click(QSystemTrayIcon::DoubleClick);
    EXPECT_FALSE(window_.isHidden());
    host_->Click(QSystemTrayIcon::DoubleClick);
    EXPECT_FALSE(window_.isHidden()) << "a double click never hides";
}

// The state's menu line cannot be chosen; a failing state shows the warning variant of the
// icon; balloons carry the icon of what they tell.
TEST_F(TrayIconTest, TheMenuShowsTheStateAndTheIconShowsTrouble) {
    const QIcon own(QPixmap(16, 16));
    auto fake = std::make_unique<FakeTrayHost>(true);
    host_ = fake.get();
    tray_ = std::make_unique<TrayIcon>(window_, own, std::move(fake));
    tray_->KeepShown();
    ASSERT_NE(host_->menu, nullptr);
    tray_->ShowState(true, "tip", "Último informe 07:42: enviado", false);
    QAction* line = host_->menu->actions().front();
    EXPECT_EQ(line->text(), "Último informe 07:42: enviado");
    EXPECT_FALSE(line->isEnabled());
    EXPECT_EQ(host_->toolTip, "tip");
    EXPECT_EQ(host_->icon.cacheKey(), own.cacheKey());
    tray_->ShowState(true, "tip", "falló", true);
    EXPECT_NE(host_->icon.cacheKey(), own.cacheKey());
    EXPECT_FALSE(host_->icon.isNull());
    tray_->ShowState(true, "tip", "enviado", false);
    EXPECT_EQ(host_->icon.cacheKey(), own.cacheKey());

    // The sign shows at every size a tray asks for, a 16-pixel icon's too.
    QPixmap small(16, 16);
    small.fill(Qt::blue);
    const QIcon sixteen(small);
    const QIcon warning = WarningVariant(sixteen);
    for (const int side : {16, 22, 24, 32, 48}) {
        const QImage plain = sixteen.pixmap(side, side).toImage().scaled(side, side);
        const QImage signed_ = warning.pixmap(side, side).toImage();
        EXPECT_EQ(signed_.size(), QSize(side, side)) << side;
        const QPoint corner(side * 7 / 8, side * 7 / 8);
        EXPECT_NE(signed_.pixelColor(corner).rgb(), plain.pixelColor(corner).rgb()) << side;
        EXPECT_EQ(signed_.pixelColor(1, 1).rgb(), plain.pixelColor(1, 1).rgb()) << side;
    }

    tray_->NotifyAlways("news");
    tray_->NotifyAlways("trouble", TrayHost::Note::Warning);
    EXPECT_EQ(host_->kinds,
              (std::vector<TrayHost::Note>{TrayHost::Note::Information, TrayHost::Note::Warning}));
}

TEST_F(TrayIconTest, RepeatedMinimiseAndRestoreKeepsOneIconAtATime) {
    Make(true);
    for (int round = 0; round < 3; ++round) {
        MinimizeAndWaitHidden();
        host_->Click(QSystemTrayIcon::DoubleClick);
        ASSERT_FALSE(window_.isHidden());
    }
    EXPECT_EQ(host_->adds, 3);
    EXPECT_EQ(host_->removes, 3);
    EXPECT_EQ(host_->iconsAtOnce, 0);
    EXPECT_FALSE(host_->Shown());
}

TEST_F(TrayIconTest, WithoutANotificationAreaTheWindowStaysReachable) {
    Make(false);
    window_.setWindowState(Qt::WindowMinimized);
    tray_->Minimize();
    // Without this wait the next check would pass even if a hide were still queued.
    testsupport::RunEventLoopFor(30);
    EXPECT_FALSE(window_.isHidden());
    EXPECT_EQ(host_->adds, 0);
    EXPECT_EQ(tray_->CurrentState(), TrayIcon::State::WindowShown);
}

TEST_F(TrayIconTest, RemoveTakesTheIconAwayAndNotesGoOnlyToAShownIcon) {
    Make(true);
    tray_->NotifyAlways("not in the tray", TrayHost::Note::Warning);
    MinimizeAndWaitHidden();
    tray_->NotifyAlways("cycle failed", TrayHost::Note::Warning);
    tray_->Remove();
    EXPECT_FALSE(host_->Shown());
    tray_->Remove();  // removing an icon that is not shown does nothing
    EXPECT_EQ(host_->removes, 1);
    EXPECT_EQ(host_->notes, QStringList{"cycle failed"});
}

}  // namespace
