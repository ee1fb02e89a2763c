#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/core/SettingsCheck.h"
#include "app/gui/PollingStatus.h"
#include "app/gui/TrayIcon.h"

class AboutSheet;
class AlertsSheet;
class InstanceLock;
class IntroSheet;
class OptionsSheet;
class PollingCycle;
class QPushButton;
class QTabWidget;
class SecretSource;
class ServerSheet;
class SettingsDraft;
struct MailOutcome;
struct TestMail;
struct MailOutcome;

// What the window asks of the desktop; tests replace each part. An empty one gets the real
// desktop's.
struct FormHooks {
    // eMule's directory chooser opened at |start|: the chosen directory, or an empty text when
    // cancelled.
    std::function<QString(QWidget* parent, const QString& start)> ChooseDirectory;
    // Opens a web address in the desktop's browser.
    std::function<void(const QUrl& url)> OpenUrl;
    // The notification area; null: the system's.
    std::unique_ptr<TrayHost> Tray;
    // Where "Iniciar" looks for the stored password; null: the keyring, then config.ini.
    std::shared_ptr<SecretSource> Passwords;
    // Asked when the window closes with unsaved settings: Save, Discard or Cancel.
    std::function<QMessageBox::StandardButton(QWidget* parent)> AskUnsaved;
    // Asked when the window closes while polling runs and no tray can keep it: true to quit.
    std::function<bool(QWidget* parent)> AskQuitWhilePolling;
    // Held while the window polls or sends; null: the lock of the cycle's config.ini.
    std::shared_ptr<InstanceLock> PollLock;
    // The mark of a first report accepted (the guide is shown until it exists); empty: the
    // program's state folder's.
    std::filesystem::path AcceptedMark;
};

// The program's window. It assembles the sheets, shows the polling cycle's state (the guide,
// the status, the errors, the tray's icon and tooltip) and forwards the user's clicks to it;
// the cycle itself runs without the window. Closing it while polling runs keeps the program in
// the tray.
class TForm1 : public QWidget {
    Q_OBJECT
  public:
    explicit TForm1(PollingCycle& cycle, FormHooks hooks = {}, QWidget* parent = nullptr);
    ~TForm1() override;

    // The window's handlers, named after control and event.
    void initialisationini();
    void langue();
    void Button2Click();
    void Button3Click();
    void OnApplicationMinimize();

    // Raised once the window is closed and nothing of it is left on screen: at once, or, when
    // closing could not save the settings, after the user has dismissed that error.
    std::function<void()> OnClosed;

    TrayIcon& Tray() { return *tray_; }
    // The box that shows a cycle's error without stopping polling; null before the first.
    QMessageBox* ErrorBox() const { return errorBox_.get(); }
    // The box that says why "Iniciar" did not start; null before the first refusal.
    QMessageBox* RefusalBox() const { return refusalBox_.get(); }
    // "Iniciar" as the tray's menu and a resumed session ask for it: the settings are checked
    // first, and polling starts only when they pass (at once, or once the password store has
    // answered).
    void StartChecked();
    // Starts polling (after the checks) when it ran as the program last ended.
    void ResumePolling();
    // "Salir": ends the program whatever polling does (an unsaved draft is still asked about).
    void Quit();
    // The system asks the program to stop (a logout): polling stops and the window and its icon
    // go, asking nothing; the draft is neither saved nor dropped from the file's point of view,
    // and polling that ran resumes at the next start.
    void LeaveForStop();

  protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void SetDefaultHooks();
    void BuildSheets();
    QWidget* BuildBottomBar();
    struct TabCaption {
        QWidget* sheet;
        int text;
    };
    std::vector<TabCaption> TabCaptions() const;
    void ConnectSheets();
    void ConnectTray();
    void SheetShown();
    void Saved();
    void StoreTypedPassword();
    void ShowStoredPassword();
    void WriteSettings(const Settings& before, const Settings& saved);
    void RememberPolling(bool polling);
    void SendTestMail();
    void FetchStoredPassword(TestMail test);
    void TestEnded(const MailOutcome& outcome);
    void HookCycleEvents();
    void PollingMailEnded(bool sent, const QString& text);
    void UpdateControls();
    void UpdateStatus();
    void UpdateGuide();
    void ShowError(const QString& message);
    void PasswordChecked(const std::optional<SettingProblem>& problem);
    void RefuseStart(const SettingProblem& problem);
    void ShowRefusal(const QString& message, QWidget* field = nullptr);
    void SendNow();
    bool TakePollLock();
    void LetGoOfLockWhenIdle();
    bool OnDraftSheet() const;
    void FormClose();
    void RaiseClosed();

    PollingCycle& cycle_;
    FormHooks hooks_;
    std::unique_ptr<TrayIcon> tray_;
    std::unique_ptr<QMessageBox> errorBox_;
    std::unique_ptr<QMessageBox> refusalBox_;
    PollingStatus status_;
    bool checking_ = false;
    bool quitting_ = false;           // "Salir": closing ends the program even while polling
    bool toldInTray_ = false;         // the note that polling goes on in the tray was shown
    bool savedWhilePolling_ = false;  // the status says the saved settings apply next cycle
    QStringList warnings_;            // the warnings of the cycle that ran last
    QString lockUnusable_;            // why the lock was not taken when polling began
    QString appliedLanguage_;         // the langue the texts are in
    std::optional<bool> testSent_;    // the last test mail's outcome
    QString testOutcome_;
    bool accepted_ = false;  // a report was accepted: the guide is done

    // The cycle's events as they were before the window took them over.
    std::function<void(const QString&)> previousOnCycleError_;
    std::function<void(const QString&)> previousOnWarning_;
    std::function<void()> previousOnStateChanged_;
    std::function<void(const MailOutcome&)> previousOnMailOutcome_;
    std::function<void(const MailOutcome&)> previousOnPollingMailEnded_;

    // Children of the window (owned by their Qt parents).
    QTabWidget* General_ = nullptr;
    IntroSheet* Intro_ = nullptr;
    OptionsSheet* Options_ = nullptr;
    ServerSheet* Server_ = nullptr;
    AlertsSheet* Alerts_ = nullptr;
    AboutSheet* TabSheet1_ = nullptr;
    SettingsDraft* Draft_ = nullptr;
    QPushButton* Button2_ = nullptr;  // Iniciar
    QPushButton* Button3_ = nullptr;  // Parar
};

// Registers the window's pictures and icon (they live in a static library).
void InitGuiResources();
