/*
 * Refuses every chain unseen; no acceptance can come from here.
 */
#include "platform/CaFileChain.h"

bool ChainMeetsCaFile(const QList<QSslCertificate>&, const QList<QSslCertificate>&,
                      const QString&) {
    return false;
}
