/*
 * Runs an SMTP dialogue over a TWSocket, one request at a time and driven by events. A command
 * method checks state_ and connected_, sends its line through SendCommand and returns. Received
 * lines arrive in OnSocketDataAvailable, and EvaluateReply judges them, then either runs
 * afterReply_ to chain the next step or calls FinishRequest. A reply, a closed connection and the
 * deadline can each end a request, and requestDone_ lets only the first count. OnRequestDone
 * reports the end. Connect comes before the other commands, though Quit also completes without a
 * connection.
 */
#include "mail/SmtpProt.h"

#include <algorithm>
#include <array>

#include "platform/PostLater.h"
#include "platform/SocketSupport.h"
#include "platform/TWSocket.h"

namespace {

// "500 Connection refused (Winsock error #10061)"
std::string WinsockForm(std::uint16_t errCode) {
    // Led by 500 to look like a server's reply line, as it is stored in lastResponse_ where such
    // lines go.
    return "500 " + SocketErrorDesc(errCode) + " (Winsock error #" + std::to_string(errCode) + ")";
}

// A reply code as a 16-bit completion code. A line without a usable code (none, negative, too
// large) must never read as success (0) or wrap around, so it counts as a plain failure.
std::uint16_t JudgedCode(int statusCode) {
    return statusCode > 0 && statusCode <= 0xFFFF ? static_cast<std::uint16_t>(statusCode) : 500;
}

}  // namespace

TCustomSmtpClient::TCustomSmtpClient(QObject* owner)
    : QObject(owner), socket_(std::make_unique<TWSocket>()) {
    // Set once for the client's lifetime. The lookup, connection and data hooks are set anew for
    // each connection, and OnDataSent only while a message is being sent.
    socket_->OnSessionClosed = [this](TWSocket*, std::uint16_t errCode) {
        OnSocketClosed(errCode);
    };
    // This one timer serves each wait in turn; StartDeadline restarts it.
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, &TCustomSmtpClient::OnDeadline);
}

TCustomSmtpClient::~TCustomSmtpClient() {
    // The socket goes first and closes without reporting anything back to this object.
    socket_->OnSessionClosed = nullptr;
    socket_->OnDnsLookupDone = nullptr;
    socket_->OnDataAvailable = nullptr;
    socket_->OnDataSent = nullptr;
    socket_->OnSessionConnected = nullptr;
    socket_.reset();
}

void TCustomSmtpClient::SetContentType(TSmtpContentType value) {
    if (value == contentType_) {
        return;
    }
    contentType_ = value;
    // Only smtpHtml gives HTML; another value falls back to plain text. HeaderValues hands the
    // text on to the Content-Type line.
    contentTypeText_ = value == smtpHtml ? "text/html" : "text/plain";
}

// ---- notifications -------------------------------------------------------------------------

void TCustomSmtpClient::TriggerDisplay(const std::string& msg) {
    if (OnDisplay) {
        OnDisplay(this, msg);
    }
}

void TCustomSmtpClient::TriggerCommand(const std::string& msg) {
    if (OnCommand) {
        OnCommand(this, msg);
    }
}

void TCustomSmtpClient::TriggerResponse(const std::string& msg) {
    if (OnResponse) {
        OnResponse(this, msg);
    }
}

void TCustomSmtpClient::DoGetData(int LineNum, std::string& MsgLine, int MaxLen, bool& More) {
    if (OnGetData) {
        OnGetData(this, LineNum, MsgLine, MaxLen, More);
    } else {
        // Without a hook the body is empty: NextDataLine sees More turn false and ends the
        // message.
        More = false;
    }
}

void TCustomSmtpClient::DoHeaderLine(std::string& Msg, int Size) {
    if (OnHeaderLine) {
        OnHeaderLine(this, Msg, Size);
    }
}

void TCustomSmtpClient::DoProcessHeader(TStrings& HdrLines) {
    if (OnProcessHeader) {
        OnProcessHeader(this, HdrLines);
    }
}

void TCustomSmtpClient::TriggerSessionConnected(std::uint16_t errCode) {
    if (OnSessionConnected) {
        OnSessionConnected(this, errCode);
    }
}

void TCustomSmtpClient::TriggerSessionClosed(std::uint16_t errCode) {
    if (OnSessionClosed) {
        OnSessionClosed(this, errCode);
    }
}

// Setting the present state again notifies nobody. Code that assigns state_ directly skips the
// notification on purpose, between the steps of one request.
void TCustomSmtpClient::SetState(TSmtpState state) {
    if (state == state_) {
        return;
    }
    state_ = state;
    if (OnStateChange) {
        OnStateChange(this);
    }
}

// ---- request bookkeeping -------------------------------------------------------------------

void TCustomSmtpClient::CheckReady() const {
    if (state_ != smtpReady && state_ != smtpInternalReady) {
        throw SmtpException("SMTP component not ready");
    }
}

void TCustomSmtpClient::CheckConnected() const {
    if (!connected_) {
        throw SmtpException("SMTP component not connected");
    }
}

// ErrorMessage keeps the first failure since the last Connect.
void TCustomSmtpClient::RecordFailure() {
    if (errorMessage_.empty()) {
        errorMessage_ = lastResponse_;
    }
}

// The single way a request ends. The state is ready again before the completion is posted, so a
// handler of OnRequestDone can start the next request straight away. Dropping afterReply_ keeps a
// leftover step from running on a later request's reply.
void TCustomSmtpClient::FinishRequest(std::uint16_t code) {
    if (requestDone_) {
        return;  // a later trigger of the same request (e.g. the close after a refusal)
    }
    requestDone_ = true;
    deadline_.stop();
    afterReply_ = nullptr;
    SetState(smtpReady);
    // RqType is read at delivery: a request started in between is the one named.
    PostLater(this, [this, code] {
        if (OnRequestDone) {
            OnRequestDone(this, requestType_, code);
        }
    });
}

void TCustomSmtpClient::WriteCommandLine(const std::string& command) {
    TriggerCommand(command);
    TriggerDisplay("> " + command);
    // On a socket that is not connected the command is shown but not sent; the request is then
    // ended by the connection's closing or the deadline.
    if (socket_->State() == wsConnected) {
        socket_->SendStr(command + "\r\n");
    }
}

void TCustomSmtpClient::IssueCommand(TSmtpRequest request, const std::string& command,
                                     std::vector<int> acceptedCodes, TAfterReply afterReply,
                                     std::chrono::milliseconds timeout,
                                     const std::string& awaited) {
    CheckReady();
    CheckConnected();
    SendCommand(request, command, std::move(acceptedCodes), std::move(afterReply), timeout,
                awaited);
}

// The part of IssueCommand after its checks, for the steps that chain commands themselves.
void TCustomSmtpClient::SendCommand(TSmtpRequest request, const std::string& command,
                                    std::vector<int> acceptedCodes, TAfterReply afterReply,
                                    std::chrono::milliseconds timeout, const std::string& awaited) {
    // The bookkeeping is complete before the command is written. The state above all must be
    // smtpWaitingResponse when the reply comes, as HandleReplyLine merely displays lines that
    // arrive in other states.
    requestType_ = request;
    acceptedCodes_ = std::move(acceptedCodes);
    requestDone_ = false;
    afterReply_ = std::move(afterReply);
    SetState(smtpWaitingResponse);
    StartDeadline(timeout, awaited);
    WriteCommandLine(command);
}

void TCustomSmtpClient::StartDeadline(std::chrono::milliseconds timeout,
                                      const std::string& awaited) {
    // Kept for the error text, should the deadline pass.
    awaited_ = awaited;
    deadline_.start(timeout);
}

void TCustomSmtpClient::OnDeadline() {
    if (requestDone_) {
        return;
    }
    lastResponse_ = "500 Timed out waiting for " + awaited_ + " (Winsock error #" +
                    std::to_string(sockerr::kTimedOut) + ")";
    statusCode_ = 500;
    RecordFailure();
    requestResult_ = sockerr::kTimedOut;
    // Quit completes with 0 whatever happens: the server just did not close in time.
    FinishRequest(requestType_ == smtpQuit ? 0 : sockerr::kTimedOut);
    // The request was finished before the socket is torn down, so the closing that Abort sets off
    // finds requestDone_ set and cannot replace the time-out with kInterrupted.
    socket_->OnDnsLookupDone = nullptr;
    socket_->CancelDnsLookup();
    socket_->OnDataSent = nullptr;
    socket_->Abort();
    replyLines_.Clear();
}

// ---- Connect and the socket's events -------------------------------------------------------

void TCustomSmtpClient::Connect() {
    CheckReady();
    if (connected_) {
        throw SmtpException("SMTP component already connected");
    }
    // The traces of the previous connection are wiped before the lookup starts: unread reply text,
    // the result, the first error and any chained step.
    requestType_ = smtpConnect;
    requestDone_ = false;
    replyLines_.Clear();
    requestResult_ = 0;
    errorMessage_.clear();
    lastResponse_.clear();
    afterReply_ = nullptr;
    SetState(smtpDnsLookup);
    socket_->OnDataSent = nullptr;
    socket_->OnDnsLookupDone = [this](TWSocket*, std::uint16_t errCode) {
        OnDnsLookupDone(errCode);
    };
    // This deadline covers the lookup and the connecting together; it is not restarted when the
    // lookup succeeds. The greeting then gets its own.
    StartDeadline(Timeouts.Connect, "the connection to " + Host);
    try {
        socket_->DnsLookup(Host);
    } catch (...) {
        // Nothing was started: leave the client usable instead of stuck in the lookup state.
        deadline_.stop();
        requestDone_ = true;
        SetState(smtpReady);
        throw;
    }
}

void TCustomSmtpClient::OnDnsLookupDone(std::uint16_t errCode) {
    // The request may have ended already, for instance by the deadline; a late answer must not
    // start a connection then.
    if (requestDone_) {
        return;
    }
    if (errCode != 0) {
        lastResponse_ = WinsockForm(errCode);
        statusCode_ = 500;
        RecordFailure();
        // The lookup's error number serves both as the result and as the completion code, while
        // statusCode_ stays a plain 500.
        requestResult_ = errCode;
        FinishRequest(errCode);
        return;
    }
    // The socket is given the resolved address, so connecting needs no second lookup.
    socket_->Addr = socket_->DnsResult();
    socket_->LocalAddr = LocalAddr;
    socket_->Proto = "tcp";
    socket_->Port = Port;
    socket_->OnSessionConnected = [this](TWSocket*, std::uint16_t code) {
        OnSocketConnected(code);
    };
    socket_->OnDataAvailable = [this](TWSocket*, std::uint16_t code) {
        OnSocketDataAvailable(code);
    };
    SetState(smtpConnecting);
    try {
        socket_->Connect();
    } catch (const ESocketException& error) {
        lastResponse_ = std::string("500 ESocketException: ") + error.what();
        statusCode_ = 500;
        requestResult_ = 500;
        RecordFailure();
        // The socket may not have got as far as an error number; never report success then.
        const int lastError = socket_->LastError();
        FinishRequest(lastError != 0 ? static_cast<std::uint16_t>(lastError) : 500);
    }
}

void TCustomSmtpClient::OnSocketConnected(std::uint16_t errCode) {
    if (errCode != 0) {
        lastResponse_ = WinsockForm(errCode);
        statusCode_ = 500;
        connected_ = false;
        requestResult_ = 500;
        RecordFailure();
        // Finished before the socket is closed, so the caller gets the connection's own error
        // number and not the kInterrupted of the closing.
        FinishRequest(errCode);
        socket_->Close();
        SetState(smtpReady);
        return;
    }
    // The connection counts as made from here on, but Connect completes only with the greeting.
    connected_ = true;
    SetState(smtpWaitingBanner);
    StartDeadline(Timeouts.Greeting, "the greeting");
}

void TCustomSmtpClient::OnSocketClosed(std::uint16_t errCode) {
    // Cleared first, so that a handler of OnSessionClosed and the data pump already see the
    // connection as gone.
    connected_ = false;
    socket_->OnDataSent = nullptr;
    TriggerSessionClosed(errCode);
    // For Quit the closing is the awaited success. Another pending request fails with
    // kInterrupted, and with none pending FinishRequest ignores the call.
    FinishRequest(requestType_ == smtpQuit ? 0 : sockerr::kInterrupted);
}

void TCustomSmtpClient::OnSocketDataAvailable(std::uint16_t errCode) {
    std::array<char, SmtpReplyLines::kCapacity> chunk{};
    for (;;) {
        // Reading no more than Room() keeps Append within the line buffer. A chunk may end in the
        // middle of a line; that part waits in replyLines_ for the next one.
        const int received = socket_->Receive(chunk.data(), static_cast<int>(replyLines_.Room()));
        if (received <= 0) {
            return;
        }
        replyLines_.Append(chunk.data(), static_cast<std::size_t>(received));
        std::string line;
        while (replyLines_.NextLine(line)) {
            // Stored before the line is handled, as RecordFailure copies the error text from here.
            lastResponse_ = line;
            TriggerResponse(line);
            if (!HandleReplyLine(line, errCode)) {
                return;
            }
        }
    }
}

// False when the rest of the received data must not be handled (the greeting was refused).
bool TCustomSmtpClient::HandleReplyLine(const std::string& line, std::uint16_t errCode) {
    // Only a line that something waits for is judged. A line arriving at another time is displayed
    // and changes nothing.
    switch (state_) {
        case smtpWaitingBanner:
            return OnGreetingLine(line, errCode);
        case smtpWaitingResponse:
            EvaluateReply(line);
            return true;
        default:
            TriggerDisplay("< " + line);
            return true;
    }
}

bool TCustomSmtpClient::OnGreetingLine(const std::string& line, std::uint16_t errCode) {
    TriggerDisplay("< " + line);
    const TReplyCode reply = ReadReplyCode(line);
    statusCode_ = reply.Code;
    // A greeting may have several lines; only the last one decides. The deadline is not extended
    // in between.
    if (reply.Continuation) {
        return true;
    }
    if (reply.Code != 220) {
        // The reason is kept here because the completion code will not carry it: after "554 no
        // service", ErrorMessage holds that line and the result is 554, while Connect itself ends
        // with 10004.
        RecordFailure();
        requestResult_ = JudgedCode(reply.Code);
        replyLines_.Clear();
        socket_->Close();  // its closing completes Connect with 10004
        return false;
    }
    // A passing state: FinishRequest turns it into smtpReady as soon as OnSessionConnected has
    // been told.
    SetState(smtpConnected);
    TriggerSessionConnected(errCode);
    FinishRequest(0);
    return true;
}

void TCustomSmtpClient::EvaluateReply(const std::string& line) {
    TriggerDisplay("< " + line);
    const TReplyCode reply = ReadReplyCode(line);
    statusCode_ = reply.Code;
    // Of a reply such as "250-first", "250 last" only the last line is judged. The lines before it
    // do not restart the deadline, so the whole reply must arrive within it.
    if (reply.Continuation) {
        return;
    }
    if (std::find(acceptedCodes_.begin(), acceptedCodes_.end(), reply.Code) !=
        acceptedCodes_.end()) {
        requestResult_ = 0;
    } else {
        requestResult_ = JudgedCode(reply.Code);
        RecordFailure();
    }
    if (afterReply_) {
        // Taken out of the member before it runs, because the step may send a command that stores
        // a new afterReply_. From here the step is responsible for the request: it sends something
        // more or finishes it.
        const TAfterReply step = std::move(afterReply_);
        afterReply_ = nullptr;
        step();
        return;
    }
    if (requestType_ == smtpQuit && connected_) {
        return;  // Quit completes when the server closes the connection
    }
    // The cast loses nothing, as the result is 0 or a value that JudgedCode has limited to 16
    // bits.
    FinishRequest(static_cast<std::uint16_t>(requestResult_));
}

// ---- the commands --------------------------------------------------------------------------

void TCustomSmtpClient::Helo() {
    std::string name = SignOn.empty() ? LocalHostName() : SignOn;
    RefuseLineBreaks(name, "SignOn");
    // A space would split the name into two arguments of the command.
    std::replace(name.begin(), name.end(), ' ', '_');
    IssueCommand(smtpHelo, "HELO " + name, {250}, nullptr, Timeouts.Command, "the reply to HELO");
}

void TCustomSmtpClient::MailFrom() {
    RefuseLineBreaks(FromName, "FromName");
    // Only the address goes into the envelope, without the display name. An empty FromName gives
    // "MAIL FROM:<>", SMTP's null sender.
    const std::string address = SplitAddress(FromName).Address;
    IssueCommand(smtpMailFrom, "MAIL FROM:<" + address + ">", {250}, nullptr, Timeouts.Command,
                 "the reply to MAIL FROM");
}

void TCustomSmtpClient::RcptTo() {
    if (RcptName.empty()) {
        throw SmtpException("RcptName list is empty");
    }
    // All names are checked before the first command goes out, so a line break in a later one
    // stops the request before the server has heard of any recipient.
    for (std::size_t i = 0; i < RcptName.size(); ++i) {
        RefuseLineBreaks(RcptName[i], "RcptName[" + std::to_string(i) + "]");
    }
    CheckReady();
    CheckConnected();
    // Data uses the same index for its header lines, so each of the two resets it.
    itemIndex_ = 0;
    SendNextRecipient();
}

// Sends one RCPT TO and arranges for the next. With three recipients the first two carry a step
// that calls this method again; the third has none, so its reply leads EvaluateReply to finish the
// request.
void TCustomSmtpClient::SendNextRecipient() {
    const std::size_t index = itemIndex_++;
    const std::string address = SplitAddress(RcptName.at(index)).Address;
    TAfterReply next;
    if (index + 1 < RcptName.size()) {
        next = [this] {
            // Leaving smtpWaitingResponse here makes SendCommand's SetState see a change, so
            // OnStateChange is still told of each command.
            state_ = smtpInternalReady;  // direct: no state-change notification
            SendNextRecipient();
        };
    }
    SendCommand(smtpRcptTo, "RCPT TO:<" + address + ">", {250, 251}, std::move(next),
                Timeouts.Command, "the reply to RCPT TO");
}

// A copy of the header fields, so that AddHeaderBlock can work without knowing the client.
THeaderValues TCustomSmtpClient::HeaderValues() const {
    THeaderValues values;
    values.HdrReplyTo = HdrReplyTo;
    values.HdrReturnPath = HdrReturnPath;
    values.HdrFrom = HdrFrom;
    values.HdrTo = HdrTo;
    values.HdrCc = HdrCc;
    values.HdrSubject = HdrSubject;
    values.HdrSender = HdrSender;
    values.HdrPriority = HdrPriority;
    values.ContentTypeText = contentTypeText_;
    values.CharSet = CharSet;
    return values;
}

void TCustomSmtpClient::Data() {
    // Checked before the header block is built, so a refused Data leaves no trace.
    CheckReady();
    CheckConnected();
    // Restarts the message: the line number becomes 1 with the first body line, and the header
    // lines of an earlier message are dropped.
    lineNum_ = 0;
    more_ = true;
    itemIndex_ = 0;
    hdrLines_.clear();
    // With OwnHeaders the header list stays empty and the body hook delivers the whole message,
    // its header and the blank line included.
    if (!OwnHeaders) {
        AddHeaderBlock(hdrLines_, HeaderValues(), Clock);
        DoProcessHeader(hdrLines_);
        // The blank line that parts header and body. It is added after the hook, which can thus
        // append header lines at the end.
        hdrLines_.emplace_back();
    }
    IssueCommand(
        smtpData, "DATA", {354}, [this] { SendNextDataLines(); }, Timeouts.DataCommand,
        "the reply to DATA");
}

// The data pump: queues header and body lines up to the send window, then waits for the
// socket to report them sent. The final "." goes out when the body hook has no more lines.
void TCustomSmtpClient::SendNextDataLines() {
    if (!connected_) {
        socket_->OnDataSent = nullptr;
        return;  // the request completes through the connection's closing
    }
    // Refuses to send the message unless DATA was accepted; in later rounds the result is still 0
    // and the pump goes on.
    if (requestResult_ != 0) {
        FinishRequest(static_cast<std::uint16_t>(requestResult_));  // DATA was not answered 354
        return;
    }
    std::size_t queued = 0;
    std::string line;
    // The limit is tested before a line is fetched, so the last line may go beyond the window by
    // its own length.
    while (queued < kDataSendWindow) {
        const bool haveLine = NextDataLine(line);
        // Asked again after each line, because NextDataLine calls hooks of the user, and one of
        // them may have called Abort.
        if (!connected_) {
            socket_->OnDataSent = nullptr;
            return;  // a hook aborted the connection
        }
        if (!haveLine) {
            socket_->OnDataSent = nullptr;
            state_ = smtpInternalReady;  // direct
            // No further step is given, so the reply to this "." finishes the whole Data request.
            // The hook was cleared above to keep the pump from running again once the "." is sent.
            SendCommand(smtpData, ".", {250}, nullptr, Timeouts.DataEnd,
                        "the reply to the end of the data");
            return;
        }
        if (OnDisplay) {
            TriggerDisplay("> " + line);  // a long message is not copied for nobody
        }
        // The line end is added after the display and counts towards the window.
        line += "\r\n";
        queued += line.size();
        socket_->PutDataInSendBuffer(line);
    }
    socket_->OnDataSent = [this](TWSocket*, std::uint16_t) {
        state_ = smtpInternalReady;  // direct
        SendNextDataLines();
    };
    // Each block gets a fresh deadline, so a long message is limited by its progress and not by
    // its total time. Hook and deadline stand before the send, so a report that comes at once is
    // not missed.
    StartDeadline(Timeouts.DataBlock, "the data to be sent");
    socket_->SendStr(std::string());
}

// The next line of the message as it goes on the wire; false when the body has ended.
bool TCustomSmtpClient::NextDataLine(std::string& line) {
    if (itemIndex_ < hdrLines_.size()) {
        line = hdrLines_[itemIndex_++];
        DoHeaderLine(line, kLineBufferSize);
        return true;  // header lines are never dot-doubled
    }
    // Once the body has ended, the hook is not called again.
    if (!more_) {
        return false;
    }
    ++lineNum_;
    line.clear();
    try {
        DoGetData(lineNum_, line, kMaxDataLineLength, more_);
    } catch (...) {
        more_ = false;  // a failing body hook ends the body
    }
    // The call that clears More delivers no line: whatever the hook put into it is dropped.
    if (!more_) {
        return false;
    }
    // Cut before the dot is doubled, so a line starting with a dot may be one character longer
    // than the limit on the wire.
    if (line.size() > static_cast<std::size_t>(kMaxDataLineLength)) {
        line.resize(kMaxDataLineLength);
    }
    // A line of "." alone would end the message. It goes out as "..", and the receiving server
    // removes the extra dot.
    if (!line.empty() && line.front() == '.') {
        line.insert(line.begin(), '.');
    }
    return true;
}

void TCustomSmtpClient::Quit() {
    CheckReady();
    // With no connection there is nothing to say to a server, yet the caller still gets its
    // OnRequestDone for smtpQuit, with code 0 and posted like the others.
    if (!connected_) {
        requestType_ = smtpQuit;
        requestDone_ = false;
        FinishRequest(0);
        return;
    }
    // The reply to QUIT does not complete the request; EvaluateReply leaves that to the closing,
    // so this deadline covers both the reply and the server's hanging up.
    IssueCommand(smtpQuit, "QUIT", {221}, nullptr, Timeouts.Quit, "the server to close");
}

void TCustomSmtpClient::Abort() {
    SetState(smtpAbort);
    // Dropped first, so that no chained command can follow while the connection is being torn
    // down.
    afterReply_ = nullptr;
    socket_->CancelDnsLookup();  // completes a pending Connect with 10004
    socket_->OnDataSent = nullptr;
    socket_->Abort();  // completes a pending request with 10004 (0 for Quit)
    replyLines_.Clear();
    deadline_.stop();
    // Needed when no request was pending: FinishRequest then returns early and would leave the
    // client in smtpAbort, where CheckReady refuses the next Connect.
    SetState(smtpReady);
}
