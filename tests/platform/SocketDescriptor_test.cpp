#include "platform/SocketDescriptor.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>

#include "support/TestSupport.h"

// A connection handed from one socket to another (as STARTTLS does) stays open when the first
// socket lets go of it, and carries what the second one sends.
TEST(SocketDescriptor, ADuplicateKeepsTheConnectionAfterTheOriginalCloses) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QTcpSocket first;
    first.connectToHost(QHostAddress::LocalHost, server.serverPort());
    ASSERT_TRUE(
        testsupport::WaitUntil([&] { return first.state() == QAbstractSocket::ConnectedState; }));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return server.hasPendingConnections(); }));
    std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());

    const qintptr copy = DuplicateSocketDescriptor(first.socketDescriptor());
    ASSERT_NE(copy, -1);
    EXPECT_NE(copy, first.socketDescriptor());
    first.abort();

    QTcpSocket second;
    ASSERT_TRUE(second.setSocketDescriptor(copy, QAbstractSocket::ConnectedState));
    second.write("still here");
    QByteArray received;
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        received += peer->readAll();
        return received.size() >= 10;
    }));
    EXPECT_EQ(received, "still here");
    EXPECT_EQ(peer->state(), QAbstractSocket::ConnectedState);
}

TEST(SocketDescriptor, NoDuplicateOfWhatIsNoSocket) {
    EXPECT_EQ(DuplicateSocketDescriptor(-1), -1);
}
