/*
 * Plays a scripted SMTP server for tests, serving one current client at a time. Received bytes are
 * cut into command lines or, after an accepted DATA, into a message body; each command takes its
 * reply from the queue scripted for its verb, or a default one. Replies go out in chunks with a
 * pause between them, and may end by closing, dropping or muting the connection. Commands,
 * messages and the transcript are recorded along the way and are not cleared when a new client
 * connects.
 */
#include "fakes/FakeSmtpServer.h"

#include <QHostAddress>
#include <QTimer>
#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace {

// Cuts at the first space or colon and ignores case, so "mail from:<a@b>" gives "MAIL". Without
// either character, the whole line is the verb.
std::string VerbOf(const std::string& line) {
    const std::size_t end = line.find_first_of(" :");
    std::string verb = line.substr(0, end);
    // toupper is undefined for negative values, hence the unsigned char parameter.
    std::transform(verb.begin(), verb.end(), verb.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return verb;
}

FakeSmtpServer::Reply DefaultReply(const std::string& verb) {
    using R = FakeSmtpServer;
    if (verb == "HELO" || verb == "EHLO") {
        return R::Text("250 fake.test\r\n");
    }
    if (verb == "MAIL" || verb == "RCPT") {
        return R::Text("250 OK\r\n");
    }
    if (verb == "DATA") {
        return R::Text("354 End data with <CR><LF>.<CR><LF>\r\n");
    }
    // OnReadyRead passes "." as the command once a message body is complete, so the reply to the
    // message can be scripted like any verb.
    if (verb == ".") {
        return R::Text("250 OK: queued\r\n");
    }
    if (verb == "QUIT") {
        return R::Text("221 Bye\r\n", FakeSmtpServer::Reply::After::Close);
    }
    return R::Text("500 Unknown command\r\n");
}

}  // namespace

FakeSmtpServer::Reply FakeSmtpServer::Text(std::string text, Reply::After after) {
    Reply reply;
    reply.chunks.push_back(std::move(text));
    reply.after = after;
    return reply;
}

FakeSmtpServer::Reply FakeSmtpServer::Chunks(std::vector<std::string> chunks) {
    Reply reply;
    reply.chunks = std::move(chunks);
    return reply;
}

FakeSmtpServer::Reply FakeSmtpServer::Silent() {
    Reply reply;
    reply.silent = true;
    return reply;
}

FakeSmtpServer::FakeSmtpServer(const QHostAddress& address) {
    if (!server_.listen(address, 0)) {
        throw std::runtime_error("fake SMTP server cannot listen");
    }
    connect(&server_, &QTcpServer::newConnection, this, &FakeSmtpServer::OnNewConnection);
}

FakeSmtpServer::~FakeSmtpServer() {
    if (client_) {
        // abort() emits disconnected at once; cutting the connections first keeps the handlers of
        // this object from running while it is being destroyed.
        client_->disconnect(this);
        client_->abort();
    }
}

std::uint16_t FakeSmtpServer::Port() const {
    return server_.serverPort();
}

bool FakeSmtpServer::ClientConnected() const {
    return client_ && client_->state() == QAbstractSocket::ConnectedState;
}

void FakeSmtpServer::Script(const std::string& verb, Reply reply) {
    // Replies queue up per verb and each is used once, in the order added. The key must match what
    // VerbOf yields, so in upper case, or "." for the end of a message.
    script_[verb].push_back(std::move(reply));
}

void FakeSmtpServer::DropConnection() {
    if (client_) {
        // Closes at once and discards unsent data, unlike disconnectFromHost(), which writes it
        // first.
        client_->abort();
    }
}

void FakeSmtpServer::OnNewConnection() {
    QTcpSocket* socket = server_.nextPendingConnection();  // owned by server_
    if (socket == nullptr) {
        return;
    }
    ++connections_;
    // The newest connection becomes the current one, so the parsing state left by the previous
    // client must be reset with it.
    client_ = socket;
    pending_.clear();
    inData_ = false;
    peerClosed_ = false;
    muted_ = false;
    // Turns off the joining of small writes, so that reply chunks tend to reach the client
    // separately.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(socket, &QTcpSocket::readyRead, this, &FakeSmtpServer::OnReadyRead);
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        // An earlier socket may disconnect after a new client has taken over, and must not mark
        // that one as closed.
        if (socket == client_) {
            peerClosed_ = true;
        }
    });
    SendReply(Greeting);
}

void FakeSmtpServer::OnReadyRead() {
    if (!client_) {
        return;
    }
    const QByteArray bytes = client_->readAll();
    const std::string data(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    // Recorded before the mute check, so a muted server still shows what the client sent.
    received_ += data;
    if (muted_) {
        return;
    }
    pending_ += data;
    for (;;) {
        if (inData_) {
            // The data ends with a line holding a single dot.
            const std::size_t end =
                pending_.rfind(".\r\n", 0) == 0 ? 0 : pending_.find("\r\n.\r\n");
            if (end == std::string::npos) {
                return;
            }
            // The body keeps its last line break and the three bytes of the dot line are dropped.
            // With "Hi\r\n.\r\nQUIT\r\n" end is 2 and bodyEnd 4: the message is "Hi\r\n" and
            // "QUIT\r\n" stays for the next round.
            const std::size_t bodyEnd = end == 0 ? 0 : end + 2;
            messages_.push_back(pending_.substr(0, bodyEnd));
            pending_.erase(0, bodyEnd + 3);
            inData_ = false;
            HandleCommand(".");
            continue;
        }
        const std::size_t end = pending_.find("\r\n");
        if (end == std::string::npos) {
            return;
        }
        const std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 2);
        HandleCommand(line);
    }
}

void FakeSmtpServer::HandleCommand(const std::string& line) {
    commands_.push_back(line);
    transcript_.push_back("C: " + line);
    const std::string verb = line == "." ? "." : VerbOf(line);
    const Reply reply = NextReply(verb);
    // Only a reply starting with 354 switches to reading a body. If a script refuses DATA or stays
    // silent, the following lines are still treated as commands.
    if (verb == "DATA" && !reply.silent && !reply.chunks.empty() &&
        reply.chunks.front().rfind("354", 0) == 0) {
        inData_ = true;
    }
    SendReply(reply);
}

FakeSmtpServer::Reply FakeSmtpServer::NextReply(const std::string& verb) {
    // Once the queue for a verb is used up, the verb falls back to its default reply.
    auto& queue = script_[verb];
    if (queue.empty()) {
        return DefaultReply(verb);
    }
    Reply reply = std::move(queue.front());
    queue.pop_front();
    return reply;
}

void FakeSmtpServer::SendReply(const Reply& reply) {
    if (reply.silent) {
        return;
    }
    SendChunks(reply.chunks, 0, reply.after);
}

// Sends one chunk, then schedules itself for the next, so the event loop keeps running during the
// pause. The chunks are copied into the timer's lambda because the Reply they came from is gone by
// then. The closing action waits for the last chunk, and an empty list goes straight to it.
void FakeSmtpServer::SendChunks(std::vector<std::string> chunks, std::size_t index,
                                Reply::After after) {
    if (!client_) {
        return;
    }
    if (index < chunks.size()) {
        transcript_.push_back("S: " + chunks[index]);
        client_->write(chunks[index].data(), static_cast<qint64>(chunks[index].size()));
        client_->flush();
        if (index + 1 < chunks.size()) {
            QTimer::singleShot(ChunkDelayMs, this, [this, chunks, index, after] {
                SendChunks(chunks, index + 1, after);
            });
            return;
        }
    }
    if (after == Reply::After::Close) {
        // Close lets written data go out first, so the client can still read the reply; Drop
        // discards whatever is unsent.
        client_->disconnectFromHost();
    } else if (after == Reply::After::Drop) {
        client_->abort();
    } else if (after == Reply::After::Mute) {
        muted_ = true;
    }
}
