#pragma once

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

// A scripted SMTP server on a loopback port chosen by the system. It answers each command from
// a per-verb script (default replies otherwise), collects the message bytes after a 354, and
// records everything it received and sent. One client at a time.
class FakeSmtpServer : public QObject {
  public:
    struct Reply {
        // Mute: stay connected but never answer again (a peer that stalls in the TLS handshake).
        enum class After { Stay, Close, Drop, Mute };
        std::vector<std::string> chunks;  // written one after another, ChunkDelayMs apart
        After after = After::Stay;
        bool silent = false;  // send nothing at all (a stalled server)
    };
    static Reply Text(std::string text, Reply::After after = Reply::After::Stay);
    static Reply Chunks(std::vector<std::string> chunks);
    static Reply Silent();

    explicit FakeSmtpServer(const QHostAddress& address = QHostAddress(QHostAddress::LocalHost));
    ~FakeSmtpServer() override;

    std::uint16_t Port() const;
    std::string PortText() const { return std::to_string(Port()); }

    // What a new connection is greeted with.
    Reply Greeting = Text("220 fake.test ESMTP ready\r\n");
    int ChunkDelayMs = 40;

    // Queues a reply for the next command with this verb ("HELO", "EHLO", "STARTTLS", "MAIL",
    // "RCPT", "DATA", "." for the end of the data, "QUIT"); once a verb's queue is empty its
    // default applies.
    void Script(const std::string& verb, Reply reply);
    // Drops the current client at once.
    void DropConnection();

    const std::vector<std::string>& Commands() const { return commands_; }
    const std::vector<std::string>& Messages() const { return messages_; }
    const std::string& Received() const { return received_; }
    // "C: <line>" for each command line, "S: <bytes>" for each chunk sent, in order.
    const std::vector<std::string>& Transcript() const { return transcript_; }
    int Connections() const { return connections_; }
    bool ClientConnected() const;
    bool PeerClosed() const { return peerClosed_; }

  private:
    void OnNewConnection();
    void OnReadyRead();
    void HandleCommand(const std::string& line);
    void SendReply(const Reply& reply);
    void SendChunks(std::vector<std::string> chunks, std::size_t index, Reply::After after);
    Reply NextReply(const std::string& verb);

    QTcpServer server_;
    QPointer<QTcpSocket> client_;
    std::map<std::string, std::deque<Reply>> script_;
    std::string pending_;
    bool inData_ = false;
    std::vector<std::string> commands_;
    std::vector<std::string> messages_;
    std::vector<std::string> transcript_;
    std::string received_;
    int connections_ = 0;
    bool peerClosed_ = false;
    bool muted_ = false;
};
