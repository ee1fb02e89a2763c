/*
 * Builds the header lines of an outgoing message from plain field values, taking 8-bit text as
 * Latin-1. AddHeaderBlock drives it: it checks the values, then appends the fields in a fixed
 * order, with address items going through EncodeAddressItem and the subject through
 * EncodeUnstructuredHeader. Both rely on EncodeWords to turn 8-bit text into ASCII. The date comes
 * from the clock passed in, the Message-ID from a counter and a random generator kept between
 * calls. Lines are stored without CRLF, and a folded field takes several entries.
 */
#include "mail/SmtpHeader.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <random>

#include "platform/SocketSupport.h"
#include "platform/TextCodec.h"

namespace {

std::string Trim(const std::string& text) {
    // The explicit copy gives callers a string of their own, since some pass a temporary such as a
    // substr result.
    return std::string(TrimBlanksAndControls(text));
}

// Everything after `from` up to `close` (exclusive), or to the end when `close` is missing.
std::string UpTo(const std::string& text, std::size_t from, char close) {
    const std::size_t end = text.find(close, from);
    return text.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

bool HasEightBit(const std::string& text) {
    // The cast matters where char is signed: there Latin-1 bytes are negative and would never
    // reach 0x80.
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Characters that may stand for themselves in a Q-encoded word in any header context
// (RFC 2047 section 5, rule 3).
bool IsQSafe(unsigned char c) {
    // '=', '?' and '_' have a meaning of their own inside an encoded word, so they are left out
    // here and QToken writes them in hex.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '!' ||
           c == '*' || c == '+' || c == '-' || c == '/';
}

// One byte becomes one or three characters: 'a' stays itself, a space becomes '_', and 0xE9
// becomes '=' with its hex digits.
std::string QToken(unsigned char c) {
    if (c == ' ') {
        return "_";
    }
    if (IsQSafe(c)) {
        return std::string(1, static_cast<char>(c));
    }
    std::string token = "=";
    AppendHexByte(token, c);
    return token;
}

constexpr std::string_view kWordStart = "=?iso-8859-1?Q?";
constexpr std::string_view kWordEnd = "?=";
// The marks take 15 + 2 = 17 characters, which leaves 58 for the payload of a full word.
constexpr std::size_t kMaxWordLength = 75;   // RFC 2047 section 2
// One more than a word, for the space that starts a continuation line.
constexpr std::size_t kMaxEncodedLine = 76;  // RFC 2047 section 2, lines holding words

// Splits the text into Q-encoded words; the first at most firstMax characters long, the
// others at most kMaxWordLength. No =XX token is ever cut.
std::vector<std::string> EncodeWords(const std::string& text, std::size_t firstMax) {
    std::vector<std::string> words;
    std::string payload;
    const std::size_t overhead = kWordStart.size() + kWordEnd.size();
    auto flush = [&] {
        words.push_back(std::string(kWordStart) + payload + std::string(kWordEnd));
        payload.clear();
    };
    for (unsigned char c : text) {
        const std::string token = QToken(c);
        const std::size_t max = words.empty() ? firstMax : kMaxWordLength;
        // The word is closed before the token that would overflow it. With max 75, a payload of 56
        // has no room for a =XX token (17 + 56 + 3 = 76) but still takes a plain character. The
        // payload check puts at least one token into a word even when max is tiny, so the loop
        // cannot produce empty words.
        if (!payload.empty() && overhead + payload.size() + token.size() > max) {
            flush();
        }
        payload += token;
    }
    // Empty text still yields one word with an empty payload, so callers can count on a first
    // element.
    if (!payload.empty() || words.empty()) {
        flush();
    }
    return words;
}

// The words stay on one line. Mail readers drop the space between adjacent encoded words, so a
// long name comes back unbroken; its real spaces travel as '_' inside the words.
std::string EncodePhrase(const std::string& phrase) {
    std::string joined;
    for (const std::string& word : EncodeWords(phrase, kMaxWordLength)) {
        joined += (joined.empty() ? "" : " ") + word;
    }
    return joined;
}

// An address item whose display name has 8-bit characters gets that name encoded.
std::string EncodeAddressItem(const std::string& item) {
    if (!HasEightBit(item)) {
        return item;
    }
    const TAddressParts parts = SplitAddress(item);
    // Only a display name can be encoded. An item without an address, or whose 8-bit characters
    // lie elsewhere, goes out as it came.
    if (parts.Address.empty() || !HasEightBit(parts.Name)) {
        return item;
    }
    // SplitAddress has removed any quotes around the name, as an encoded word may not stand inside
    // a quoted string.
    return EncodePhrase(parts.Name) + " <" + parts.Address + ">";
}

// Checks the characters only, not the structure of the name; empty text fails.
bool IsDomainText(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '-';
    });
}

// Tries the sender's own domain, then this machine's host name, then a fixed name, so there is a
// result even for an empty hdrFrom. The last '@' counts, as a quoted local part may hold one too.
std::string MessageIdDomain(const std::string& hdrFrom) {
    const std::string address = SplitAddress(hdrFrom).Address;
    const std::size_t at = address.rfind('@');
    if (at != std::string::npos && IsDomainText(address.substr(at + 1))) {
        return address.substr(at + 1);
    }
    try {
        const std::string host = LocalHostName();
        if (IsDomainText(host)) {
            return host;
        }
    } catch (const ESocketException&) {
    }
    return "localhost.localdomain";
}

void AddPriorityLines(TStrings& hdrLines, TSmtpPriority priority) {
    if (priority == smtpPriorityNone) {
        return;
    }
    // The enumerator's number goes on the wire as it is, so renumbering TSmtpPriority would change
    // the header.
    hdrLines.push_back("X-Priority: " + std::to_string(static_cast<int>(priority)));
    if (priority == smtpPriorityHighest || priority == smtpPriorityHigh) {
        hdrLines.push_back("Priority: urgent");
        hdrLines.push_back("X-MSMail-Priority: High");
    } else if (priority == smtpPriorityNormal) {
        hdrLines.push_back("Priority: Normal");
        hdrLines.push_back("X-MSMail-Priority: Normal");
    } else {
        hdrLines.push_back("Priority: non-urgent");
        hdrLines.push_back("X-MSMail-Priority: Low");
    }
}

}  // namespace

// Splits one address item into display name and address. The forms handled are a quoted name
// followed by an address, a name with the address in angle brackets, a first word followed by an
// address, and an address alone. Blank text gives two empty parts. Quotes and brackets are not
// part of the result.
TAddressParts SplitAddress(const std::string& text) {
    TAddressParts parts;
    const bool hasAngle = text.find('<') != std::string::npos;
    std::size_t pos = text.find_first_not_of(' ');
    if (pos == std::string::npos) {
        return parts;
    }
    const char first = text[pos];
    if (first == '"' || first == '\'') {
        parts.Name = UpTo(text, pos + 1, first);
        const std::size_t close = text.find(first, pos + 1);
        const std::size_t rest = close == std::string::npos ? text.size() : close + 1;
        if (hasAngle) {
            // The search starts behind the closing quote, so a '<' inside the quoted name is not
            // taken for the start of the address.
            const std::size_t open = text.find('<', rest);
            parts.Address = open == std::string::npos ? std::string() : UpTo(text, open + 1, '>');
        } else {
            parts.Address = Trim(text.substr(rest));
        }
    } else if (hasAngle) {
        const std::size_t open = text.find('<', pos);
        parts.Name = Trim(text.substr(pos, open - pos));
        parts.Address = UpTo(text, open + 1, '>');
    } else {
        const std::size_t space = text.find(' ', pos);
        if (space == std::string::npos) {
            parts.Name = Trim(text.substr(pos));
        } else {
            parts.Name = Trim(text.substr(pos, space - pos));
            parts.Address = Trim(text.substr(space + 1));
        }
    }
    // An address standing alone was read as the name above: "a@b" holds no space and lands in
    // Name. The swap moves it to Address and leaves Name empty.
    if (parts.Address.empty() && parts.Name.find('@') != std::string::npos) {
        std::swap(parts.Address, parts.Name);
    }
    return parts;
}

// Minutes to add to local time to get UTC, so the sign is the reverse of tm_gmtoff: two hours east
// of Greenwich, tm_gmtoff is 7200 and the result is -120. Zero when the local time cannot be
// determined.
std::chrono::minutes UtcOffset() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) {
        return std::chrono::minutes(0);
    }
    return std::chrono::minutes(-local.tm_gmtoff / 60);
}

TMailClock TMailClock::System() {
    TMailClock clock;
    // The leading :: is needed, as the member of the same name hides the free function here. The
    // offset is read at each call, so a change to summer time is picked up.
    clock.UtcOffset = [] { return ::UtcOffset(); };
    clock.LocalNow = [] {
        const auto utc = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
        // Subtracting the offset is the inverse of the addition in MailDate; both must keep the
        // same sign.
        return std::chrono::local_seconds(utc.time_since_epoch() - ::UtcOffset());
    };
    return clock;
}

// Writes the time in GMT, so the day may differ from the local one: Tuesday 01:30 with an offset
// of -120 is given as Monday 23:30.
std::string MailDate(std::chrono::local_seconds localTime, std::chrono::minutes utcOffset) {
    using namespace std::chrono;
    // Fixed English names, as strftime would follow the locale. The weekday's encoding starts at 0
    // for Sunday, while months start at 1 and need the -1 below.
    static constexpr std::array<const char*, 7> kDays = {"Sun", "Mon", "Tue", "Wed",
                                                         "Thu", "Fri", "Sat"};
    static constexpr std::array<const char*, 12> kMonths = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const sys_seconds utc(localTime.time_since_epoch() + utcOffset);
    const sys_days day = floor<days>(utc);
    const year_month_day date(day);
    const hh_mm_ss<seconds> clock(utc - day);
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "%s, %u %s %4d %02d:%02d:%02d GMT",
                  kDays[weekday(day).c_encoding()], static_cast<unsigned>(date.day()),
                  kMonths[static_cast<unsigned>(date.month()) - 1], static_cast<int>(date.year()),
                  static_cast<int>(clock.hours().count()),
                  static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return text.data();
}

// A CR or LF inside a value would end its line early and turn the rest into a header or command of
// its own. The exception names the field by what.
void RefuseLineBreaks(const std::string& text, const std::string& what) {
    if (text.find_first_of("\r\n") != std::string::npos) {
        throw SmtpException(what + " holds a line break");
    }
}

TStrings EncodeUnstructuredHeader(const std::string& title, const std::string& value) {
    const std::string prefix = title + ": ";
    if (!HasEightBit(value)) {
        return {prefix + value};
    }
    // The first word shares its line with the title: "Subject: " takes 9 characters, leaving 76 -
    // 9 = 67. Counting at most 50 for the prefix keeps this at 26 or more, enough for the 17
    // characters of marks and some payload.
    const std::size_t firstMax =
        std::min(kMaxWordLength, kMaxEncodedLine - std::min(prefix.size(), std::size_t(50)));
    TStrings lines;
    for (const std::string& word : EncodeWords(value, firstMax)) {
        // The leading space marks the line as a continuation of the field above it.
        lines.push_back((lines.empty() ? prefix : " ") + word);
    }
    return lines;
}

// Writes one line per comma-separated item. The first line carries the title, later ones start
// with a tab, and each but the last ends with a comma.
void AddAddressHeader(TStrings& hdrLines, const std::string& title, const std::string& value) {
    const std::string name = Trim(title);
    std::string rest = Trim(value);
    bool firstLine = true;
    std::string namePart;
    auto lead = [&] { return firstLine ? name + " " : std::string("\t"); };
    for (;;) {
        namePart.clear();
        if (!rest.empty() && rest.front() == '"') {
            rest.erase(0, 1);
            const std::size_t close = rest.find('"');
            if (close != std::string::npos) {
                // The quoted name is set aside with its quotes, so a comma in it, as in "Doe,
                // Ann", does not split the item.
                namePart = "\"" + rest.substr(0, close + 1) + " ";
                rest = Trim(rest.substr(close + 1));
            }
        }
        const std::size_t comma = rest.find(',');
        if (comma == std::string::npos) {
            break;
        }
        hdrLines.push_back(lead() + EncodeAddressItem(namePart + Trim(rest.substr(0, comma))) +
                           ",");
        rest.erase(0, comma + 1);
        firstLine = false;
    }
    hdrLines.push_back(lead() + EncodeAddressItem(namePart + rest));
}

// Joins the time in milliseconds, a random number and a counter. The counter sets apart two ids
// made within the same millisecond.
std::string MakeMessageId(const std::string& hdrFrom) {
    static std::atomic<unsigned> counter{0};
    static std::mt19937_64 random{std::random_device{}()};
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    std::array<char, 64> unique{};
    std::snprintf(unique.data(), unique.size(), "%llX.%016llX.%u",
                  static_cast<unsigned long long>(millis),
                  static_cast<unsigned long long>(random()), counter++);
    return "<" + std::string(unique.data()) + "@" + MessageIdDomain(hdrFrom) + ">";
}

void AddHeaderBlock(TStrings& hdrLines, const THeaderValues& values, const TMailClock& clock) {
    // These are checked before the first line is appended, so a refused value leaves hdrLines
    // untouched.
    const std::pair<const std::string*, const char*> checked[] = {
        {&values.HdrReplyTo, "HdrReplyTo"}, {&values.HdrReturnPath, "HdrReturnPath"},
        {&values.HdrFrom, "HdrFrom"},       {&values.HdrTo, "HdrTo"},
        {&values.HdrCc, "HdrCc"},           {&values.HdrSubject, "HdrSubject"},
        {&values.HdrSender, "HdrSender"},   {&values.CharSet, "CharSet"}};
    for (const auto& [text, what] : checked) {
        RefuseLineBreaks(*text, what);
    }
    if (!Trim(values.HdrReplyTo).empty()) {
        AddAddressHeader(hdrLines, "Reply-To: ", values.HdrReplyTo);
    }
    if (!Trim(values.HdrReturnPath).empty()) {
        hdrLines.push_back("Return-Path: " + values.HdrReturnPath);
    }
    if (!values.HdrFrom.empty()) {
        hdrLines.push_back("From: " + EncodeAddressItem(values.HdrFrom));
    }
    if (!values.HdrTo.empty()) {
        AddAddressHeader(hdrLines, "To: ", values.HdrTo);
    }
    if (!values.HdrCc.empty()) {
        AddAddressHeader(hdrLines, "Cc: ", values.HdrCc);
    }
    // Written even when the subject is empty, unlike the address fields above.
    for (std::string& line : EncodeUnstructuredHeader("Subject", values.HdrSubject)) {
        hdrLines.push_back(std::move(line));
    }
    // Without a sender of its own the message names the From address as its sender.
    if (!Trim(values.HdrSender).empty()) {
        hdrLines.push_back("Sender: " + EncodeAddressItem(values.HdrSender));
    } else if (!values.HdrFrom.empty()) {
        hdrLines.push_back("Sender: " + EncodeAddressItem(values.HdrFrom));
    }
    hdrLines.push_back("Mime-Version: 1.0");
    hdrLines.push_back("Content-Type: " + values.ContentTypeText + "; charset=\"" + values.CharSet +
                       "\"");
    hdrLines.push_back("Date: " + MailDate(clock.LocalNow(), clock.UtcOffset()));
    hdrLines.push_back("Message-ID: " + MakeMessageId(values.HdrFrom));
    AddPriorityLines(hdrLines, values.HdrPriority);
    hdrLines.push_back(kXMailerLine);
}
