#pragma once

#include <QString>
#include <QWidget>
#include <functional>

#include "app/core/Settings.h"
#include "app/gui/SettingsDraft.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QPlainTextEdit;
class OAuthGroup;

// The "Servidor" sheet: the submission server's settings, the password (masked; kept in the
// keyring or a 0600 config.ini, never in the settings) and a button that sends one report now
// with the values as they stand in the fields, showing each step as it happens. A typed password
// is part of the draft: it reaches the store only with "Guardar".
class ServerSheet : public QWidget, public DraftSheet {
    Q_OBJECT
  public:
    explicit ServerSheet(QWidget* parent = nullptr);

    void Load(const Settings& settings) override;
    void Store(Settings& settings) const override;
    // A password typed and left: unsaved until "Guardar".
    bool HoldsUnsavedEdit() const override;
    // Empties the password field (once saved or discarded: it is never shown again).
    void Forget() override;
    QString Password() const;
    // The account group: the login's kind and the OAuth 2 sign-in.
    OAuthGroup& Account() const { return *account_; }
    // The grey hint of the empty password field: where the stored one is kept, or nothing.
    void ShowStoredPassword(const QString& where);

    // The test mail's progress: each step as a line, then the outcome (and its advice).
    void ShowStep(const QString& step);
    void ShowOutcome(bool sent, const QString& text);
    void SetTestRunning(bool running);

    // The interface texts, and the controls that take a mnemonic with the letters left to the
    // bottom bar.
    void SetCaptions();
    QList<QWidget*> MnemonicControls() const;
    QString ReservedLetters;

    std::function<void()> OnSendTest;
    std::function<void()> OnCancelTest;
    // The CA file chooser (tests replace it): the chosen path, or empty when cancelled.
    std::function<QString(QWidget* parent)> ChooseCaFile;

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void Build();
    void ConnectFields();
    void UpdateEnabled();
    void FitLogToText();
    void Changed();

    QLineEdit* server_ = nullptr;
    QLineEdit* port_ = nullptr;
    QComboBox* security_ = nullptr;
    QLineEdit* user_ = nullptr;
    QLineEdit* password_ = nullptr;
    QLineEdit* caFile_ = nullptr;
    QPushButton* chooseCa_ = nullptr;
    QLineEdit* fingerprint_ = nullptr;
    OAuthGroup* account_ = nullptr;
    QPushButton* sendTest_ = nullptr;
    QPushButton* cancelTest_ = nullptr;
    QPlainTextEdit* steps_ = nullptr;
    QList<QLabel*> captions_;
    Settings loaded_;  // the keys the sheet does not show, for the account's sign-in
    bool passwordEdited_ = false;
    bool loading_ = false;
};

// The value of `securite` for an entry of the security list, and back ("starttls", "tls",
// "aucune"; an empty or unknown value shows as STARTTLS, the default).
QString SecurityKeyOf(int index);
int SecurityIndexOf(const QString& key);
// The CA file chooser of the desktop, showing certificate files.
QString ChooseCertificateFile(QWidget* parent);
