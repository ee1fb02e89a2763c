#pragma once

#include <QWidget>
#include <functional>
#include <vector>

#include "app/core/Settings.h"

class QLabel;
class QPushButton;

// The one rule for every sheet with settings: its fields edit a draft, and nothing reaches the
// saved settings (nor config.ini, nor the keyring) until "Guardar"; "Descartar" shows the saved
// values again. While polling runs, every settings field is read-only and one line says how to
// change them. The widget itself is the bar with that line and the two buttons.
class SettingsDraft : public QWidget {
    Q_OBJECT
  public:
    // |saved| is what the cycle uses; it outlives the draft.
    explicit SettingsDraft(const Settings& saved, QWidget* parent = nullptr);

    // A sheet's part of the draft: |load| shows values in its fields, |lock| makes them
    // read-only (true) or editable again. A sheet writes its edits to Draft() and then calls
    // Changed().
    void AddSheet(std::function<void(const Settings&)> load, std::function<void(bool)> lock);

    Settings& Draft() { return draft_; }
    const Settings& Draft() const { return draft_; }
    // A change not in the settings that also makes the draft unsaved (a typed password).
    void SetExtraChange(bool changed);
    bool Unsaved() const;
    void Changed();

    // Guardar: raises OnSave with the draft; the saver makes it the saved settings. Descartar:
    // the saved values shown again in every sheet.
    void Save();
    void Discard();
    // Shows every sheet's fields from the saved settings (at start).
    void Reload();
    void SetLocked(bool polling);
    bool Locked() const { return locked_; }

    void SetCaptions();

    std::function<void(const Settings& draft)> OnSave;
    std::function<void()> OnDiscard;

  private:
    void UpdateButtons();

    struct Sheet {
        std::function<void(const Settings&)> load;
        std::function<void(bool)> lock;
    };
    const Settings& saved_;
    Settings draft_;
    std::vector<Sheet> sheets_;
    bool extraChange_ = false;
    bool locked_ = false;
    bool loading_ = false;
    QLabel* lockLine_ = nullptr;
    QPushButton* discard_ = nullptr;
    QPushButton* save_ = nullptr;
};
