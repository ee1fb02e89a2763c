#pragma once

#include <string>

// The decimal separator of the user's number format (LC_NUMERIC on POSIX, the regional
// settings on Windows) as UTF-8, or in the locale's own 8-bit encoding where that is not
// UTF-8; empty when the system does not tell.
std::string UserDecimalSeparatorBytes();
