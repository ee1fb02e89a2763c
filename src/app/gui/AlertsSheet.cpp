#include "app/gui/AlertsSheet.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

#include "app/core/Settings.h"
#include "app/gui/Mnemonics.h"
#include "app/gui/SheetLayout.h"
#include "texts/InterfaceTexts.h"

namespace {

// A day: longer silences are not worth waiting for.
constexpr int kLongestDelayMinutes = 24 * 60;

}  // namespace

AlertsSheet::AlertsSheet(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Alerts"));
    When_ = Named(new QLabel, "AlertWhen");
    When_->setWordWrap(true);
    Completed_ = Named(new QCheckBox, "AlertCompleted");
    Disconnected_ = Named(new QCheckBox, "AlertDisconnected");
    Silent_ = Named(new QCheckBox, "AlertSilent");
    Delay_ = Named(new QSpinBox, "AlertDelay");
    Delay_->setRange(1, kLongestDelayMinutes);
    Minutes_ = Named(new QLabel, "AlertMinutes");

    auto* column = new QVBoxLayout(this);
    column->addWidget(When_);
    auto* events = new QVBoxLayout;
    // The events sit under their heading, indented as a group.
    events->setContentsMargins(style()->pixelMetric(QStyle::PM_IndicatorWidth), 0, 0, 0);
    for (QCheckBox* box : {Completed_, Disconnected_, Silent_}) {
        events->addWidget(box);
    }
    column->addLayout(events);
    QFormLayout* form = NewForm();
    DelayCaption_ = AddCaptionRow(form, "AlertDelayCaption", texts::CaptionAlertDelay, Delay_,
                                  RowOf({Delay_, Minutes_}));
    column->addLayout(form);
    column->addStretch(1);
    SetCaptions();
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
    connect(Delay_, &QSpinBox::valueChanged, this,
            [this](int minutes) { Minutes_->setText(MinutesWord(minutes)); });
}

void AlertsSheet::SetCaptions() {
    When_->setText(LoadQText(texts::CaptionAlertWhen));
    Completed_->setText(LoadQText(texts::CaptionAlertCompleted));
    Disconnected_->setText(LoadQText(texts::CaptionAlertDisconnected));
    Silent_->setText(LoadQText(texts::CaptionAlertSilent));
    RelabelCaptions(this);
    Minutes_->setText(MinutesWord(Delay_->value()));
    QString taken = ReservedLetters;
    AssignMnemonics(MnemonicControls(), taken);
}

QList<QWidget*> AlertsSheet::MnemonicControls() const {
    return {Completed_, Disconnected_, Silent_, DelayCaption_};
}

void AlertsSheet::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange && Minutes_ != nullptr) {
        SetCaptions();
    }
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
