/*
 * Drives TrayIcon with a real widget and a fake tray host whose counters show how often an icon
 * was added or removed. Minimising hides the window later, from the event loop, so the tests let
 * the loop run before they look at it; a double click restores it at once.
 */
#include "app/gui/TrayIcon.h"

#include <gtest/gtest.h>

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

TEST_F(TrayIconTest, OnlyALeftDoubleClickRestoresTheWindow) {
    Make(true);
    MinimizeAndWaitHidden();
    for (auto reason : {QSystemTrayIcon::Trigger, QSystemTrayIcon::Context,
                        QSystemTrayIcon::MiddleClick, QSystemTrayIcon::Unknown}) {
        host_->Click(reason);
        // Gives a restore that was merely queued the time to show itself.
        testsupport::RunEventLoopFor(10);
        EXPECT_TRUE(window_.isHidden()) << reason;
        EXPECT_TRUE(host_->Shown()) << reason;
    }
    host_->Click(QSystemTrayIcon::DoubleClick);
    EXPECT_FALSE(window_.isHidden());
    EXPECT_FALSE(window_.windowState() & Qt::WindowMinimized);
    EXPECT_FALSE(host_->Shown());
    EXPECT_EQ(tray_->CurrentState(), TrayIcon::State::WindowShown);
    // The hide queued by the minimise must not undo the restore afterwards.
    testsupport::RunEventLoopFor(20);
    EXPECT_FALSE(window_.isHidden());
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
    // Sent before an icon exists, so it must be missing from the notes compared at the end.
    tray_->Notify("not in the tray");
    MinimizeAndWaitHidden();
    tray_->Notify("cycle failed");
    tray_->Remove();
    EXPECT_FALSE(host_->Shown());
    tray_->Remove();  // removing an icon that is not shown does nothing
    EXPECT_EQ(host_->removes, 1);
    EXPECT_EQ(host_->notes, QStringList{"cycle failed"});
}

}  // namespace
