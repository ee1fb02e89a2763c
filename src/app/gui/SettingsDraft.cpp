#include "app/gui/SettingsDraft.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "texts/InterfaceTexts.h"

SettingsDraft::SettingsDraft(const Settings& saved, QWidget* parent)
    : QWidget(parent), saved_(saved), draft_(saved) {
    setObjectName(QStringLiteral("SettingsDraft"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 2, 6, 4);
    lockLine_ = new QLabel(this);
    lockLine_->setObjectName(QStringLiteral("LockLine"));
    lockLine_->setWordWrap(true);
    discard_ = new QPushButton(this);
    discard_->setObjectName(QStringLiteral("DiscardSettings"));
    save_ = new QPushButton(this);
    save_->setObjectName(QStringLiteral("SaveSettings"));
    row->addWidget(lockLine_, 1);
    row->addWidget(discard_);
    row->addWidget(save_);
    connect(save_, &QPushButton::clicked, this, &SettingsDraft::Save);
    connect(discard_, &QPushButton::clicked, this, &SettingsDraft::Discard);
    SetCaptions();
    UpdateButtons();
}

void SettingsDraft::SetCaptions() {
    lockLine_->setText(LoadQText(texts::SettingsLockedWhilePolling));
    discard_->setText(LoadQText(texts::CaptionDiscard));
    save_->setText(LoadQText(texts::CaptionSave));
}

void SettingsDraft::AddSheet(std::function<void(const Settings&)> load,
                             std::function<void(bool)> lock) {
    sheets_.push_back({std::move(load), std::move(lock)});
    SetLocked(locked_);
}

void SettingsDraft::SetExtraChange(bool changed) {
    extraChange_ = changed;
    UpdateButtons();
}

bool SettingsDraft::Unsaved() const {
    return extraChange_ || !(draft_ == saved_);
}

void SettingsDraft::Changed() {
    if (!loading_) {
        UpdateButtons();
    }
}

void SettingsDraft::Save() {
    if (OnSave) {
        OnSave(draft_);
    }
    extraChange_ = false;
    Reload();
}

void SettingsDraft::Discard() {
    extraChange_ = false;
    Reload();
    if (OnDiscard) {
        OnDiscard();
    }
}

void SettingsDraft::Reload() {
    draft_ = saved_;
    loading_ = true;
    for (const Sheet& sheet : sheets_) {
        sheet.load(draft_);
    }
    loading_ = false;
    UpdateButtons();
}

void SettingsDraft::SetLocked(bool polling) {
    locked_ = polling;
    for (const Sheet& sheet : sheets_) {
        sheet.lock(polling);
    }
    lockLine_->setVisible(polling);
    UpdateButtons();
}

void SettingsDraft::UpdateButtons() {
    const bool unsaved = !locked_ && Unsaved();
    save_->setEnabled(unsaved);
    discard_->setEnabled(unsaved);
    save_->setVisible(!locked_);
    discard_->setVisible(!locked_);
}
