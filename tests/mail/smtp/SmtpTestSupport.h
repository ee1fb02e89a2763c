#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fakes/FakeSmtpServer.h"
#include "mail/smtp/SmtpCli.h"
#include "mail/smtp/SmtpProt.h"
#include "support/TestSupport.h"

// Records every OnRequestDone of a client and waits for the next one.
struct RequestLog {
    struct Done {
        TSmtpRequest rq;
        MailError failure;
    };
    std::vector<Done> done;

    void Attach(TCustomSmtpClient& client) {
        client.OnRequestDone = [this](TCustomSmtpClient*, TSmtpRequest rq,
                                      const MailError& failure) {
            done.push_back({rq, failure});
        };
    }
    // Starts a request and waits for its completion; fails the test when none comes.
    Done Run(const std::function<void()>& request, int timeoutMs = 5000) {
        const std::size_t before = done.size();
        request();
        EXPECT_TRUE(testsupport::WaitUntil([&] { return done.size() > before; }, timeoutMs))
            << "no completion";
        return done.size() > before ? done[before]
                                    : Done{smtpCustom, {ErrorKind::Local, -1, "none"}};
    }
};

// The request |rq| ended with an error of |kind| and |code| (none: success).
inline ::testing::AssertionResult IsDone(const RequestLog::Done& done, TSmtpRequest rq,
                                         ErrorKind kind, int code = 0) {
    if (done.rq == rq && done.failure.kind == kind && done.failure.code == code) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "got request " << done.rq << " " << ErrorKindName(done.failure.kind) << " "
           << done.failure.code << " (" << done.failure.detail << "), expected request " << rq
           << " " << ErrorKindName(kind) << " " << code;
}

// Points a client at the fake server.
inline void AimAt(TCustomSmtpClient& client, const FakeSmtpServer& server) {
    client.Host = "127.0.0.1";
    client.Port = server.PortText();
    client.SignOn = "tester";
    client.FromName = "sender@example.org";
    client.RcptName = {"rcpt@example.net"};
}

// Runs the requests in order up to the first that does not complete with 0; returns that
// completion, or the last one.
inline RequestLog::Done RunRequests(RequestLog& log, TSmtpCli& client,
                                    std::initializer_list<void (TSmtpCli::*)()> requests) {
    RequestLog::Done done{};
    for (const auto request : requests) {
        done = log.Run([&] { (client.*request)(); }, 20000);
        if (done.failure) {
            break;
        }
    }
    return done;
}
