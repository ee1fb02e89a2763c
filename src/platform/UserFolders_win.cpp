#include "platform/UserFolders.h"

#include <QStandardPaths>

#include "platform/NativePath.h"

// Qt names the folders after the application ("Tolvane", set by main; no organization):
// %APPDATA%\Tolvane roams with the user's profile, as settings should; %LOCALAPPDATA%\Tolvane
// stays on the machine, as an outbox and a download history should.

std::filesystem::path UserConfigFolder() {
    return NativePath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

std::filesystem::path UserStateFolder() {
    return NativePath(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));
}
