#pragma once

#include <QWidget>

#include "app/core/AlertSettings.h"

class QCheckBox;
class QLabel;
class QSpinBox;
struct Settings;

// The sheet "Avisos": a check box per event and the delay. What it shows is what the settings
// hold: each change is written to their alerts and alertDelay texts at once, so the settings
// are saved with the others, at the same moments.
class AlertsSheet : public QWidget {
    Q_OBJECT
  public:
    AlertsSheet(Settings& settings, QWidget* parent = nullptr);

    // Shows the settings' values (at start and when they were read again).
    void Load();
    // The interface texts of the sheet.
    void SetCaptions();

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
