#include "platform/Keyring.h"

#include <qt6keychain/keychain.h>

#include <QTimer>
#include <memory>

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

// Runs one job and reports its end once: the job's own end, or the deadline, whichever comes
// first. A job that ends after its deadline is deleted unheard.
void Run(std::unique_ptr<QKeychain::Job> owned, std::chrono::milliseconds timeout,
         std::function<void(QKeychain::Job&, Keyring::Result&)> collect, Keyring::Done done) {
    QKeychain::Job* job = owned.release();
    job->setAutoDelete(false);
    auto answered = std::make_shared<bool>(false);
    auto deadline = std::make_shared<QTimer>();
    deadline->setSingleShot(true);
    QObject::connect(job, &QKeychain::Job::finished, job, [=](QKeychain::Job*) {
        deadline->stop();
        if (!*answered) {
            *answered = true;
            Keyring::Result result;
            result.status = StatusOf(job->error());
            result.reason = job->errorString();
            if (result.status == Keyring::Status::Ok) {
                collect(*job, result);
            }
            done(result);
        }
        job->deleteLater();
    });
    QObject::connect(deadline.get(), &QTimer::timeout, job, [=] {
        if (!*answered) {
            *answered = true;
            done(Keyring::Result{Keyring::Status::TimedOut, QString(),
                                 QStringLiteral("no answer from the keyring within %1 s")
                                     .arg(timeout.count() / 1000.0)});
        }
    });
    deadline->start(timeout);
    job->start();
}

}  // namespace

Keyring::Keyring(QString service, QObject* parent)
    : QObject(parent), service_(std::move(service)) {}

void Keyring::Read(const QString& key, Done done) {
    auto job = std::make_unique<QKeychain::ReadPasswordJob>(service_);
    job->setKey(key);
    Run(
        std::move(job), Timeout,
        [](QKeychain::Job& finished, Result& result) {
            result.secret = static_cast<QKeychain::ReadPasswordJob&>(finished).textData();
        },
        std::move(done));
}

void Keyring::Write(const QString& key, const QString& secret, Done done) {
    auto job = std::make_unique<QKeychain::WritePasswordJob>(service_);
    job->setKey(key);
    job->setTextData(secret);
    Run(
        std::move(job), Timeout, [](QKeychain::Job&, Result&) {}, std::move(done));
}

void Keyring::Remove(const QString& key, Done done) {
    auto job = std::make_unique<QKeychain::DeletePasswordJob>(service_);
    job->setKey(key);
    Run(
        std::move(job), Timeout, [](QKeychain::Job&, Result&) {}, std::move(done));
}

QString KeyringFailureText(const Keyring::Result& result) {
    switch (result.status) {
        case Keyring::Status::Ok:
            return QStringLiteral("stored");
        case Keyring::Status::NotFound:
            return QStringLiteral("no entry in the keyring");
        case Keyring::Status::Unavailable:
            return QStringLiteral("no keyring reachable (%1)").arg(result.reason);
        case Keyring::Status::Refused:
            return QStringLiteral("the keyring is locked or refused (%1)").arg(result.reason);
        case Keyring::Status::TimedOut:
            return QStringLiteral("the keyring did not answer (%1)").arg(result.reason);
    }
    return result.reason;
}
