#pragma once

#include <QString>

// The From mailbox of the program's mails: the sender as the user wrote it when it carries a
// display name, else the address under the eMule nickname, or under the program's name when
// there is no nickname. Mail without a display name looks machine-made to spam filters.
QString SenderWithDisplayName(const QString& sender, const QString& nickname);
