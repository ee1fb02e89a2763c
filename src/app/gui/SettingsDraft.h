#pragma once

#include <QMessageBox>
#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

#include "app/core/Settings.h"
#include "app/core/SettingsCheck.h"

class QPushButton;

// What a sheet with settings offers the draft. The sheet shows values and reports its user's
// changes; the draft decides what is saved or shown again.
class DraftSheet {
  public:
    virtual ~DraftSheet() = default;
    // The fields from the settings, and the settings from the fields (the keys the sheet does
    // not show are kept).
    virtual void Load(const Settings& settings) = 0;
    virtual void Store(Settings& settings) const = 0;
    // The field that shows a setting, or null when another sheet shows it.
    QWidget* FieldOf(SettingField field) const;
    // An edit the settings do not hold that still leaves the draft unsaved (a typed password).
    virtual bool HoldsUnsavedEdit() const { return false; }
    // "Guardar": what the settings do not hold is applied (an autostart entry written).
    virtual void Apply() {}
    // The draft was saved or discarded: what must not be shown again is cleared.
    virtual void Forget() {}

    // Raised by every change the user makes on the sheet; the draft sets it.
    std::function<void()> OnChanged;

  protected:
    // Names the field that shows a setting (the one "Iniciar" points at when it is wrong).
    void ShowsSetting(SettingField field, QWidget* widget) { fields_.push_back({field, widget}); }
    void RaiseChanged() const {
        if (OnChanged) {
            OnChanged();
        }
    }

  private:
    std::vector<std::pair<SettingField, QWidget*>> fields_;
};

// The one rule for every sheet with settings: its fields edit a draft, and nothing reaches the
// saved settings (nor config.ini, nor the keyring) until "Guardar"; "Descartar" shows the saved
// values again; leaving with an unsaved draft asks. Polling uses the saved settings from its next
// cycle on, so the sheets stay editable while it runs. The widget itself is the pair of
// buttons.
class SettingsDraft : public QWidget {
    Q_OBJECT
  public:
    // |saved| is what the cycle uses; it outlives the draft, and the window changes it only
    // through the draft.
    explicit SettingsDraft(Settings& saved, QWidget* parent = nullptr);

    // A sheet's part of the draft; the sheet outlives the draft's use of it.
    void AddSheet(DraftSheet& sheet);

    const Settings& Draft() const { return draft_; }
    bool Unsaved() const;
    // A setting applied at once by its own control (the language, polling's resume mark):
    // saved and drafted alike, so that it is no unsaved change. False when it had that value.
    bool SaveAtOnce(QString Settings::*key, const QString& value);
    // The field of the sheet that shows a setting; null when no sheet shows it.
    QWidget* FieldOf(SettingField field) const;

    // Guardar: the draft becomes the saved settings, is written, and OnSave is raised.
    // Descartar: the saved values shown again in every sheet.
    void Save();
    void Discard();
    // Before the window goes: an unsaved draft is saved or discarded as |ask| answers; false
    // when the answer was to stay.
    bool SettleBeforeLeaving(const std::function<QMessageBox::StandardButton()>& ask);
    // Shows every sheet's fields from the saved settings (at start).
    void Reload();
    void SetCaptions();
    QPushButton* SaveButton() const { return save_; }
    QPushButton* DiscardButton() const { return discard_; }

    // Writes what the user changed (config.ini): the saved settings before and after.
    std::function<void(const Settings& before, const Settings& saved)> WriteSaved;
    // Raised by Guardar once the settings are written, before the sheets forget what they do
    // not show again (the typed password is still readable).
    std::function<void()> OnSave;
    // Raised whenever the draft may have become saved or unsaved (the status says so).
    std::function<void()> OnUnsavedChanged;

  private:
    void SheetChanged(const DraftSheet& sheet);
    void UpdateButtons();

    void Write(const Settings& before) const;

    Settings& saved_;
    Settings draft_;
    std::vector<DraftSheet*> sheets_;
    bool loading_ = false;
    QPushButton* discard_ = nullptr;
    QPushButton* save_ = nullptr;
};
