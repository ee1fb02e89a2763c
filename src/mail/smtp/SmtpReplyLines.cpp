#include "mail/smtp/SmtpReplyLines.h"

#include <algorithm>

#include "platform/ByteReader.h"

void SmtpReplyLines::Append(const char* data, std::size_t count) {
    held_.append(data, std::min(count, Room()));
}

void SmtpReplyLines::Clear() {
    held_.clear();
    droppingTail_ = false;
}

// A line ends at LF; a CR just before it belongs to the line end. Servers that end their
// replies with a bare LF exist, and waiting for a CR from them would stall until the timeout.
bool SmtpReplyLines::NextLine(std::string& line) {
    for (;;) {
        const std::size_t end = held_.find('\n');
        if (end != std::string::npos) {
            const bool wasTail = droppingTail_;
            droppingTail_ = false;
            if (!wasTail) {
                const std::size_t length = end > 0 && held_[end - 1] == '\r' ? end - 1 : end;
                line = held_.substr(0, length);
            }
            held_.erase(0, end + 1);
            if (wasTail) {
                continue;  // the end of an over-long line already handed on
            }
            return true;
        }
        // No line end yet. Keep a trailing CR: its LF may be next to arrive.
        const std::size_t keep = !held_.empty() && held_.back() == '\r' ? 1 : 0;
        if (droppingTail_) {
            held_.erase(0, held_.size() - keep);
            return false;
        }
        if (held_.size() < kCapacity) {
            return false;
        }
        line = held_.substr(0, held_.size() - keep);
        held_.erase(0, held_.size() - keep);
        droppingTail_ = true;
        return true;
    }
}

TReplyCode ReadReplyCode(const std::string& line) {
    constexpr int kMaxDigits = 9;
    TReplyCode reply;
    ByteReader reader(line);
    auto peek = [&]() -> int { return reader.atEnd() ? -1 : reader.at(reader.position()); };
    while (peek() == '\t' || peek() == '\n' || peek() == '\r' || peek() == ' ') {
        reader.skip(1);
    }
    bool negative = false;
    if (peek() == '+' || peek() == '-') {
        negative = reader.u8() == '-';
    }
    int digits = 0;
    while (peek() >= '0' && peek() <= '9') {
        const int digit = reader.u8() - '0';
        if (digits++ < kMaxDigits) {
            reply.Code = reply.Code * 10 + digit;
        }
    }
    if (negative) {
        reply.Code = -reply.Code;
    }
    reply.Continuation = peek() == '-';
    return reply;
}
