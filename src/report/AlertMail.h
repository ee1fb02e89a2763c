#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

namespace alertmail {

// One paragraph of an alert mail, as the alerts describe what happened.
struct Notice {
    int headline = 0;  // the text (an id of the texts table) saying what happened
    QDateTime when;    // when it happened
    // A notice about a download shows its name and size with the headline; any other shows the
    // headline in bold.
    bool aboutDownload = false;
    QString downloadName;
    std::uint64_t downloadSize = 0;
    // The server as the online signature names it (raw bytes, eMule's code page or UTF-8),
    // on a line of its own; none when both are empty.
    std::string serverName;
    std::string serverAddress;
    std::string serverPort;
};

// A short HTML mail in the report's style: one paragraph per notice, in the given order, then
// the footer. Latin-1 lines; every outside value escaped.
std::vector<std::string> Compose(const std::vector<Notice>& notices,
                                 const std::string& decimalSeparator);

// The same mail as plain text, UTF-8 lines: one line per notice (and its server), the footer.
std::vector<std::string> ComposeText(const std::vector<Notice>& notices,
                                     const std::string& decimalSeparator);

}  // namespace alertmail
