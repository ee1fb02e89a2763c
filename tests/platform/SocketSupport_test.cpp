/*
 * Checks ports given as numbers or service names, the texts of socket errors, and BackgroundName,
 * which runs a finder function without holding up its caller. The last test keeps the finder
 * blocked on a promise, so that it is certain no name is there yet when Get is first called.
 */
#include "platform/SocketSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

#include "support/TestSupport.h"

TEST(SocketSupport, PortsAsNumbersOrServiceNames) {
    EXPECT_EQ(ResolvePort("25", "tcp"), 25);
    EXPECT_EQ(ResolvePort("smtp", "tcp"), 25);
    EXPECT_EQ(ResolvePort("domain", "udp"), 53);
    EXPECT_EQ(ResolvePort("65535", "tcp"), 65535);
    EXPECT_THROW(ResolvePort("65536", "tcp"), ESocketException);
    EXPECT_THROW(ResolvePort("", "tcp"), ESocketException);
    EXPECT_THROW(ResolvePort("no-such-service-here", "tcp"), ESocketException);
}

TEST(SocketSupport, ErrorTexts) {
    EXPECT_EQ(SocketErrorDesc(sockerr::kConnectionRefused), "Connection refused");
    EXPECT_EQ(SocketErrorDesc(12345), "Unknown Error");
}

// A resolver that takes its time never holds the caller: the name is empty until it answers.
TEST(BackgroundNameTest, ASlowFinderIsNeverWaitedFor) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> calls{0};
    BackgroundName name([released, &calls] {
        ++calls;
        // Blocks until the promise below is fulfilled, so both early Get calls must return an
        // empty string within the second allowed.
        released.wait();
        return std::string("box.example.org");
    });
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(name.Get(), "");
    EXPECT_EQ(name.Get(), "");
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
    release.set_value();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !name.Get().empty(); }));
    EXPECT_EQ(name.Get(), "box.example.org");
    EXPECT_EQ(calls.load(), 1) << "found once";
}
