#include "platform/SocketSupport.h"

#include <gtest/gtest.h>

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
