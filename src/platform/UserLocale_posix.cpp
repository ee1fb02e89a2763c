/*
 * Asks a temporary locale for the radix character, leaving the process's own locale untouched.
 */
#include "platform/UserLocale.h"

#include <langinfo.h>
#include <locale.h>

std::string UserDecimalSeparatorBytes() {
    const locale_t user = ::newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
    if (user == static_cast<locale_t>(nullptr)) {
        return {};
    }
    // Copied before freelocale, as the returned pointer may lead into the locale's data.
    const std::string separator = ::nl_langinfo_l(RADIXCHAR, user);
    ::freelocale(user);
    return separator;
}
