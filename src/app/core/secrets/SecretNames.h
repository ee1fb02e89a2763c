#pragma once

#include <QString>

// The names under which secrets are kept. Writers and readers take them from here, so an entry
// written by one part of the program is the entry another part looks for.
namespace secrets {
inline const QString kKeyringService = QStringLiteral("tolvane");
inline const QString kConfigSection = QStringLiteral("config");
inline const QString kPasswordKey = QStringLiteral("motdepasse");
// An OAuth 2 sign-in's refresh token when no keyring holds it.
inline const QString kRefreshTokenKey = QStringLiteral("oauth_renouvellement");
}  // namespace secrets
