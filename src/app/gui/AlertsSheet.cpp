/*
 * Shows the alert choices as three check boxes and a delay in minutes, and carries them between
 * the widgets and two texts of the settings. Load parses both texts into the widgets, and Store
 * formats the widgets' state back into them. An edit by the user reaches RaiseChanged through the
 * signals connected in the constructor, while loading_ keeps Load's own setter calls from counting
 * as edits.
 */
#include "app/gui/AlertsSheet.h"

#include <QCheckBox>
#include <QLabel>
#include <QSpinBox>

#include "app/core/Settings.h"
#include "app/gui/SheetLayout.h"
#include "texts/InterfaceTexts.h"

namespace {

// A day: longer silences are not worth waiting for.
constexpr int kLongestDelayMinutes = 24 * 60;

}  // namespace

AlertsSheet::AlertsSheet(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Alerts"));
    When_ = Place(new QLabel(this), "AlertWhen", 8, 24, 289, 16);
    Completed_ = Place(new QCheckBox(this), "AlertCompleted", 16, 48, 281, 21);
    Disconnected_ = Place(new QCheckBox(this), "AlertDisconnected", 16, 76, 281, 21);
    Silent_ = Place(new QCheckBox(this), "AlertSilent", 16, 104, 281, 21);
    DelayCaption_ = Place(new QLabel(this), "AlertDelayCaption", 8, 148, 90, 16);
    Delay_ = Place(new QSpinBox(this), "AlertDelay", 104, 144, 57, 22);
    // Must come before Load: a spin box clamps values to its range, and Qt's default maximum of 99
    // would turn a delay of 120 into 99.
    Delay_->setRange(1, kLongestDelayMinutes);
    Minutes_ = Place(new QLabel(this), "AlertMinutes", 168, 148, 80, 16);
    SetCaptions();
    // Runs before the signals are connected, so filling in the defaults raises no change.
    Load(Settings{});
    const auto changed = [this] {
        if (!loading_) {
            RaiseChanged();
        }
    };
    for (QCheckBox* box : {Completed_, Disconnected_, Silent_}) {
        connect(box, &QCheckBox::toggled, this, changed);
    }
    connect(Delay_, &QSpinBox::valueChanged, this, changed);
    // Not guarded by loading_, so the unit word follows a delay set by Load as well as one the
    // user enters.
    connect(Delay_, &QSpinBox::valueChanged, this,
            [this](int minutes) { Minutes_->setText(MinutesWord(minutes)); });
}

void AlertsSheet::SetCaptions() {
    When_->setText(LoadQText(texts::CaptionAlertWhen));
    Completed_->setText(LoadQText(texts::CaptionAlertCompleted));
    Disconnected_->setText(LoadQText(texts::CaptionAlertDisconnected));
    Silent_->setText(LoadQText(texts::CaptionAlertSilent));
    DelayCaption_->setText(LoadQText(texts::CaptionAlertDelay));
    Minutes_->setText(MinutesWord(Delay_->value()));
}

void AlertsSheet::Load(const Settings& settings) {
    const AlertSettings alerts = ParseAlertSettings(settings.alerts, settings.alertDelay);
    loading_ = true;
    Completed_->setChecked(alerts.completed);
    Disconnected_->setChecked(alerts.disconnected);
    Silent_->setChecked(alerts.silent);
    Delay_->setValue(alerts.delayMinutes);
    loading_ = false;
}

void AlertsSheet::Store(Settings& settings) const {
    AlertSettings alerts;
    alerts.completed = Completed_->isChecked();
    alerts.disconnected = Disconnected_->isChecked();
    alerts.silent = Silent_->isChecked();
    alerts.delayMinutes = Delay_->value();
    settings.alerts = AlertsKeyText(alerts);
    settings.alertDelay = AlertDelayKeyText(alerts);
}
