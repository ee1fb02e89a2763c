#include "app/gui/OptionsSheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "app/gui/Autostart.h"
#include "app/gui/Mnemonics.h"
#include "app/gui/PeriodEdit.h"
#include "app/gui/SheetLayout.h"
#include "emule/EmuleFolder.h"
#include "platform/NativePath.h"
#include "texts/InterfaceTexts.h"

namespace {

// The selector's choices, as config.ini's langue spells them, and their captions.
struct LanguageChoice {
    const char* key;
    int caption;
};
constexpr LanguageChoice kLanguageChoices[] = {
    {"es", texts::LanguageSpanish},
    {"en", texts::LanguageEnglish},
    {"fr", texts::LanguageFrench},
    {"auto", texts::LanguageAuto},
};

// Where eMule keeps its folder inside a Wine prefix, for the users Wine names them after.
QString WineEmuleFolder(const QString& home) {
    const QDir users(home + QStringLiteral("/.wine/drive_c/users"));
    for (const QString& user : users.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        for (const char* place : {"/AppData/Local/eMule", "/Local Settings/Application Data/eMule",
                                  "/Application Data/eMule"}) {
            const QString folder = users.filePath(user) + QLatin1String(place);
            if (QFileInfo(folder).isDir()) {
                return folder;
            }
        }
    }
    for (const char* place :
         {"/.wine/drive_c/Program Files/eMule", "/.wine/drive_c/Program Files (x86)/eMule"}) {
        const QString folder = home + QLatin1String(place);
        if (QFileInfo(folder).isDir()) {
            return folder;
        }
    }
    return {};
}

}  // namespace

QString WithTrailingSeparator(const QString& directory) {
    QString native = QDir::toNativeSeparators(directory);
    if (!native.endsWith(QDir::separator())) {
        native += QDir::separator();
    }
    return native;
}

QString DirectoryOfFile(const QString& filePath) {
    return WithTrailingSeparator(QFileInfo(filePath).absolutePath());
}

QString ChooserStartFolder(const QString& field, const QString& home) {
    if (!field.trimmed().isEmpty() && QFileInfo(field.trimmed()).isDir()) {
        return field.trimmed();
    }
    if (const std::optional<std::filesystem::path> found = ProposedEmuleFolder()) {
        return PathToQString(*found);
    }
    if (const QString amule = home + QStringLiteral("/.aMule"); QFileInfo(amule).isDir()) {
        return amule;
    }
    if (const QString wine = WineEmuleFolder(home); !wine.isEmpty()) {
        return wine;
    }
    return home;
}

OptionsSheet::OptionsSheet(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Options"));
    Build();
    SetCaptions();
}

void OptionsSheet::Build() {
    Edit1_ = Named(new QLineEdit, "Edit1");
    Edit2_ = Named(new QLineEdit, "Edit2");
    Edit4_ = Named(new PeriodEdit, "Edit4");
    Edit4_->OnKeyPress = [this](QChar& key) { Edit4KeyPress(key); };
    Label6_ = Named(new QLabel, "Label6");
    Edit5_ = Named(new QLineEdit, "Edit5");
    Button4_ = Named(new QPushButton(QStringLiteral("…")), "Button4");
    Language_ = Named(new QComboBox, "Language");
    StartWithSession_ = Named(new QCheckBox, "StartWithSession");
    StartWithSession_->setChecked(AutostartEnabled());
    SetHints();
    for (QLineEdit* field : {Edit1_, Edit2_, Edit5_}) {
        FitWidthToText(field);
    }

    QFormLayout* form = NewForm();
    Label1_ = AddFieldRow(form, "Label1", SettingField::Sender, Edit1_);
    Label2_ = AddFieldRow(form, "Label2", SettingField::Recipient, Edit2_);
    Label4_ = AddFieldRow(form, "Label4", SettingField::Period, Edit4_, RowOf({Edit4_, Label6_}));
    Label5_ = AddFieldRow(form, "Label5", SettingField::EmuleDir, Edit5_,
                          RowOf({Edit5_, Button4_}, true));
    LanguageLabel_ =
        AddCaptionRow(form, "LanguageLabel", texts::CaptionLanguage, Language_, RowOf({Language_}));
    form->addRow(StartWithSession_);
    auto* column = new QVBoxLayout(this);
    column->addLayout(form);
    column->addStretch(1);

    ShowsSetting(SettingField::Sender, Edit1_);
    ShowsSetting(SettingField::Recipient, Edit2_);
    ShowsSetting(SettingField::Period, Edit4_);
    ShowsSetting(SettingField::EmuleDir, Edit5_);
    setTabOrder(Edit1_, Edit2_);
    setTabOrder(Edit2_, Edit4_);
    setTabOrder(Edit4_, Edit5_);
    setTabOrder(Edit5_, Button4_);
    setTabOrder(Button4_, Language_);
    setTabOrder(Language_, StartWithSession_);

    connect(Button4_, &QPushButton::clicked, this, &OptionsSheet::Button4Click);
    // The fields edit the draft; the cycle sees their values once they are saved.
    for (QLineEdit* field : {Edit1_, Edit2_, Edit5_}) {
        connect(field, &QLineEdit::textChanged, this, [this] { RaiseChanged(); });
    }
    connect(Edit4_, &PeriodEdit::TextChanged, this, [this] {
        Label6_->setText(MinutesWord(Edit4_->Value()));
        RaiseChanged();
    });
    connect(Language_, &QComboBox::currentIndexChanged, this, [this] { RaiseChanged(); });
    connect(StartWithSession_, &QCheckBox::toggled, this, [this] { RaiseChanged(); });
}

// The examples are hints: a field that shows one is empty, and nothing of it is saved.
void OptionsSheet::SetHints() {
    Edit1_->setPlaceholderText(LoadQText(texts::DefaultSender));
    Edit2_->setPlaceholderText(LoadQText(texts::DefaultRecipient));
    Edit4_->SetPlaceholderText(LoadQText(texts::DefaultPeriod));
    // eMule found in one of its own places is proposed, never filled in: only a choice of the
    // user becomes the setting.
    const std::optional<std::filesystem::path> found = ProposedEmuleFolder();
    Edit5_->setPlaceholderText(found ? WithTrailingSeparator(PathToQString(*found))
                                     : LoadQText(texts::DefaultEmuleDir));
    Edit4_->setToolTip(LoadQText(texts::PeriodRange).arg(PeriodEdit::Maximum()));
    Button4_->setAccessibleName(LoadQText(texts::CaptionChooseEmuleDir));
    Button4_->setToolTip(LoadQText(texts::CaptionChooseEmuleDir));
}

void OptionsSheet::SetCaptions() {
    RelabelCaptions(this);
    Label6_->setText(MinutesWord(Edit4_->Value()));
    StartWithSession_->setText(LoadQText(texts::CaptionStartWithSession));
    SetLanguageItems();
    QString taken = ReservedLetters;
    AssignMnemonics(MnemonicControls(), taken);
}

QList<QWidget*> OptionsSheet::MnemonicControls() const {
    return {Label1_, Label2_, Label4_, Label5_, LanguageLabel_, StartWithSession_};
}

void OptionsSheet::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange && Language_ != nullptr) {
        SetHints();
        SetCaptions();
    }
}

void OptionsSheet::SetLanguageItems() {
    const QSignalBlocker quiet(Language_);  // relabelling is no choice of the user's
    for (const LanguageChoice& choice : kLanguageChoices) {
        const int index = static_cast<int>(&choice - kLanguageChoices);
        if (index < Language_->count()) {
            Language_->setItemText(index, LoadQText(choice.caption));
        } else {
            Language_->addItem(LoadQText(choice.caption), QString::fromLatin1(choice.key));
        }
    }
}

// An unknown or empty langue shows as the first choice.
void OptionsSheet::SelectLanguage(const QString& key) {
    Language_->setCurrentIndex(std::max(0, Language_->findData(key.trimmed().toLower())));
}

void OptionsSheet::Load(const Settings& settings) {
    Edit1_->setText(settings.sender);
    Edit2_->setText(settings.recipient);
    Edit4_->SetText(settings.period);
    Edit5_->setText(settings.emuleDir);
    SelectLanguage(settings.language);
}

void OptionsSheet::Store(Settings& settings) const {
    settings.sender = Edit1_->text();
    settings.recipient = Edit2_->text();
    settings.period = Edit4_->Text();
    settings.emuleDir = Edit5_->text();
    // An unset langue stays unset while the selector shows the default.
    const QString chosen = Language_->currentData().toString();
    if (!(settings.language.trimmed().isEmpty() && Language_->currentIndex() == 0)) {
        settings.language = chosen;
    }
}

bool OptionsSheet::HoldsUnsavedEdit() const {
    return StartWithSession_->isChecked() != AutostartEnabled();
}

void OptionsSheet::Apply() {
    if (!HoldsUnsavedEdit()) {
        return;
    }
    try {
        SetAutostart(StartWithSession_->isChecked(), QCoreApplication::applicationFilePath());
    } catch (const std::exception& error) {
        if (OnError) {
            OnError(QString::fromLocal8Bit(error.what()));
        }
    }
}

void OptionsSheet::Forget() {
    const QSignalBlocker quiet(StartWithSession_);
    StartWithSession_->setChecked(AutostartEnabled());
}

void OptionsSheet::Button4Click() {
    const QString start = ChooserStartFolder(Edit5_->text(), QDir::homePath());
    const QString chosen = ChooseDirectory ? ChooseDirectory(this, start) : QString();
    if (!chosen.isEmpty()) {
        Edit5_->setText(WithTrailingSeparator(chosen));
    }
}

// The period takes digits only: the signs and separators the field itself lets through are
// turned into the bell, which inserts nothing.
void OptionsSheet::Edit4KeyPress(QChar& key) {
    if (key.unicode() >= 43 && key.unicode() <= 46) {
        key = QChar(7);
    }
}
