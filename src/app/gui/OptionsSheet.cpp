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
#include <algorithm>
#include <exception>

#include "app/gui/Autostart.h"
#include "app/gui/PeriodEdit.h"
#include "app/gui/SheetLayout.h"
#include "texts/InterfaceTexts.h"

namespace {

QLabel* AutoSizeLabel(QWidget* sheet, const char* name, int left, int top, int width, int height) {
    return Place(new QLabel(sheet), name, left, top, width, height);
}

// Room for the captions left of the fields (which start at x = 104).
constexpr int kFieldCaptionRoom = 94;

// A caption wider than the room moves the fields right, by as much, rather than break into
// lines or slide under its field; the window widens with them. Returns how far they moved.
int FitCaptionColumn(const QList<QLabel*>& captions, const QList<QWidget*>& fields) {
    int widest = 0;
    for (const QLabel* caption : captions) {
        widest = std::max(widest, caption->width());
    }
    const int shift = std::max(0, widest - kFieldCaptionRoom);
    for (QWidget* field : fields) {
        if (!field->property("designLeft").isValid()) {
            field->setProperty("designLeft", field->x());
        }
        field->move(field->property("designLeft").toInt() + shift, field->y());
    }
    return shift;
}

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

OptionsSheet::OptionsSheet(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Options"));
    Build();
    BuildChoices();
    SetDesignCaptions();
}

void OptionsSheet::Build() {
    Label1_ = AutoSizeLabel(this, "Label1", 8, 32, 56, 13);
    Edit1_ = Place(new QLineEdit(this), "Edit1", 104, 24, 161, 21);
    Label2_ = AutoSizeLabel(this, "Label2", 8, 72, 62, 13);
    Edit2_ = Place(new QLineEdit(this), "Edit2", 104, 64, 161, 21);
    Label4_ = AutoSizeLabel(this, "Label4", 8, 152, 42, 13);
    Edit4_ = Place(new PeriodEdit(this), "Edit4", 104, 144, 57, 22);
    Edit4_->OnKeyPress = [this](QChar& key) { Edit4KeyPress(key); };
    Label6_ = AutoSizeLabel(this, "Label6", 168, 152, 36, 13);
    Label5_ = AutoSizeLabel(this, "Label5", 8, 192, 61, 13);
    Edit5_ = Place(new QLineEdit(this), "Edit5", 104, 184, 153, 21);
    Button4_ = Place(new QPushButton(this), "Button4", 264, 184, 25, 25);
    connect(Button4_, &QPushButton::clicked, this, &OptionsSheet::Button4Click);
    ShowsSetting(SettingField::Sender, Edit1_);
    ShowsSetting(SettingField::Recipient, Edit2_);
    ShowsSetting(SettingField::Period, Edit4_);
    ShowsSetting(SettingField::EmuleDir, Edit5_);
    setTabOrder(Edit1_, Edit2_);
    setTabOrder(Edit2_, Edit4_);
    setTabOrder(Edit4_, Edit5_);
    setTabOrder(Edit5_, Button4_);
    // The fields edit the draft; the cycle sees their values once they are saved.
    for (QLineEdit* field : {Edit1_, Edit2_, Edit5_}) {
        connect(field, &QLineEdit::textChanged, this, [this] { RaiseChanged(); });
    }
    connect(Edit4_, &PeriodEdit::TextChanged, this, [this] {
        SetCaption(Label6_, MinutesWord(Edit4_->Value()));
        RaiseChanged();
    });
}

// Not settings of the draft: the autostart entry is the desktop's, the language is applied
// and saved at once, so that neither leaves unsaved changes behind.
void OptionsSheet::BuildChoices() {
    StartWithSession_ = Place(new QCheckBox(this), "StartWithSession", 8, 232, 289, 21);
    StartWithSession_->setChecked(AutostartEnabled());
    connect(StartWithSession_, &QCheckBox::toggled, this, &OptionsSheet::ChooseAutostart);
    LanguageLabel_ = AutoSizeLabel(this, "LanguageLabel", 8, 272, 42, 13);
    Language_ = Place(new QComboBox(this), "Language", 104, 264, 153, 22);
    SetLanguageItems();
    connect(Language_, &QComboBox::activated, this, [this](int index) {
        if (OnLanguageChosen) {
            OnLanguageChosen(Language_->itemData(index).toString());
        }
    });
    setTabOrder(StartWithSession_, Language_);
}

void OptionsSheet::ChooseAutostart(bool enabled) {
    try {
        SetAutostart(enabled, QCoreApplication::applicationFilePath());
    } catch (const std::exception& error) {
        if (OnError) {
            OnError(QString::fromLocal8Bit(error.what()));
        }
    }
}

// The captions the window is laid out with; SetCaptions replaces them at activation.
void OptionsSheet::SetDesignCaptions() {
    SetCaption(Label1_, QStringLiteral("Expéditeur :"));
    SetCaption(Label2_, QStringLiteral("Destinataire :"));
    SetCaption(Label4_, QStringLiteral("Période :"));
    SetCaption(Label6_, QStringLiteral("minutes"));
    SetCaption(Label5_, QStringLiteral("Rép. eMule :"));
    Button4_->setText(QStringLiteral("..."));
    SetHints();
}

// The examples are hints: a field that shows one is empty, and nothing of it is saved.
void OptionsSheet::SetHints() {
    Edit1_->setPlaceholderText(LoadQText(texts::DefaultSender));
    Edit2_->setPlaceholderText(LoadQText(texts::DefaultRecipient));
    Edit4_->SetPlaceholderText(LoadQText(texts::DefaultPeriod));
    Edit5_->setPlaceholderText(LoadQText(texts::DefaultEmuleDir));
}

int OptionsSheet::SetCaptions() {
    SetCaption(Label1_, LoadQText(texts::CaptionSender));
    SetCaption(Label2_, LoadQText(texts::CaptionRecipient));
    SetCaption(Label4_, LoadQText(texts::CaptionPeriod));
    SetCaption(Label5_, LoadQText(texts::CaptionEmuleDir));
    SetCaption(Label6_, MinutesWord(Edit4_->Value()));
    StartWithSession_->setText(LoadQText(texts::CaptionStartWithSession));
    SetCaption(LanguageLabel_, LoadQText(texts::CaptionLanguage));
    SetLanguageItems();
    return FitCaptionColumn({Label1_, Label2_, Label4_, Label5_, LanguageLabel_},
                            {Edit1_, Edit2_, Edit4_, Label6_, Edit5_, Button4_, Language_});
}

void OptionsSheet::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        SetHints();
        Edit4_->setToolTip(LoadQText(texts::PeriodRange).arg(PeriodEdit::Maximum()));
    }
}

void OptionsSheet::SetLanguageItems() {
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
}

void OptionsSheet::SetLocked(bool locked) {
    for (QWidget* field :
         std::initializer_list<QWidget*>{Edit1_, Edit2_, Edit4_, Edit5_, Button4_}) {
        field->setEnabled(!locked);
    }
}

void OptionsSheet::Button4Click() {
    const QString chosen = ChooseDirectory ? ChooseDirectory(this) : QString();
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
