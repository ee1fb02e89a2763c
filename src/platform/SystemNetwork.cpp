/*
 * Picks IPv4 name servers out of resolver configuration text, using the first two words of each
 * line and skipping lines that do not fit.
 */
#include "platform/SystemNetwork.h"

#include <QHostAddress>
#include <sstream>

std::vector<std::string> NameServersOf(const std::string& resolverConfiguration) {
    std::vector<std::string> servers;
    std::istringstream lines(resolverConfiguration);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string keyword;
        std::string address;
        // Comments start with '#' or ';' and never read as the keyword.
        if (words >> keyword >> address && keyword == "nameserver" && IsDottedIpv4(address)) {
            servers.push_back(address);
        }
    }
    return servers;
}

bool IsDottedIpv4(const std::string& text) {
    QHostAddress address;
    return address.setAddress(QString::fromStdString(text)) &&
           address.protocol() == QAbstractSocket::IPv4Protocol &&
           address.toString().toStdString() == text;
}
