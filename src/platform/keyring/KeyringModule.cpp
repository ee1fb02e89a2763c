// The keyring module: the Secret Service (GNOME Keyring, KWallet) reached through QtKeychain.
// Built as tolvane-keyring.so and loaded by Keyring the first time a password is read or
// written; nothing else in the program includes this file.

#include <dlfcn.h>
#include <qt6keychain/keychain.h>

#include <QAbstractEventDispatcher>
#include <QTimer>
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

// The keyring library reaches the Secret Service through libsecret, which answers through
// GLib's default main context. The window's loop is GLib's, so that context turns with it;
// tolvane-nox runs Qt's own loop (GLib's would cost every idle program its pages), so while a
// call is pending the context is turned here, every few milliseconds. Returns null when Qt's
// loop already turns it (or there is no GLib in the process to turn).
using ContextIteration = int (*)(void* context, int mayBlock);

ContextIteration UnturnedGlibContext() {
    const QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance();
    if (loop == nullptr || loop->inherits("QEventDispatcherGlib")) {
        return nullptr;
    }
    // GLib is in the process with Qt Core or libsecret; its ABI has kept this call since 2.0.
    return reinterpret_cast<ContextIteration>(dlsym(RTLD_DEFAULT, "g_main_context_iteration"));
}

constexpr int kTurnEveryMs = 5;
// A call that never ends stops being pumped after this long; Keyring has long given up on it.
constexpr int kTurnsAtMost = 60'000 / kTurnEveryMs;

std::shared_ptr<QTimer> TurnGlibWhilePending() {
    const ContextIteration iterate = UnturnedGlibContext();
    if (iterate == nullptr) {
        return {};
    }
    auto pump = std::make_shared<QTimer>();
    auto turns = std::make_shared<int>(0);
    QObject::connect(pump.get(), &QTimer::timeout, pump.get(),
                     [iterate, turns, timer = pump.get()] {
                         for (int ready = 0; ready < 64 && iterate(nullptr, 0) != 0; ++ready) {
                         }
                         if (++*turns >= kTurnsAtMost) {
                             timer->stop();
                         }
                     });
    pump->start(kTurnEveryMs);
    return pump;
}

// Starts one job; it deletes itself once it has ended and been heard.
void Run(std::unique_ptr<QKeychain::Job> owned, bool wantsSecret, Keyring::Done done) {
    QKeychain::Job* job = owned.release();
    job->setAutoDelete(false);
    std::shared_ptr<QTimer> pump = TurnGlibWhilePending();
    QObject::connect(
        job, &QKeychain::Job::finished, job, [job, wantsSecret, done, pump](QKeychain::Job*) {
            if (pump) {
                pump->stop();
            }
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
