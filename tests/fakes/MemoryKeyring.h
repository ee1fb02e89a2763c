/*
 * Keeps secrets in a map under the key alone and posts each answer through a zero-delay timer, so
 * callers get it only once control is back in the event loop.
 */
#pragma once

#include <QString>
#include <QTimer>
#include <map>

#include "platform/KeyringBackend.h"

// A keyring that keeps its entries in memory and answers from the event loop.
class MemoryKeyring : public KeyringBackend {
  public:
    void Read(const QString&, const QString& key, Keyring::Done done) override {
        const auto entry = entries.find(key);
        Later(entry == entries.end() ? Keyring::Result{Keyring::Status::NotFound, {}, {}}
                                     : Keyring::Result{Keyring::Status::Ok, entry->second, {}},
              std::move(done));
    }
    void Write(const QString&, const QString& key, const QString& secret,
               Keyring::Done done) override {
        entries[key] = secret;
        Later({Keyring::Status::Ok, {}, {}}, std::move(done));
    }
    void Remove(const QString&, const QString& key, Keyring::Done done) override {
        // Removing an absent key answers Ok as well.
        entries.erase(key);
        Later({Keyring::Status::Ok, {}, {}}, std::move(done));
    }
    std::map<QString, QString> entries;

  private:
    // The result is fixed when the request is made; both arguments are copied into the timer's
    // closure because they must outlive the call.
    static void Later(Keyring::Result result, Keyring::Done done) {
        QTimer::singleShot(0, [result, done] { done(result); });
    }
};
