#pragma once

#include <QWidget>
#include <functional>

#include "app/core/alerts/AlertSettings.h"

class QCheckBox;
class QLabel;
class QSpinBox;
struct Settings;

// The sheet "Avisos": a check box per event and the delay. Each change is written at once to
// the alerts and alertDelay texts of the settings it was given (the window's draft).
class AlertsSheet : public QWidget {
    Q_OBJECT
  public:
    AlertsSheet(Settings& settings, QWidget* parent = nullptr);

    // Shows the settings' values (at start and when they were read again).
    void Load();
    // The interface texts of the sheet.
    void SetCaptions();
    // Raised after a change made on the sheet was written to the settings.
    std::function<void()> OnChanged;

  private:
    void Store();

    Settings& settings_;
    bool loading_ = false;
    QLabel* When_ = nullptr;
    QCheckBox* Completed_ = nullptr;
    QCheckBox* Disconnected_ = nullptr;
    QCheckBox* Silent_ = nullptr;
    QLabel* DelayCaption_ = nullptr;
    QSpinBox* Delay_ = nullptr;
    QLabel* Minutes_ = nullptr;
};
