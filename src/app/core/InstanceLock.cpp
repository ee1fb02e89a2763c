#include "app/core/InstanceLock.h"

#include <QCryptographicHash>
#include <QFile>
#include <QLockFile>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/NativePath.h"
#include "texts/InterfaceTexts.h"

// The file itself, not its spelling: a relative path, "..", a symbolic link name one file.
QString ConfigIniTag(const std::filesystem::path& configIni) {
    std::error_code error;
    std::filesystem::path file = std::filesystem::weakly_canonical(configIni, error);
    if (error) {
        file = std::filesystem::absolute(configIni, error).lexically_normal();
    }
    const QByteArray digest = QCryptographicHash::hash(
        QFile::encodeName(QString::fromStdString(file.string())), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex().left(16));
}

InstanceLock::InstanceLock(const std::filesystem::path& configIni, const QString& kind,
                           const std::filesystem::path& folder)
    : configIni_(configIni),
      file_(folder / (kind + '-' + ConfigIniTag(configIni) + ".lock").toStdString()) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        unusable_ = QString::fromLocal8Bit(error.message().c_str());
    }
    lock_ = std::make_unique<QLockFile>(PathToQString(file_));
    // Only a lock whose process is gone is stale: a program polls for months.
    lock_->setStaleLockTime(0);
}

InstanceLock::~InstanceLock() = default;

InstanceLock::Outcome InstanceLock::Take(std::chrono::milliseconds wait) {
    if (Held() || lock_->tryLock(static_cast<int>(wait.count()))) {
        return Outcome::Taken;
    }
    if (lock_->error() == QLockFile::LockFailedError) {
        return Outcome::HeldElsewhere;
    }
    if (unusable_.isEmpty()) {
        unusable_ = QString::fromLocal8Bit(
            std::strerror(lock_->error() == QLockFile::PermissionError ? EACCES : EIO));
    }
    return Outcome::Unusable;
}

bool InstanceLock::TryLock(std::chrono::milliseconds wait) {
    return Take(wait) != Outcome::HeldElsewhere;
}

void InstanceLock::Unlock() {
    lock_->unlock();
}

bool InstanceLock::Held() const {
    return lock_->isLocked();
}

std::optional<long long> InstanceLock::Holder() const {
    qint64 pid = 0;
    QString host;
    QString application;
    if (Held() || !lock_->getLockInfo(&pid, &host, &application)) {
        return std::nullopt;
    }
    return pid;
}

QString InstanceLock::UnusableText() const {
    return LoadQText(texts::InstanceLockUnusable)
        .arg(QString::fromStdString(file_.string()), unusable_);
}

QString InstanceLock::HeldElsewhereText() const {
    const std::optional<long long> holder = Holder();
    return LoadQText(texts::AnotherInstanceRuns)
        .arg(QString::fromStdString(configIni_.string()))
        .arg(holder ? QString::number(*holder) : QStringLiteral("?"));
}
