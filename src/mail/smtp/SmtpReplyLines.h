#pragma once

#include <cstddef>
#include <string>

// Splits the reply byte stream into lines ending in CR LF or in a bare LF. It holds at most
// kCapacity bytes: a line that does not fit is handed on cut to what fits and the rest of it,
// up to its line end, is dropped, so no reply can grow the buffer without bound.
class SmtpReplyLines {
  public:
    static constexpr std::size_t kCapacity = 4095;

    // How many more bytes may be appended now.
    std::size_t Room() const { return kCapacity - held_.size(); }
    // Appends received bytes; never more than Room().
    void Append(const char* data, std::size_t count);
    // Takes the next complete line (without its line end); false when none is complete.
    bool NextLine(std::string& line);
    void Clear();

  private:
    std::string held_;
    bool droppingTail_ = false;
};

struct TReplyCode {
    int Code = 0;               // the number at the start of the line (sign applied)
    bool Continuation = false;  // "250-..." : more lines of this reply follow
};

// Reads the reply code at the start of a reply line: leading blanks skipped, one optional
// sign, decimal digits (at most nine are taken, so the number cannot overflow).
TReplyCode ReadReplyCode(const std::string& line);
