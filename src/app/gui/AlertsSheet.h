#pragma once

#include <QWidget>

#include "app/core/alerts/AlertSettings.h"
#include "app/gui/SettingsDraft.h"

class QCheckBox;
class QLabel;
class QSpinBox;

// The sheet "Avisos": a check box per event and the delay, written to the alerts and
// alertDelay texts of the settings.
class AlertsSheet : public QWidget, public DraftSheet {
    Q_OBJECT
  public:
    explicit AlertsSheet(QWidget* parent = nullptr);

    void Load(const Settings& settings) override;
    void Store(Settings& settings) const override;
    // The interface texts of the sheet.
    void SetCaptions();
    // The captions and boxes that take a mnemonic, and the letters left to the bottom bar.
    QList<QWidget*> MnemonicControls() const;
    QString ReservedLetters;

  protected:
    void changeEvent(QEvent* event) override;

  private:
    bool loading_ = false;
    QLabel* When_ = nullptr;
    QCheckBox* Completed_ = nullptr;
    QCheckBox* Disconnected_ = nullptr;
    QCheckBox* Silent_ = nullptr;
    QLabel* DelayCaption_ = nullptr;
    QSpinBox* Delay_ = nullptr;
    QLabel* Minutes_ = nullptr;
};
