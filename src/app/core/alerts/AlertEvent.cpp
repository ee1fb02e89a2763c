/*
 * Turns alert events into the parts of a mail: a subject chosen by kind, and one notice per event
 * with a headline identifier, the time and the details that fit its kind. AlertMailer uses both
 * for a batch, taking the subject from the first event and the notices from all of them. No state
 * is kept here, so the calls need no order.
 */
#include "app/core/alerts/AlertEvent.h"

#include "texts/InterfaceTexts.h"

const std::string& AlertSubject(AlertKind kind) {
    switch (kind) {
        case AlertKind::Completed:
            return LoadText(texts::AlertSubjectCompleted);
        case AlertKind::Disconnected:
            return LoadText(texts::AlertSubjectDisconnected);
        case AlertKind::Reconnected:
            return LoadText(texts::AlertSubjectReconnected);
        case AlertKind::Silent:
            return LoadText(texts::AlertSubjectSilent);
        case AlertKind::Responding:
            return LoadText(texts::AlertSubjectResponding);
    }
    // Reached only by a value outside the five kinds above; the function returns a reference, so
    // this path needs a text too.
    return LoadText(texts::AlertSubjectCompleted);
}

namespace {

// Gives the text's identifier and loads nothing, unlike AlertSubject.
int Headline(AlertKind kind) {
    switch (kind) {
        case AlertKind::Completed:
            return texts::AlertCompleted;
        case AlertKind::Disconnected:
            return texts::AlertDisconnected;
        case AlertKind::Reconnected:
            return texts::AlertReconnected;
        case AlertKind::Silent:
            return texts::AlertSilent;
        case AlertKind::Responding:
            return texts::AlertResponding;
    }
    return texts::AlertCompleted;
}

}  // namespace

std::vector<alertmail::Notice> AlertNotices(const std::vector<AlertEvent>& events) {
    std::vector<alertmail::Notice> notices;
    notices.reserve(events.size());
    for (const AlertEvent& event : events) {
        alertmail::Notice notice;
        notice.headline = Headline(event.kind);
        notice.when = event.when;
        // The flag also decides whether name and size are copied; for other kinds they keep the
        // notice's defaults.
        notice.aboutDownload = event.kind == AlertKind::Completed;
        if (notice.aboutDownload) {
            notice.downloadName = event.downloadName;
            notice.downloadSize = event.downloadSize;
        }
        // Only a change of connection names the server.
        if (event.kind == AlertKind::Disconnected || event.kind == AlertKind::Reconnected) {
            notice.serverName = event.serverName;
            notice.serverAddress = event.serverAddress;
            notice.serverPort = event.serverPort;
        }
        notices.push_back(std::move(notice));
    }
    return notices;
}
