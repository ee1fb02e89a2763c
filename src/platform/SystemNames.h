#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Names the system's own tables and resolver give. Each may block on the resolver: call them
// from a worker, or where a wait does not matter.

// The port of |service| over |proto| ("tcp", "udp") in the system's service table.
std::optional<std::uint16_t> SystemServicePort(const std::string& service,
                                               const std::string& proto);

// The machine's host name as the system keeps it; empty when it has none.
std::string SystemHostName();

// The canonical name the resolver gives |hostName|; empty when it gives none.
std::string CanonicalNameOf(const std::string& hostName);
