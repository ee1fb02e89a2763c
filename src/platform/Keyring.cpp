#include "platform/Keyring.h"

#include <QLibrary>
#include <QTimer>
#include <map>
#include <memory>

#include "platform/KeyringBackend.h"
#include "platform/KeyringSite.h"
#include "platform/NativePath.h"
#include "platform/PostLater.h"

namespace {

// A loaded module stays loaded until the program ends: the keyring library keeps its D-Bus
// connection, and objects made by the module may outlive any one Keyring.
struct LoadedModule {
    std::unique_ptr<QLibrary> library;
    std::shared_ptr<KeyringBackend> backend;
};

// The backend of the module at |path|, loaded on the first call; empty with |reason| set when
// it cannot be. A failure is not remembered: a module installed meanwhile is found next time.
std::shared_ptr<KeyringBackend> LoadModule(const std::filesystem::path& path, QString& reason) {
    static std::map<std::filesystem::path, LoadedModule> loaded;
    if (const auto found = loaded.find(path); found != loaded.end()) {
        return found->second.backend;
    }
    auto library = std::make_unique<QLibrary>(PathToQString(path));
    if (!library->load()) {
        reason = library->errorString();
        return {};
    }
    const auto entry = reinterpret_cast<KeyringModuleEntry>(library->resolve(kKeyringModuleEntry));
    std::unique_ptr<KeyringBackend> made;
    if (entry != nullptr) {
        entry(kKeyringModuleVersion, &made);
    }
    if (!made) {
        reason = QStringLiteral("%1: no keyring entry of version %2")
                     .arg(PathToQString(path))
                     .arg(kKeyringModuleVersion);
        // Left loaded: unloading a library whose static objects may have run is not safe.
        return {};
    }
    LoadedModule& module = loaded[path];
    module.library = std::move(library);
    module.backend = std::move(made);
    return module.backend;
}

}  // namespace

Keyring::Keyring(QString service, QObject* parent)
    : QObject(parent), service_(std::move(service)) {}

Keyring::Keyring(QString service, std::filesystem::path module, QObject* parent)
    : QObject(parent), service_(std::move(service)), module_(std::move(module)) {}

Keyring::Keyring(QString service, std::shared_ptr<KeyringBackend> backend, QObject* parent)
    : QObject(parent), service_(std::move(service)), backend_(std::move(backend)) {}

Keyring::~Keyring() = default;

// Reports the call's end once: the backend's own answer, or the deadline, whichever comes
// first. The deadline belongs to this object, so a Keyring destroyed meanwhile reports nothing.
void Keyring::Call(Done done, const std::function<void(KeyringBackend&, Done)>& start) {
    if (QString absent; !backend_ && module_.empty() && !KeyringServiceMayExist(absent)) {
        PostLater(this, [done, absent] { done(Result{Status::Unavailable, QString(), absent}); });
        return;
    }
    if (!backend_) {
        QString reason;
        backend_ = LoadModule(module_.empty() ? KeyringModulePath() : module_, reason);
        if (!backend_) {
            PostLater(this, [done, reason] {
                done(Result{Status::Unavailable, QString(), reason});
            });
            return;
        }
    }
    auto answered = std::make_shared<bool>(false);
    auto deadline = std::make_shared<QTimer>();
    deadline->setSingleShot(true);
    connect(deadline.get(), &QTimer::timeout, this, [answered, done] {
        if (!*answered) {
            *answered = true;
            done(Result{Status::TimedOut, QString(), QString()});
        }
    });
    deadline->start(Timeout);
    start(*backend_, [answered, deadline, done](const Result& result) {
        deadline->stop();
        if (!*answered) {
            *answered = true;
            done(result);
        }
    });
}

void Keyring::Read(const QString& key, Done done) {
    Call(std::move(done), [this, key](KeyringBackend& backend, Done answer) {
        backend.Read(service_, key, std::move(answer));
    });
}

void Keyring::Write(const QString& key, const QString& secret, Done done) {
    Call(std::move(done), [this, key, secret](KeyringBackend& backend, Done answer) {
        backend.Write(service_, key, secret, std::move(answer));
    });
}

void Keyring::Remove(const QString& key, Done done) {
    Call(std::move(done), [this, key](KeyringBackend& backend, Done answer) {
        backend.Remove(service_, key, std::move(answer));
    });
}
