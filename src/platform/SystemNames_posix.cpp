/*
 * Asks the C library for service ports and host names, turning each failure into nullopt or an
 * empty string.
 */
#include "platform/SystemNames.h"

#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <array>
#include <memory>

std::optional<std::uint16_t> SystemServicePort(const std::string& service,
                                               const std::string& proto) {
    std::array<char, 1024> buffer{};
    servent entry{};
    servent* result = nullptr;
    // An unknown service can return 0 and leave |result| null, so both are tested. The entry's
    // strings lie in |buffer|; only the port leaves the function.
    if (getservbyname_r(service.c_str(), proto.c_str(), &entry, buffer.data(), buffer.size(),
                        &result) != 0 ||
        result == nullptr) {
        return std::nullopt;
    }
    return ntohs(static_cast<std::uint16_t>(result->s_port));
}

std::string SystemHostName() {
    std::array<char, 256> buffer{};
    // The last byte is kept back and stays zero, so the name is terminated even when cut to fit.
    if (gethostname(buffer.data(), buffer.size() - 1) != 0) {
        return {};
    }
    return buffer.data();
}

std::string CanonicalNameOf(const std::string& hostName) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    if (getaddrinfo(hostName.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return {};
    }
    // Frees the whole list on return, after the name has been copied out.
    const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owner(found, &freeaddrinfo);
    return found->ai_canonname != nullptr ? std::string(found->ai_canonname) : std::string();
}
