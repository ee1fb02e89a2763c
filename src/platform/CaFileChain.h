#pragma once

#include <QList>
#include <QSslCertificate>
#include <QSslError>
#include <QString>

// The check of a server's chain against the CA file given as `ac`, where the system's TLS back
// end cannot make it itself: Qt's Schannel back end (6.4) under Wine refuses a right chain
// ("the issuer certificate could not be found") when its roots come from a file. On Windows the
// chain is then checked here with the system's certificate API, those authorities as the only
// roots; on POSIX Qt's OpenSSL back end checks the file itself and nothing is asked here.

// Whether |errors| are only the ones a missing root gives, which a check against the CA file
// may settle; an expired certificate or a wrong name never is.
bool OnlyTheRootIsInDoubt(const QList<QSslError>& errors);

// Whether |chain| (the server's, its own certificate first) leads, each certificate signed by
// the next and within its validity, to one of |authorities|, and names |hostName| (a DNS name
// or an IP address); always false on POSIX.
bool ChainMeetsCaFile(const QList<QSslCertificate>& chain,
                      const QList<QSslCertificate>& authorities, const QString& hostName);
