#pragma once

#include "fakes/FakeDnsServer.h"
#include "mail/dns/DnsQuery.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

// A completion as the error number it carries (0: none). A DNS query fails only as kind Dns.
inline std::uint16_t CodeOf(const MailError& error) {
    EXPECT_TRUE(!error || error.kind == ErrorKind::Dns) << ErrorKindName(error.kind);
    return static_cast<std::uint16_t>(error.code);
}

// A TDnsQuery pointed at a fake server on loopback, with every completion recorded.
class DnsQueryFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        query.Addr = server.Address();
        query.Port = server.PortText();
        query.OnRequestDone = [this](TDnsQuery& sender, const MailError& error) {
            EXPECT_EQ(&sender, &query);
            completions.push_back(CodeOf(error));
        };
    }

    bool WaitForCompletions(std::size_t count, int timeoutMs = 5000) {
        return testsupport::WaitUntil([&] { return completions.size() >= count; }, timeoutMs);
    }
    bool WaitForQueries(std::size_t count) {
        return testsupport::WaitUntil([&] { return server.Queries().size() >= count; });
    }

    // Sends one query whose reply the function builds, and waits for its completion.
    std::uint16_t Exchange(std::function<QByteArray(const FakeDnsServer::Query&)> reply,
                           const std::string& domain = "example.org") {
        server.SetScript(FakeDnsServer::AnswerWith(std::move(reply)));
        const std::size_t before = completions.size();
        query.StartMXQuery(domain);
        if (!WaitForCompletions(before + 1)) {
            ADD_FAILURE() << "no completion for " << domain;
            return 0xFFFF;
        }
        return completions.back();
    }

    FakeDnsServer server;
    TDnsQuery query;
    std::vector<std::uint16_t> completions;
};
