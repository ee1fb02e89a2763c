/*
 * Turns the values of one mail into its header lines. AddHeaderBlock checks values for line
 * breaks, builds the address, Subject and Sender lines in a list of its own, then appends that
 * list and the generated lines to the caller's. An address value is parsed into mailboxes;
 * NameTokens picks the form of each display name and FoldTokens lays the tokens out on lines,
 * while an 8-bit subject goes through EncodeWords directly. A refused value leaves as an
 * SmtpException. Between calls only MakeMessageId keeps state, a counter and a random generator.
 */
#include "mail/message/SmtpHeader.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <optional>
#include <random>

#include <QList>
#include <QString>

#include "mail/message/MailAddress.h"
#include "platform/SocketSupport.h"
#include "platform/TextCodec.h"
#include "platform/TimeZone.h"

namespace {

std::string Trim(const std::string& text) {
    return std::string(TrimBlanksAndControls(text));
}

bool HasEightBit(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Characters that may stand for themselves in a Q-encoded word in any header context
// (RFC 2047 section 5, rule 3).
bool IsQSafe(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '!' ||
           c == '*' || c == '+' || c == '-' || c == '/';
}

// Q encoding writes a space as "_", so a real underscore must not stand for itself: IsQSafe leaves
// it out and it goes out in hex, as do "=" and "?", which delimit tokens and words.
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

constexpr std::string_view kWordEnd = "?=";
constexpr std::size_t kMaxWordLength = 75;   // RFC 2047 section 2
constexpr std::size_t kMaxEncodedLine = 76;  // RFC 2047 section 2, lines holding words
// Longer names or atoms go out as encoded words, which can be folded.
constexpr std::size_t kMaxPlainNameToken = 70;

// Text to encode: the bytes of each character in the word's charset. A character is never
// split between two words (RFC 2047 section 5, rule 3).
struct CharsetText {
    std::string charset;
    std::vector<std::string> characters;
};

CharsetText Latin1Text(std::string_view bytes) {
    CharsetText text{"iso-8859-1", {}};
    for (const char c : bytes) {
        text.characters.emplace_back(1, c);
    }
    return text;
}

// ISO-8859-1 when every character of the name fits, else UTF-8: either way the reader
// decodes exactly the characters that were typed.
CharsetText NameText(std::string_view utf8) {
    const QString name = DecodeUtf8OrCp1252(utf8);
    // Code points rather than UTF-16 units: a character outside the BMP is two units, and as two
    // entries EncodeWords could put its halves in different words. One euro sign, U+20AC, is above
    // 0xFF and so moves the whole name to UTF-8.
    const QList<uint> codePoints = name.toUcs4();
    const bool latin1 =
        std::all_of(codePoints.begin(), codePoints.end(), [](uint c) { return c <= 0xFF; });
    if (latin1) {
        return Latin1Text(ToStdString(name.toLatin1()));
    }
    CharsetText text{"utf-8", {}};
    for (const uint c : codePoints) {
        const char32_t codePoint = c;
        text.characters.push_back(ToStdString(QString::fromUcs4(&codePoint, 1).toUtf8()));
    }
    return text;
}

// Q-encoded words; the first at most firstMax characters long, the others at most
// kMaxWordLength.
std::vector<std::string> EncodeWords(const CharsetText& text, std::size_t firstMax) {
    const std::string start = "=?" + text.charset + "?Q?";
    // For iso-8859-1 the frame takes 15 + 2 = 17 characters, which leaves 58 of 75 for the
    // payload; for utf-8 it takes 12 and leaves 63.
    const std::size_t overhead = start.size() + kWordEnd.size();
    std::vector<std::string> words;
    std::string payload;
    auto flush = [&] {
        words.push_back(start + payload + std::string(kWordEnd));
        payload.clear();
    };
    for (const std::string& character : text.characters) {
        std::string tokens;
        for (const char c : character) {
            tokens += QToken(static_cast<unsigned char>(c));
        }
        // The tokens of one character stay in this word together or move to the next together.
        // With an empty payload they go in whatever the limit, so no empty word is flushed here.
        const std::size_t max = words.empty() ? firstMax : kMaxWordLength;
        if (!payload.empty() && overhead + payload.size() + tokens.size() > max) {
            flush();
        }
        payload += tokens;
    }
    // A text without characters still gives one word, with an empty payload.
    if (!payload.empty() || words.empty()) {
        flush();
    }
    return words;
}

// An empty word is not an atom, and neither is one with a dot: "Dept. A" fails here, so NameTokens
// tries a quoted string.
bool IsAtomText(std::string_view word) {
    static constexpr std::string_view kSigns = "!#$%&'*+-/=?^_`{|}~";
    return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               kSigns.find(c) != std::string_view::npos;
    });
}

// Keeps empty words: two spaces in a row give an empty string between their neighbours. NameTokens
// relies on this, since the empty word fails IsAtomText and the name is not sent as atoms.
std::vector<std::string> SplitAtSpaces(const std::string& text) {
    std::vector<std::string> words;
    std::size_t start = 0;
    for (std::size_t space; (space = text.find(' ', start)) != std::string::npos;
         start = space + 1) {
        words.push_back(text.substr(start, space - start));
    }
    words.push_back(text.substr(start));
    return words;
}

// A display name as header tokens: its atoms as they are, else one quoted string, else
// (8-bit text, control characters, or too long to fold) encoded words. A name holding "=?"
// is encoded too: readers decode what looks like an encoded word even inside quotes.
std::vector<std::string> NameTokens(const std::string& name, std::size_t firstMax) {
    if (name.empty()) {
        return {};
    }
    const bool printable =
        std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
    if (printable && name.find("=?") == std::string::npos) {
        const std::vector<std::string> words = SplitAtSpaces(name);
        if (std::all_of(words.begin(), words.end(), [](const std::string& word) {
                return IsAtomText(word) && word.size() <= kMaxPlainNameToken;
            })) {
            return words;
        }
        // Measured after quoting, because FoldTokens cannot break this single token; above the
        // limit the name falls through to encoded words.
        const std::string quoted = QuotedString(name);
        if (quoted.size() <= kMaxPlainNameToken) {
            return {quoted};
        }
    }
    return EncodeWords(printable ? Latin1Text(name) : NameText(name), firstMax);
}

// Lead and tokens on lines of at most 76 characters where the tokens allow it; later lines
// start with a space.
void FoldTokens(TStrings& lines, const std::string& lead, const std::vector<std::string>& tokens) {
    // The lead brings its own blank, so the first token is joined without another and stays on the
    // lead's line even when too long. Later ones count one more for the space: a word of 75 plus
    // the space gives exactly 76.
    std::string line = lead;
    bool empty = true;
    for (const std::string& token : tokens) {
        if (!empty && line.size() + 1 + token.size() > kMaxEncodedLine) {
            lines.push_back(std::move(line));
            line = " " + token;
        } else {
            line += (empty ? "" : " ") + token;
        }
        empty = false;
    }
    lines.push_back(std::move(line));
}

// The exception carries just the parser's reason; AddAddressField and AddHeaderBlock put the
// value's name in front.
TMailboxParse ParseHeaderAddresses(const std::string& value) {
    TMailboxParse parse = ParseMailboxList(value);
    if (!parse.Ok()) {
        throw SmtpException(parse.Error);
    }
    return parse;
}

std::string MessageIdDomain(const std::string& hdrFrom) {
    // A From that does not parse is no error here, it only means another source for the domain. A
    // domain in brackets, an address literal, is passed over too in favour of the host name.
    const TMailboxParse from = ParseMailboxList(hdrFrom);
    if (from.Ok() && from.Mailboxes.front().AddrSpec.find('[') == std::string::npos) {
        return from.Mailboxes.front().Domain();
    }
    try {
        const std::string host = LocalHostName();
        // The host name goes into the header as it is, so one with other characters, such as an
        // underscore, gives way to the fixed fallback, as does a socket error.
        if (!host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
                return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '-';
            })) {
            return host;
        }
    } catch (const ESocketException&) {
    }
    return "localhost.localdomain";
}

// An address header for a value that is not blank; a refusal names the value.
void AddAddressField(TStrings& lines, const std::string& title, const std::string& value,
                     const std::string& what) {
    if (Trim(value).empty()) {
        return;
    }
    try {
        AddAddressHeader(lines, title + ":", value);
    } catch (const SmtpException& e) {
        throw SmtpException(what + ": " + e.what());
    }
}

// Compares the addresses without regard to case, in the local part too, and leaves display names
// aside.
bool SameMailbox(const TMailbox& a, const TMailbox& b) {
    return QString::fromStdString(a.AddrSpec)
               .compare(QString::fromStdString(b.AddrSpec), Qt::CaseInsensitive) == 0;
}

// RFC 5322 section 3.6.2: Sender names the transmitter when it is not the author; it is
// left out when it would repeat a single From, and given when From holds several mailboxes.
std::optional<std::string> SenderValue(const THeaderValues& values) {
    const std::string sender = Trim(values.HdrSender);
    // AddHeaderBlock has already parsed the same From, so a bad one is reported there under its
    // own name and not here as HdrSender.
    const std::vector<TMailbox> from = Trim(values.HdrFrom).empty()
                                           ? std::vector<TMailbox>{}
                                           : ParseHeaderAddresses(values.HdrFrom).Mailboxes;
    if (sender.empty()) {
        // No sender given: with two authors the first one's bare address becomes Sender; with one
        // or none the header is left out.
        if (from.size() > 1) {
            return from.front().AddrSpec;
        }
        return std::nullopt;
    }
    const TMailboxParse parsed = ParseMailbox(sender);
    if (!parsed.Ok()) {
        throw SmtpException(parsed.Error);
    }
    if (from.size() == 1 && SameMailbox(from.front(), parsed.Mailboxes.front())) {
        return std::nullopt;
    }
    return sender;
}

// The enumerator's number is sent as X-Priority, 1 for highest to 5 for lowest, so the order of
// TSmtpPriority is part of the output. The other two headers know three levels: 4 and 5 share the
// last branch.
void AddPriorityLines(TStrings& hdrLines, TSmtpPriority priority) {
    if (priority == smtpPriorityNone) {
        return;
    }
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

TAddressParts SplitAddress(const std::string& text) {
    if (Trim(text).empty()) {
        return {};  // the null reverse-path
    }
    const TMailboxParse parse = ParseMailbox(text);
    if (!parse.Ok()) {
        throw SmtpException(parse.Error);
    }
    return {parse.Mailboxes.front().DisplayName, parse.Mailboxes.front().AddrSpec};
}

// The count is local minus UTC in seconds; negated and divided it becomes UTC minus local in
// minutes: 3600 gives -60. Seconds that do not fill a minute are dropped.
std::chrono::minutes UtcOffset() {
    return std::chrono::minutes(-LocalOffsetFromUtc(std::time(nullptr)).count() / 60);
}

TMailClock TMailClock::System() {
    TMailClock clock;
    // The "::" is needed: inside this member function the plain name finds the UtcOffset field.
    clock.UtcOffset = [] { return ::UtcOffset(); };
    clock.LocalNow = [] {
        // Local time is UTC minus the offset: 09:00 UTC with an offset of -60 gives 10:00. The
        // offset is read anew at each call.
        const auto utc = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
        return std::chrono::local_seconds(utc.time_since_epoch() - ::UtcOffset());
    };
    return clock;
}

std::string MailDate(std::chrono::local_seconds localTime, std::chrono::minutes utcOffset) {
    using namespace std::chrono;
    static constexpr std::array<const char*, 7> kDays = {"Sun", "Mon", "Tue", "Wed",
                                                         "Thu", "Fri", "Sat"};
    static constexpr std::array<const char*, 12> kMonths = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // floor rounds toward earlier times, also before 1970, so the time of day below is not
    // negative.
    const local_days day = floor<days>(localTime);
    const year_month_day date(day);
    const hh_mm_ss<seconds> clock(localTime - day);
    // The zone is local minus UTC; RFC 5322 section 4.3 forbids generating "GMT".
    const int zone = static_cast<int>(-utcOffset.count());
    // Sign and size are split so that the division works on a positive number: an offset of -210
    // gives zone 210 and prints as +0330.
    const int zoneMagnitude = zone < 0 ? -zone : zone;
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "%s, %u %s %4d %02d:%02d:%02d %c%02d%02d",
                  kDays[weekday(day).c_encoding()], static_cast<unsigned>(date.day()),
                  kMonths[static_cast<unsigned>(date.month()) - 1], static_cast<int>(date.year()),
                  static_cast<int>(clock.hours().count()),
                  static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()), zone < 0 ? '-' : '+',
                  (zoneMagnitude / 60) % 100, zoneMagnitude % 60);
    return text.data();
}

void RefuseLineBreaks(const std::string& text, const std::string& what) {
    if (text.find_first_of("\r\n") != std::string::npos) {
        throw SmtpException(what + " holds a line break");
    }
}

TStrings EncodeUnstructuredHeader(const std::string& title, const std::string& value) {
    const std::string prefix = title + ": ";
    // A 7-bit value stays on one line whatever its length; folding happens only between encoded
    // words.
    if (!HasEightBit(value)) {
        return {prefix + value};
    }
    // Room for the first word after the title. "Subject: " has 9 characters, so 76 - 9 = 67 are
    // left, 50 of them payload. A title counts for at most 50, which keeps the unsigned
    // subtraction from wrapping and leaves at least 26.
    const std::size_t firstMax =
        std::min(kMaxWordLength, kMaxEncodedLine - std::min(prefix.size(), std::size_t(50)));
    TStrings lines;
    for (const std::string& word : EncodeWords(Latin1Text(value), firstMax)) {
        // The space marks a continuation line; readers drop white space between adjacent encoded
        // words, so it does not enter the text.
        lines.push_back((lines.empty() ? prefix : " ") + word);
    }
    return lines;
}

void AddAddressHeader(TStrings& hdrLines, const std::string& title, const std::string& value) {
    // Parsed before anything is appended, so a refused value leaves hdrLines as it was.
    const std::vector<TMailbox> mailboxes = ParseHeaderAddresses(value).Mailboxes;
    const std::string name = Trim(title);
    for (std::size_t i = 0; i < mailboxes.size(); ++i) {
        const std::string lead = i == 0 ? name + " " : std::string("\t");
        std::vector<std::string> tokens =
            NameTokens(mailboxes[i].DisplayName, kMaxEncodedLine - lead.size());
        const std::string& address = mailboxes[i].AddrSpec;
        tokens.push_back(tokens.empty() ? address : "<" + address + ">");
        // The comma joins the last token before folding, so it is counted in the line length and
        // cannot start a line.
        if (i + 1 < mailboxes.size()) {
            tokens.back() += ',';
        }
        FoldTokens(hdrLines, lead, tokens);
    }
}

std::string MakeMessageId(const std::string& hdrFrom) {
    // The counter separates IDs made in the same millisecond; the random part separates processes
    // that share a domain. The text needs at most 16 + 1 + 16 + 1 + 10 characters, so it fits the
    // buffer.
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
    const std::pair<const std::string*, const char*> checked[] = {
        {&values.HdrReplyTo, "HdrReplyTo"}, {&values.HdrReturnPath, "HdrReturnPath"},
        {&values.HdrFrom, "HdrFrom"},       {&values.HdrTo, "HdrTo"},
        {&values.HdrCc, "HdrCc"},           {&values.HdrSubject, "HdrSubject"},
        {&values.HdrSender, "HdrSender"},   {&values.CharSet, "CharSet"}};
    // The raw texts are tested, before any trimming, so a line end at the very end of a value is
    // refused as well.
    for (const auto& [text, what] : checked) {
        RefuseLineBreaks(*text, what);
    }
    // Built apart, so a refused value leaves the caller's lines untouched.
    TStrings block;
    AddAddressField(block, "Reply-To", values.HdrReplyTo, "HdrReplyTo");
    if (!Trim(values.HdrReturnPath).empty()) {
        if (HasEightBit(values.HdrReturnPath)) {
            throw SmtpException("HdrReturnPath holds non-ASCII characters");
        }
        block.push_back("Return-Path: " + values.HdrReturnPath);
    }
    AddAddressField(block, "From", values.HdrFrom, "HdrFrom");
    AddAddressField(block, "To", values.HdrTo, "HdrTo");
    AddAddressField(block, "Cc", values.HdrCc, "HdrCc");
    for (std::string& line : EncodeUnstructuredHeader("Subject", values.HdrSubject)) {
        block.push_back(std::move(line));
    }
    try {
        if (const std::optional<std::string> sender = SenderValue(values)) {
            AddAddressHeader(block, "Sender:", *sender);
        }
    } catch (const SmtpException& e) {
        throw SmtpException(std::string("HdrSender: ") + e.what());
    }
    // The checks of the values are done; from here on lines go straight to the caller's list.
    hdrLines.insert(hdrLines.end(), std::make_move_iterator(block.begin()),
                    std::make_move_iterator(block.end()));
    hdrLines.push_back("Mime-Version: 1.0");
    hdrLines.push_back("Content-Type: " + values.ContentTypeText + "; charset=\"" + values.CharSet +
                       "\"");
    hdrLines.push_back("Date: " + MailDate(clock.LocalNow(), clock.UtcOffset()));
    hdrLines.push_back("Message-ID: " + MakeMessageId(values.HdrFrom));
    if (values.AutoSubmitted) {
        hdrLines.push_back("Auto-Submitted: auto-generated");
    }
    AddPriorityLines(hdrLines, values.HdrPriority);
    hdrLines.push_back(kXMailerLine);
}
