#include "platform/UserLocale.h"

#include <windows.h>

#include <QString>
#include <array>

std::string UserDecimalSeparatorBytes() {
    // The separator is at most three characters and its end (LOCALE_SDECIMAL).
    std::array<wchar_t, 8> separator{};
    const int length = ::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL,
                                         separator.data(), static_cast<int>(separator.size()));
    if (length <= 1) {
        return {};
    }
    return QString::fromWCharArray(separator.data(), length - 1).toStdString();
}
