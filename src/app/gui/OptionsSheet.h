#pragma once

#include <QString>
#include <QWidget>
#include <functional>

#include "app/gui/SettingsDraft.h"

class PeriodEdit;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The sheet "Opciones": sender, recipient, period, eMule's directory, the language and starting
// with the session, all part of the draft.
class OptionsSheet : public QWidget, public DraftSheet {
    Q_OBJECT
  public:
    explicit OptionsSheet(QWidget* parent = nullptr);

    void Load(const Settings& settings) override;
    void Store(Settings& settings) const override;
    // The autostart entry is the desktop's, not a setting: a changed box is unsaved, and
    // "Guardar" writes the entry.
    bool HoldsUnsavedEdit() const override;
    void Apply() override;
    void Forget() override;

    // The interface texts.
    void SetCaptions();
    // The captions and buttons that take a mnemonic, in the order of the rows, and the letters
    // they must leave to the window's bottom bar.
    QList<QWidget*> MnemonicControls() const;
    QString ReservedLetters;

    // The control's handlers: the directory chooser and the period's keys.
    void Button4Click();
    void Edit4KeyPress(QChar& key);

    // eMule's directory chooser, opened at |start|: the chosen directory, or an empty text when
    // cancelled.
    std::function<QString(QWidget* parent, const QString& start)> ChooseDirectory;
    // A choice that could not be applied (the autostart entry).
    std::function<void(const QString& message)> OnError;

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void Build();
    void SetHints();
    void SetLanguageItems();
    void SelectLanguage(const QString& key);

    QLabel* Label1_ = nullptr;
    QLineEdit* Edit1_ = nullptr;
    QLabel* Label2_ = nullptr;
    QLineEdit* Edit2_ = nullptr;
    QLabel* Label4_ = nullptr;
    PeriodEdit* Edit4_ = nullptr;
    QLabel* Label6_ = nullptr;
    QLabel* Label5_ = nullptr;
    QLineEdit* Edit5_ = nullptr;
    QPushButton* Button4_ = nullptr;
    QCheckBox* StartWithSession_ = nullptr;
    QLabel* LanguageLabel_ = nullptr;
    QComboBox* Language_ = nullptr;
};

// A directory as the eMule directory field holds it: native separators, one trailing separator.
QString WithTrailingSeparator(const QString& directory);

// Edit5's text for a file chosen inside eMule's directory: that directory with its trailing
// separator.
QString DirectoryOfFile(const QString& filePath);

// Where eMule's directory chooser opens: the field's directory when it exists, else the first
// found of eMule's own places that holds its files (on Windows), ~/.aMule, an eMule folder of the
// Wine prefix ~/.wine, and |home|.
QString ChooserStartFolder(const QString& field, const QString& home);
