/*
 * Keeps a working copy of the settings beside the saved one and moves changes between them. A
 * sheet's OnChanged stores its fields into draft_; Save copies draft_ to saved_ and writes it,
 * Discard goes back to saved_, and both end in Reload, which refills the sheets. Edits that are
 * not settings, such as a typed password, stay in their sheet and are asked for through
 * HoldsUnsavedEdit.
 */
#include "app/gui/SettingsDraft.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <algorithm>

#include "texts/InterfaceTexts.h"

QWidget* DraftSheet::FieldOf(SettingField field) const {
    // Several settings may share one widget, as the server sheet does for Server and Helo.
    for (const auto& [shown, widget] : fields_) {
        if (shown == field) {
            return widget;
        }
    }
    return nullptr;
}

SettingsDraft::SettingsDraft(Settings& saved, QWidget* parent)
    : QWidget(parent), saved_(saved), draft_(saved) {
    setObjectName(QStringLiteral("SettingsDraft"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    discard_ = new QPushButton(this);
    discard_->setObjectName(QStringLiteral("DiscardSettings"));
    save_ = new QPushButton(this);
    save_->setObjectName(QStringLiteral("SaveSettings"));
    row->addWidget(discard_);
    row->addWidget(save_);
    connect(save_, &QPushButton::clicked, this, &SettingsDraft::Save);
    connect(discard_, &QPushButton::clicked, this, &SettingsDraft::Discard);
    SetCaptions();
    UpdateButtons();
}

void SettingsDraft::SetCaptions() {
    discard_->setText(LoadQText(texts::CaptionDiscard));
    save_->setText(LoadQText(texts::CaptionSave));
}

// Keeps the sheet's address and takes over its OnChanged, so the sheet must outlive its use here.
// It is not filled now: Reload does that.
void SettingsDraft::AddSheet(DraftSheet& sheet) {
    sheets_.push_back(&sheet);
    sheet.OnChanged = [this, &sheet] { SheetChanged(sheet); };
}

// Only the sheet that changed writes its keys: a file's own spelling of the others stays as it
// is until the user changes them.
void SettingsDraft::SheetChanged(const DraftSheet& sheet) {
    // Reload passes draft_ itself to Load, so a Store in the middle would overwrite values not yet
    // shown.
    if (loading_) {
        return;
    }
    sheet.Store(draft_);
    UpdateButtons();
}

bool SettingsDraft::Unsaved() const {
    return !(draft_ == saved_) ||
           std::any_of(sheets_.begin(), sheets_.end(),
                       [](const DraftSheet* sheet) { return sheet->HoldsUnsavedEdit(); });
}

// Sets one key in both copies, so it does not count as unsaved, while other pending edits stay in
// the draft and are not written.
bool SettingsDraft::SaveAtOnce(QString Settings::*key, const QString& value) {
    if (saved_.*key == value) {
        return false;
    }
    const Settings before = saved_;
    saved_.*key = value;
    draft_.*key = value;
    Write(before);
    return true;
}

void SettingsDraft::Write(const Settings& before) const {
    if (WriteSaved) {
        WriteSaved(before, saved_);
    }
}

QWidget* SettingsDraft::FieldOf(SettingField field) const {
    for (const DraftSheet* sheet : sheets_) {
        if (QWidget* widget = sheet->FieldOf(field)) {
            return widget;
        }
    }
    return nullptr;
}

void SettingsDraft::Save() {
    // Copied before the overwrite, so that WriteSaved gets both the old and the new values.
    const Settings before = saved_;
    saved_ = draft_;
    Write(before);
    for (DraftSheet* sheet : sheets_) {
        sheet->Apply();
    }
    if (OnSave) {
        OnSave();
    }
    // Forget comes after Apply and OnSave because it empties what they may still need, such as the
    // typed password.
    for (DraftSheet* sheet : sheets_) {
        sheet->Forget();
    }
    Reload();
}

void SettingsDraft::Discard() {
    // Load does not clear a typed password, so without Forget the draft would still count as
    // unsaved.
    for (DraftSheet* sheet : sheets_) {
        sheet->Forget();
    }
    Reload();
}

bool SettingsDraft::SettleBeforeLeaving(const std::function<QMessageBox::StandardButton()>& ask) {
    if (!Unsaved()) {
        return true;
    }
    const QMessageBox::StandardButton answer = ask();
    if (answer == QMessageBox::Cancel) {
        return false;
    }
    // Any answer but Cancel and Save discards the changes.
    if (answer == QMessageBox::Save) {
        Save();
    } else {
        Discard();
    }
    return true;
}

void SettingsDraft::Reload() {
    draft_ = saved_;
    loading_ = true;
    for (DraftSheet* sheet : sheets_) {
        sheet->Load(draft_);
    }
    loading_ = false;
    UpdateButtons();
}

void SettingsDraft::UpdateButtons() {
    const bool unsaved = Unsaved();
    save_->setEnabled(unsaved);
    discard_->setEnabled(unsaved);
    // Called at every update, even when the state is the same as before.
    if (OnUnsavedChanged) {
        OnUnsavedChanged();
    }
}
