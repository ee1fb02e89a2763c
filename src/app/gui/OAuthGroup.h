#pragma once

#include <QUrl>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/core/Settings.h"

class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class BrowserSignIn;
class Keyring;
class OAuthClient;

// The "Servidor" sheet's account group: how the login proves itself (the password, or a
// Microsoft, Google or other OAuth 2 account), the client id the user registered, and
// "Conectar con la cuenta…", which signs in through the system browser (authorization code
// with PKCE, a one-shot loopback listener) and keeps the refresh token as --sign-in does.
class OAuthGroup : public QWidget {
  public:
    explicit OAuthGroup(QWidget* parent = nullptr);
    ~OAuthGroup() override;

    void Load(const Settings& settings);
    void Store(Settings& settings) const;
    // An OAuth 2 account is chosen (the password is then not used).
    bool OAuth() const;

    // The settings as the window's fields stand, for the sign-in.
    std::function<Settings()> Draft;
    std::filesystem::path ConfigIni;
    // Opens the sign-in address in the desktop's browser (tests follow it themselves).
    std::function<void(const QUrl&)> OpenBrowser;
    // Where the refresh token is kept; null: the desktop keyring.
    std::shared_ptr<Keyring> TokenKeyring;
    std::chrono::milliseconds TimeLimit{std::chrono::minutes(5)};
    // Raised by every change the user makes in the group.
    std::function<void()> OnChanged;

    // What the sign-in said last ("Conectado como ..."); OnStatus hears each as it comes.
    QString StatusText() const;
    std::function<void(const QString&)> OnStatus;
    // Puts the group's rows (with their captions) into the sheet's form; its captions then.
    void AddRows(QFormLayout* form);
    const QList<QLabel*>& Captions() const;
    // Its fields and buttons, in the order of its rows.
    QList<QWidget*> Fields() const;

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void Retranslate();
    void UpdateEnabled();
    void SignIn();
    void Ended(bool ok, const QString& text);
    void Say(const QString& text);

    QComboBox* kind_ = nullptr;
    QLineEdit* client_ = nullptr;
    QLineEdit* secret_ = nullptr;
    QPushButton* signIn_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QString status_;
    QList<QLabel*> captions_;
    std::unique_ptr<OAuthClient> http_;
    std::unique_ptr<BrowserSignIn> flow_;
};

// The entry of the account list for the keys auth and oauth, and back.
int AccountIndexOf(const QString& auth, const QString& provider);
