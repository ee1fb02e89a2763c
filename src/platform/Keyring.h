#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>

// The desktop keyring (the Secret Service of GNOME Keyring or KWallet, over D-Bus). Every call
// completes exactly once through its callback, from the event loop, and within Timeout: a
// keyring that waits for a prompt nobody answers ends as TimedOut instead of holding the
// program.
class Keyring : public QObject {
  public:
    enum class Status {
        Ok,
        NotFound,     // reachable, but it holds no such entry
        Unavailable,  // no keyring service in this session
        Refused,      // locked, or access denied
        TimedOut,
    };
    struct Result {
        Status status = Status::Unavailable;
        QString secret;  // the value read, for Ok
        QString reason;  // the keyring's own words, for every failure
    };
    using Done = std::function<void(const Result&)>;

    explicit Keyring(QString service, QObject* parent = nullptr);

    std::chrono::milliseconds Timeout{std::chrono::seconds(10)};

    void Read(const QString& key, Done done);
    void Write(const QString& key, const QString& secret, Done done);
    void Remove(const QString& key, Done done);

  private:
    QString service_;
};

// A short text for a failed keyring call ("locked or refused: Cannot create an item in a
// locked collection").
QString KeyringFailureText(const Keyring::Result& result);
