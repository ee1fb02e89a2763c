#include "platform/LocalChannel.h"

// A local server is a named pipe there, and pipe names are one namespace for the whole machine:
// the user's domain and logon name in it keep two users' programs apart.
QString LocalChannelAddress(const QString& name, const std::filesystem::path&) {
    return QStringLiteral("Tolvane-%1-%2-%3")
        .arg(qEnvironmentVariable("USERDOMAIN"), qEnvironmentVariable("USERNAME"), name);
}
