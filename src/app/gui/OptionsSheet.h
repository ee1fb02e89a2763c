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

// The sheet "Opciones": sender, recipient, period and eMule's directory (settings of the
// draft), and two choices applied at once: starting with the session and the language.
class OptionsSheet : public QWidget, public DraftSheet {
    Q_OBJECT
  public:
    explicit OptionsSheet(QWidget* parent = nullptr);

    void Load(const Settings& settings) override;
    void Store(Settings& settings) const override;
    void SetLocked(bool locked) override;

    // The interface texts. Returns how far a caption wider than its room pushed the fields
    // right: the sheet needs as much more width.
    int SetCaptions();

    // The control's handlers: the directory chooser and the period's keys.
    void Button4Click();
    void Edit4KeyPress(QChar& key);

    // eMule's directory chooser: the chosen directory, or an empty text when cancelled.
    std::function<QString(QWidget* parent)> ChooseDirectory;
    // The language chosen in "Idioma", as config.ini's langue spells it.
    std::function<void(const QString& key)> OnLanguageChosen;
    // A choice applied at once that failed (the autostart entry).
    std::function<void(const QString& message)> OnError;

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void Build();
    void BuildChoices();
    void SetDesignCaptions();
    void SetHints();
    void SetLanguageItems();
    void SelectLanguage(const QString& key);
    void ChooseAutostart(bool enabled);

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
