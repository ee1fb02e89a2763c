#pragma once

#include <QString>

#include "platform/IniFile.h"

// The platform layer's write failure in the chosen language, naming the file ("no se puede
// escribir PATH: ..."). The system's own words, where it gave some, are kept as they are.
QString IniWriteErrorText(const IniWriteError& error);

// The same failure with the worded message, to be thrown again where it is caught on its way
// to the user.
IniWriteError Worded(const IniWriteError& error);
