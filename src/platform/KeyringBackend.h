#pragma once

#include <QString>
#include <memory>

#include "platform/Keyring.h"

// What the keyring module (tolvane-keyring.so) implements. The module alone links the keyring
// library and with it Qt DBus and libdbus, so a program that never needs a password never maps
// them. Each call ends through |done| from the event loop, once, or never: Keyring bounds the
// wait and ignores a late answer.
class KeyringBackend {
  public:
    virtual ~KeyringBackend() = default;
    virtual void Read(const QString& service, const QString& key, Keyring::Done done) = 0;
    virtual void Write(const QString& service, const QString& key, const QString& secret,
                       Keyring::Done done) = 0;
    virtual void Remove(const QString& service, const QString& key, Keyring::Done done) = 0;
};

// The module's one exported symbol. It is built with the program, from the same headers; the
// version still guards against a module left over from an older build, whose interface may
// differ: given another version, the entry leaves |made| empty.
inline constexpr int kKeyringModuleVersion = 1;
inline constexpr const char* kKeyringModuleEntry = "TolvaneKeyringModule";
using KeyringModuleEntry = void (*)(int version, std::unique_ptr<KeyringBackend>* made);
