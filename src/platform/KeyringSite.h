#pragma once

#include <QString>

// What the keyring's loading needs from the system, beside KeyringModulePath (Keyring.h): whether
// a keyring service may answer in this session at all. When it cannot, |reason| says why, and the
// keyring module is not loaded only to learn that.
bool KeyringServiceMayExist(QString& reason);
