// The keyring module: the Secret Service (GNOME Keyring, KWallet) reached through QtKeychain.
// Built as tolvane-keyring.so and loaded by Keyring the first time a password is read or
// written; nothing else in the program includes this file.

#include <qt6keychain/keychain.h>

#include <memory>

#include "platform/KeyringBackend.h"

namespace {

Keyring::Status StatusOf(QKeychain::Error error) {
    switch (error) {
        case QKeychain::NoError:
            return Keyring::Status::Ok;
        case QKeychain::EntryNotFound:
            return Keyring::Status::NotFound;
        case QKeychain::AccessDenied:
        case QKeychain::AccessDeniedByUser:
            return Keyring::Status::Refused;
        default:
            // No backend, no D-Bus session, a service that does not answer the protocol.
            return Keyring::Status::Unavailable;
    }
}

// Starts one job; it deletes itself once it has ended and been heard.
void Run(std::unique_ptr<QKeychain::Job> owned, bool wantsSecret, Keyring::Done done) {
    QKeychain::Job* job = owned.release();
    job->setAutoDelete(false);
    QObject::connect(
        job, &QKeychain::Job::finished, job, [job, wantsSecret, done](QKeychain::Job*) {
            Keyring::Result result;
            result.status = StatusOf(job->error());
            if (result.status == Keyring::Status::Ok) {
                if (wantsSecret) {
                    result.secret = static_cast<QKeychain::ReadPasswordJob*>(job)->textData();
                }
            } else {
                result.reason = job->errorString();
            }
            job->deleteLater();
            done(result);
        });
    job->start();
}

class QtKeychainBackend : public KeyringBackend {
  public:
    void Read(const QString& service, const QString& key, Keyring::Done done) override {
        auto job = std::make_unique<QKeychain::ReadPasswordJob>(service);
        job->setKey(key);
        Run(std::move(job), true, std::move(done));
    }

    void Write(const QString& service, const QString& key, const QString& secret,
               Keyring::Done done) override {
        auto job = std::make_unique<QKeychain::WritePasswordJob>(service);
        job->setKey(key);
        job->setTextData(secret);
        Run(std::move(job), false, std::move(done));
    }

    void Remove(const QString& service, const QString& key, Keyring::Done done) override {
        auto job = std::make_unique<QKeychain::DeletePasswordJob>(service);
        job->setKey(key);
        Run(std::move(job), false, std::move(done));
    }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) void TolvaneKeyringModule(
    int version, std::unique_ptr<KeyringBackend>* made) {
    if (version == kKeyringModuleVersion && made != nullptr) {
        *made = std::make_unique<QtKeychainBackend>();
    }
}
