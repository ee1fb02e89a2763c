#pragma once

#include <QString>
#include <cstddef>
#include <string>
#include <vector>

#include "mail/MailError.h"
#include "mail/dns/DnsQuery.h"

// The DNS server to ask: "ADDR", "ADDR:PORT", "[IPv6]:PORT" or a bare IPv6 address.
struct DnsServerAddress {
    std::string address;
    std::string port = "53";
};
DnsServerAddress ParseDnsServer(const QString& text);

// The hosts that take mail for a domain, in the order to try them, or why there are none.
struct ExchangerChoice {
    std::vector<std::string> hosts;
    // When hosts is empty: ErrorKind::DnsAnswer with the reply's RCODE (0: a null MX).
    MailError error;
};

// Exchangers tried in one attempt at most: a domain that lists fifty silent ones must not hold
// the attempt for hours (the limit big senders keep too).
inline constexpr std::size_t kMaxExchangersPerAttempt = 5;

// From an accepted MX reply: its first kMaxExchangersPerAttempt exchangers by preference
// (lowest first); a null MX (RFC 7505)
// means the domain takes no mail; no MX record at all means the domain itself
// (RFC 5321 section 5.1); NXDOMAIN, SERVFAIL and the like give no host.
ExchangerChoice ChooseExchangers(const std::string& domain,
                                 const std::vector<TDnsQuery::TMXAnswer>& byPreference,
                                 int replyCode);
