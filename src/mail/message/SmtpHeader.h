#pragma once

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

// A text list: lines of Latin-1 bytes without line ends.
using TStrings = std::vector<std::string>;

// Misuse of the SMTP client or an unusable mail value; the message says which.
class SmtpException : public std::runtime_error {
  public:
    explicit SmtpException(const std::string& message) : std::runtime_error(message) {}
};

enum TSmtpPriority {
    smtpPriorityNone,
    smtpPriorityHighest,
    smtpPriorityHigh,
    smtpPriorityNormal,
    smtpPriorityLow,
    smtpPriorityLowest
};

struct TAddressParts {
    std::string Name;
    std::string Address;
};

// The display name and the bare address of one mailbox ("Name <a@b>", "\"Last, First\" <a@b>",
// "a@b"), by the one address parser (mail/MailAddress.h); a blank text gives empty parts (the
// null reverse-path). Throws SmtpException with the parser's reason for anything else.
TAddressParts SplitAddress(const std::string& text);

// The clock behind the Date header; tests replace it to pin the time and the zone.
struct TMailClock {
    // The current local wall-clock time.
    std::function<std::chrono::local_seconds()> LocalNow;
    // UTC minus local time (negative east of Greenwich), as the system reports it now.
    std::function<std::chrono::minutes()> UtcOffset;

    static TMailClock System();
};

// UTC minus local time from the C library's time-zone information; 0 when unavailable.
std::chrono::minutes UtcOffset();

// "Sun, 5 Jan 2003 10:07:03 +0100" for a local time and the zone's offset.
std::string MailDate(std::chrono::local_seconds localTime, std::chrono::minutes utcOffset);

// The values a message's header block is made of. Address values are UTF-8 mailbox lists
// (names may hold any text, addresses must be 7-bit); the subject is Latin-1 bytes.
struct THeaderValues {
    std::string HdrReplyTo;
    std::string HdrReturnPath;
    std::string HdrFrom;
    std::string HdrTo;
    std::string HdrCc;
    std::string HdrSubject;
    std::string HdrSender;
    TSmtpPriority HdrPriority = smtpPriorityNone;
    std::string ContentTypeText = "text/plain";
    std::string CharSet = "iso-8859-1";
    // Made by a program, not by a person: "Auto-Submitted: auto-generated" (RFC 3834), so
    // that vacation responders do not answer it.
    bool AutoSubmitted = false;
};

inline constexpr const char* kXMailerLine = "X-Mailer: Tolvane " TOLVANE_VERSION;

// Appends one address header for a mailbox list: each mailbox on a line of its own, later
// lines starting with a tab. A display name that is not plain atoms goes out quoted, or,
// when it holds other than printable ASCII, as RFC 2047 encoded-words in iso-8859-1 when
// every character fits and in UTF-8 otherwise. Throws SmtpException when the value is not a
// mailbox list.
void AddAddressHeader(TStrings& hdrLines, const std::string& title, const std::string& value);

// Appends the header block of one message. Every line is 7-bit: values with 8-bit
// characters go out as RFC 2047 encoded-words. Sender is given only when it names another
// mailbox than a single From (or From holds several). Throws SmtpException naming the value
// when a header value holds a CR or LF (it would start a header or command of its own) or an
// address value is not a mailbox list; nothing is appended then.
void AddHeaderBlock(TStrings& hdrLines, const THeaderValues& values, const TMailClock& clock);

// Throws SmtpException("<what> holds a line break") when text holds a CR or LF.
void RefuseLineBreaks(const std::string& text, const std::string& what);

// The Subject-style encoding of an unstructured value: the header lines (the first one starts
// with "Title: ", later ones with a space), each at most 76 characters. A 7-bit value gives
// the single line "Title: value".
TStrings EncodeUnstructuredHeader(const std::string& title, const std::string& value);

// "<unique@domain>": the domain of the sender's address, else the machine's host name.
std::string MakeMessageId(const std::string& hdrFrom);
