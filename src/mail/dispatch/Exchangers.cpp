#include "mail/dispatch/Exchangers.h"

DnsServerAddress ParseDnsServer(const QString& text) {
    const std::string server = text.trimmed().toStdString();
    const auto close = server.find(']');
    if (!server.empty() && server.front() == '[' && close != std::string::npos) {
        DnsServerAddress result{server.substr(1, close - 1)};
        // After "[2001:db8::1]" close + 1 equals the size, which compare accepts, so the port
        // stays 53.
        if (server.compare(close + 1, 1, ":") == 0) {
            result.port = server.substr(close + 2);
        }
        return result;
    }
    const auto colon = server.find(':');
    // Exactly one colon separates a port; "2001:db8::1" has more and is kept whole.
    if (colon != std::string::npos && server.find(':', colon + 1) == std::string::npos) {
        return {server.substr(0, colon), server.substr(colon + 1)};
    }
    return {server};
}

ExchangerChoice ChooseExchangers(const std::string& domain,
                                 const std::vector<TDnsQuery::TMXAnswer>& byPreference,
                                 int replyCode) {
    ExchangerChoice choice;
    for (const auto& answer : byPreference) {
        if (!answer.Exchange.empty() && choice.hosts.size() < kMaxExchangersPerAttempt) {
            choice.hosts.push_back(answer.Exchange);
        }
    }
    if (!choice.hosts.empty()) {
        return choice;
    }
    if (!byPreference.empty()) {
        choice.error = {ErrorKind::DnsAnswer, 0, "null MX"};
    } else if (replyCode != 0) {
        choice.error = {ErrorKind::DnsAnswer, replyCode, "RCODE " + std::to_string(replyCode)};
    } else {
        choice.hosts.push_back(domain);  // no MX record: the domain is its own exchanger
    }
    return choice;
}
