#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <string>

// A password must not outlive its use in memory, nor reach a core dump or another process of
// the same user that reads this one's memory.

// Overwrites |size| bytes at |data| with zeros; the compiler may not drop it as a dead store.
void SecureZero(void* data, std::size_t size);

// Zero the text's characters, then empty it. A QString or QByteArray still shared with another
// copy is only let go: writing through it would change the other holder's value too.
void WipeSecret(std::string& secret);
void WipeSecret(QString& secret);
void WipeSecret(QByteArray& secret);

// From now on the process is kept out of core dumps and cannot be attached to by the user's
// other processes (Linux: PR_SET_DUMPABLE 0). Called whenever a password enters the process;
// freed copies made by libraries (D-Bus buffers) cannot all be wiped, so it is not undone.
void KeepSecretsOutOfDumps();
