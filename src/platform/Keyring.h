#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

class KeyringBackend;

// The desktop keyring (the Secret Service of GNOME Keyring or KWallet, over D-Bus). Every call
// completes exactly once through its callback, from the event loop, and within Timeout: a
// keyring that waits for a prompt nobody answers ends as TimedOut instead of holding the
// program.
//
// The keyring library lives in a module of its own (KeyringBackend.h), loaded by the first
// call, so a program that needs no password never maps it. A module that cannot be loaded is
// a keyring that is Unavailable, with the loader's reason; so is the program's own module when
// there is no session bus to reach a keyring through (it is then not loaded at all).
class Keyring : public QObject {
  public:
    enum class Status {
        Ok,
        NotFound,     // reachable, but it holds no such entry
        Unavailable,  // no keyring service in this session, or no module to reach one
        Refused,      // locked, or access denied
        TimedOut,
    };
    struct Result {
        Status status = Status::Unavailable;
        QString secret;  // the value read, for Ok
        QString reason;  // the keyring's (or the loader's) own words, when it gave any
    };
    using Done = std::function<void(const Result&)>;

    explicit Keyring(QString service, QObject* parent = nullptr);
    // The same with the module at |module| instead of the program's own.
    Keyring(QString service, std::filesystem::path module, QObject* parent = nullptr);
    // The same over a backend already at hand.
    Keyring(QString service, std::shared_ptr<KeyringBackend> backend, QObject* parent = nullptr);
    ~Keyring() override;

    std::chrono::milliseconds Timeout{std::chrono::seconds(10)};

    void Read(const QString& key, Done done);
    void Write(const QString& key, const QString& secret, Done done);
    void Remove(const QString& key, Done done);

  private:
    void Call(Done done, const std::function<void(KeyringBackend&, Done)>& start);

    QString service_;
    std::filesystem::path module_;
    std::shared_ptr<KeyringBackend> backend_;
};

// Where the program's keyring module is: beside the executable in the build tree, else in the
// library directory the program was installed with (relative to its executable, so a staged
// or relocated installation finds its own). Never the current directory.
std::filesystem::path KeyringModulePath();
