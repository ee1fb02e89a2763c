#include "app/gui/SettingsDraft.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// A sheet with one field for one key of the settings, as the window's sheets are.
class OneFieldSheet : public DraftSheet {
  public:
    explicit OneFieldSheet(QString Settings::*key) : key_(key) {
        ShowsSetting(SettingField::Sender, &field_);
    }
    void Load(const Settings& settings) override { field_.setText(settings.*key_); }
    void Store(Settings& settings) const override {
        settings.*key_ = field_.text().trimmed();  // the sheet's own spelling of the value
        ++stores;
    }
    void Apply() override { ++applied; }
    bool HoldsUnsavedEdit() const override { return typed; }
    void Forget() override {
        typed = false;
        ++forgotten;
    }

    void Edit(const QString& text) {
        field_.setText(text);
        RaiseChanged();
    }

    QLineEdit field_;
    QString Settings::*key_;
    mutable int stores = 0;
    int forgotten = 0;
    int applied = 0;
    bool typed = false;
};

struct DraftFixture {
    DraftFixture() {
        saved.sender = " me@example.org ";  // the file's spelling, kept until edited
        saved.server = "smtp.example.org";
        draft = std::make_unique<SettingsDraft>(saved);
        draft->AddSheet(senderSheet);
        draft->AddSheet(serverSheet);
        draft->WriteSaved = [this](const Settings&, const Settings& written) {
            writes.push_back(written);
        };
        draft->Reload();
    }
    bool Button(const char* name, bool (QWidget::*state)() const) {
        return (draft->findChild<QPushButton*>(name)->*state)();
    }

    Settings saved;
    OneFieldSheet senderSheet{&Settings::sender};
    OneFieldSheet serverSheet{&Settings::server};
    std::unique_ptr<SettingsDraft> draft;
    std::vector<Settings> writes;
};

// Nothing reaches the saved settings before Guardar; Descartar shows them again; only the
// sheet that changed writes its keys into the draft.
TEST(SettingsDraftTest, EditsStayInTheDraftUntilGuardarAndOnlyTheChangedSheetStores) {
    DraftFixture f;
    EXPECT_FALSE(f.draft->Unsaved());
    f.serverSheet.Edit("smtp.example.net");
    EXPECT_EQ(f.senderSheet.stores, 0) << "an unchanged sheet rewrote its keys";
    EXPECT_EQ(f.draft->Draft().sender, " me@example.org ");
    EXPECT_EQ(f.saved.server, "smtp.example.org");
    EXPECT_TRUE(f.draft->Unsaved());
    EXPECT_TRUE(f.Button("SaveSettings", &QWidget::isEnabled));
    EXPECT_TRUE(f.writes.empty());

    f.draft->Discard();
    EXPECT_EQ(f.serverSheet.field_.text(), "smtp.example.org");
    EXPECT_FALSE(f.draft->Unsaved());
    EXPECT_FALSE(f.Button("SaveSettings", &QWidget::isEnabled));

    f.serverSheet.Edit("smtp.example.net");
    int raised = 0;
    f.draft->OnSave = [&] {
        ++raised;
        EXPECT_EQ(f.serverSheet.forgotten, 1) << "forgotten before the saver could read it";
    };
    f.draft->Save();
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(f.saved.server, "smtp.example.net");
    EXPECT_EQ(f.saved.sender, " me@example.org ");
    ASSERT_EQ(f.writes.size(), 1u);
    EXPECT_EQ(f.writes[0].server, "smtp.example.net");
    EXPECT_EQ(f.serverSheet.forgotten, 2);
    EXPECT_FALSE(f.draft->Unsaved());
}

// A typed password is an unsaved edit the settings do not hold; a setting applied at once
// (the language) is saved without touching the draft's other edits.
TEST(SettingsDraftTest, AnEditOutsideTheSettingsIsUnsavedAndAtOnceSettingsLeaveNoneBehind) {
    DraftFixture f;
    f.serverSheet.typed = true;
    EXPECT_TRUE(f.draft->Unsaved());
    int asked = 0;
    EXPECT_FALSE(f.draft->SettleBeforeLeaving([&] {
        ++asked;
        return QMessageBox::Cancel;
    }));
    EXPECT_TRUE(f.draft->SettleBeforeLeaving([&] {
        ++asked;
        return QMessageBox::Discard;
    }));
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(f.draft->Unsaved());
    EXPECT_TRUE(f.writes.empty());
    EXPECT_TRUE(f.draft->SettleBeforeLeaving([&] {
        ADD_FAILURE() << "asked with nothing unsaved";
        return QMessageBox::Cancel;
    }));

    f.senderSheet.Edit("you@example.org");
    EXPECT_TRUE(f.draft->SaveAtOnce(&Settings::language, "fr"));
    EXPECT_FALSE(f.draft->SaveAtOnce(&Settings::language, "fr")) << "written again";
    ASSERT_EQ(f.writes.size(), 1u);
    EXPECT_EQ(f.writes[0].language, "fr");
    EXPECT_EQ(f.writes[0].sender, " me@example.org ") << "the pending edit was saved with it";
    EXPECT_EQ(f.draft->Draft().language, "fr");
    EXPECT_EQ(f.draft->Draft().sender, "you@example.org");
}

// "Guardar" applies what the settings do not hold (an autostart entry) on every sheet, before
// they forget it; "Descartar" applies nothing. A field is found on whichever sheet shows it.
TEST(SettingsDraftTest, GuardarAppliesEachSheetsOwnChoicesAndDescartarNone) {
    DraftFixture f;
    f.senderSheet.typed = true;
    f.draft->Discard();
    EXPECT_EQ(f.senderSheet.applied, 0);
    f.senderSheet.typed = true;
    f.draft->Save();
    EXPECT_EQ(f.senderSheet.applied, 1);
    EXPECT_EQ(f.serverSheet.applied, 1);
    EXPECT_FALSE(f.draft->Unsaved());
    EXPECT_EQ(f.draft->FieldOf(SettingField::Sender), &f.senderSheet.field_);
    EXPECT_EQ(f.draft->FieldOf(SettingField::Port), nullptr);
}

}  // namespace
