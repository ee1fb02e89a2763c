/*
 * Stamps a message with local time and writes it to stderr, flushed at once.
 */
#include "app/core/Log.h"

#include <QDateTime>
#include <cstdio>

void LogLine(const QString& line) {
    const QString stamped =
        QDateTime::currentDateTime().toString(Qt::ISODate) + " tolvane: " + line + "\n";
    std::fputs(stamped.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}
