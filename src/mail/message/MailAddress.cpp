/*
 * Reads typed address text into mailboxes, or into one reason with a sentence in the user's
 * language. A scanner walks the text once from front to back; its methods consume what they
 * recognise and throw an AddressError at the first thing that does not fit, which ParseMailboxList
 * catches and hands to Refused for wording. Words are collected before it is known whether they
 * form a display name or a local part: the byte after them decides. ParseMailbox adds the rule of
 * exactly one mailbox, and the setting functions add the rule for the role.
 */
#include "mail/message/MailAddress.h"

#include <algorithm>
#include <iterator>

#include "texts/InterfaceTexts.h"

namespace {

// Why the text is not an address; caught at the top and turned into TMailboxParse::Problem.
struct AddressError {
    AddressReason reason;
    std::string detail = {};
};

// AddressProblemText searches these rows by reason and uses the match directly, so a new
// AddressReason needs a row here. The order of the rows does not matter.
constexpr struct {
    AddressReason reason;
    int text;
} kReasonTexts[] = {
    {AddressReason::ControlCharacter, texts::HoldsControlCharacter},
    {AddressReason::UnexpectedAfterAddress, texts::UnexpectedAfterAddress},
    {AddressReason::NoAddressAtAll, texts::HoldsNoAddress},
    {AddressReason::CommentNotClosed, texts::CommentNotClosed},
    {AddressReason::QuoteNotClosed, texts::QuoteNotClosed},
    {AddressReason::AngleNotClosed, texts::AngleNotClosed},
    {AddressReason::AddressMissing, texts::AddressMissing},
    {AddressReason::UnexpectedCharacter, texts::UnexpectedCharacter},
    {AddressReason::NameWithoutAddress, texts::NameWithoutAddress},
    {AddressReason::NoAt, texts::AddressWithoutAt},
    {AddressReason::NotAscii, texts::AddressNotAscii},
    {AddressReason::NotHostName, texts::DomainNotHostName},
    {AddressReason::NoDomain, texts::NoDomainAfterAt},
    {AddressReason::EmptyLabel, texts::DomainEmptyLabel},
    {AddressReason::LiteralNotClosed, texts::DomainLiteralNotClosed},
    {AddressReason::LiteralBadCharacter, texts::DomainLiteralBadCharacter},
    {AddressReason::BadLocalPart, texts::LocalPartInvalid},
    {AddressReason::NothingBeforeAt, texts::NothingBeforeAt},
    {AddressReason::LocalPartEndsWithDot, texts::LocalPartEndsWithDot},
    {AddressReason::MoreThanOne, texts::MoreThanOneAddress},
    {AddressReason::NoDomainName, texts::RecipientWithoutDomainName},
    {AddressReason::MixedLocalPart, texts::LocalPartMixesQuoting},
};

QString Utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

bool IsAsciiAtext(unsigned char c) {  // RFC 5322 section 3.2.3
    static constexpr std::string_view kSigns = "!#$%&'*+-/=?^_`{|}~";
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           kSigns.find(static_cast<char>(c)) != std::string_view::npos;
}

// Bytes above 0x7F are UTF-8 text (RFC 6532): allowed in names, refused in addresses later.
bool IsAtext(unsigned char c) {
    return IsAsciiAtext(c) || c >= 0x80;
}

bool IsBlank(unsigned char c) {
    return c == ' ' || c == '\t';
}

// Tab is left out because IsBlank accepts it as a blank. CR and LF count as control characters, so
// a line break cannot get into a name or an address.
bool IsControl(unsigned char c) {
    return (c < 0x20 && c != '\t') || c == 0x7F;
}

// SMTP takes a domain as letters, digits and hyphens, a hyphen never first or last in a
// label (RFC 5321 section 4.1.2), so one that passes RFC 5322 can still fail here.
bool IsHostName(std::string_view domain) {
    std::size_t start = 0;
    for (;;) {
        // Without a further dot, find gives npos and min turns it into the size, so the last label
        // takes the same path as the others. For "a.bc" the labels run from 0 to 1 and from 2 to
        // 4.
        const std::size_t dot = std::min(domain.find('.', start), domain.size());
        const std::string_view label = domain.substr(start, dot - start);
        // The test for an empty label must come first, since front() and back() need a character.
        // A trailing dot, as in "example.org.", leaves an empty last label and is refused.
        const bool valid = !label.empty() && label.size() <= 63 && label.front() != '-' &&
                           label.back() != '-' &&
                           std::all_of(label.begin(), label.end(), [](char c) {
                               return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                      (c >= '0' && c <= '9') || c == '-';
                           });
        if (!valid) {
            return false;
        }
        if (dot == domain.size()) {
            // The limit on the whole name, dots included. A single label without a dot, such as
            // "localhost", passes.
            return domain.size() <= 253;
        }
        start = dot + 1;
    }
}

// The cast matters where char is signed: a byte above 0x7F would be negative there and pass as
// below 0x80.
bool IsSevenBit(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A word of a phrase or local part: an atom, a quoted string (its content unquoted) or a
// lone "." (obsolete phrases such as "J. Doe" hold them).
struct Word {
    // For a quoted word this is the bare content. A quoted "." has quoted set and dot clear, so
    // LocalPart takes it as a word and not as a separator.
    std::string text;
    bool quoted = false;
    bool dot = false;
    bool blankBefore = false;  // blanks or a comment stood before it
};

// One pass over a text that must outlive the scanner. The position only moves forward, and Peek
// and PeekByte may be called only when AtEnd is false.
class AddressScanner {
  public:
    explicit AddressScanner(std::string_view text) : text_(text) {
        // Checked before any parsing, so a control character is the reason reported wherever it
        // stands, even inside quotes or a comment.
        const auto control = std::find_if(text.begin(), text.end(), [](char c) {
            return IsControl(static_cast<unsigned char>(c));
        });
        if (control != text.end()) {
            throw AddressError{AddressReason::ControlCharacter};
        }
    }

    std::vector<TMailbox> MailboxList() {
        std::vector<TMailbox> mailboxes;
        for (;;) {
            SkipBlanksAndComments();
            if (AtEnd()) {
                break;
            }
            if (Peek() == ',') {
                ++pos_;
                continue;
            }
            mailboxes.push_back(Mailbox());
            SkipBlanksAndComments();
            if (!AtEnd() && Peek() != ',') {
                throw AddressError{AddressReason::UnexpectedAfterAddress, std::string(1, Peek())};
            }
        }
        if (mailboxes.empty()) {
            throw AddressError{AddressReason::NoAddressAtAll};
        }
        return mailboxes;
    }

  private:
    bool AtEnd() const { return pos_ >= text_.size(); }
    char Peek() const { return text_[pos_]; }
    unsigned char PeekByte() const { return static_cast<unsigned char>(text_[pos_]); }

    // CFWS: blanks and (nested) comments. Returns whether anything was skipped.
    bool SkipBlanksAndComments() {
        const std::size_t start = pos_;
        while (!AtEnd()) {
            if (IsBlank(PeekByte())) {
                ++pos_;
            } else if (Peek() == '(') {
                SkipComment();
            } else {
                break;
            }
        }
        return pos_ != start;
    }

    // Entered at the "(", which the first round counts as depth 1. For "(a(b)c)" the depth goes 1,
    // 2, 1, 0 and the scan stops after the last ")". A backslash takes the next character with it,
    // so an escaped parenthesis does not count.
    void SkipComment() {
        int depth = 0;
        while (!AtEnd()) {
            const char c = text_[pos_++];
            if (c == '\\') {
                if (AtEnd()) {
                    break;
                }
                ++pos_;
            } else if (c == '(') {
                ++depth;
            } else if (c == ')' && --depth == 0) {
                return;
            }
        }
        throw AddressError{AddressReason::CommentNotClosed};
    }

    // Returns an empty string without moving when no atom starts here; Domain relies on this to
    // notice a missing label.
    std::string Atom() {
        const std::size_t start = pos_;
        while (!AtEnd() && IsAtext(PeekByte())) {
            ++pos_;
        }
        return std::string(text_.substr(start, pos_ - start));
    }

    // Entered at the opening quote. Backslashes are dropped and the character after each is kept,
    // so commas, "@" and escaped quotes end up as plain content.
    std::string QuotedString() {
        ++pos_;  // the opening quote
        std::string content;
        while (!AtEnd()) {
            const char c = text_[pos_++];
            if (c == '"') {
                return content;
            }
            if (c == '\\') {
                if (AtEnd()) {
                    break;
                }
                content += text_[pos_++];
            } else {
                content += c;
            }
        }
        throw AddressError{AddressReason::QuoteNotClosed};
    }

    // Words up to the first byte that cannot continue them: '<', '@', ',' or the end.
    std::vector<Word> Words() {
        // The byte that stops the loop is left for the caller, but blanks and comments before it
        // are consumed. "J. Doe" gives "J", "." and "Doe", with blankBefore set on "Doe" alone.
        std::vector<Word> words;
        for (;;) {
            const bool blank = SkipBlanksAndComments();
            if (AtEnd()) {
                break;
            }
            Word word;
            word.blankBefore = blank;
            if (Peek() == '"') {
                word.text = QuotedString();
                word.quoted = true;
            } else if (Peek() == '.') {
                ++pos_;
                word.text = ".";
                word.dot = true;
            } else if (IsAtext(PeekByte())) {
                word.text = Atom();
            } else {
                break;
            }
            words.push_back(std::move(word));
        }
        return words;
    }

    // The words come first, then the next byte tells their role: "<" makes them a display name,
    // possibly empty, and "@" makes them the local part.
    TMailbox Mailbox() {
        const std::vector<Word> words = Words();
        TMailbox mailbox;
        if (!AtEnd() && Peek() == '<') {
            ++pos_;
            mailbox.DisplayName = Phrase(words);
            // The argument is evaluated first, so the local part is read and checked before
            // AddrSpec looks for the "@". Hence "<>" reports NothingBeforeAt, while "<john>"
            // reports NoAt.
            mailbox.AddrSpec = AddrSpec(LocalPart(Words()));
            SkipBlanksAndComments();
            if (AtEnd() || Peek() != '>') {
                throw AddressError{AddressReason::AngleNotClosed};
            }
            ++pos_;
            return mailbox;
        }
        if (!AtEnd() && Peek() == '@') {
            mailbox.AddrSpec = AddrSpec(LocalPart(words));
            return mailbox;
        }
        if (words.empty()) {
            throw AtEnd()
                ? AddressError{AddressReason::AddressMissing}
                : AddressError{AddressReason::UnexpectedCharacter, std::string(1, Peek())};
        }
        throw AddressError{AddressReason::NameWithoutAddress, Phrase(words)};
    }

    // local-part "@" domain, with the scanner at the "@".
    std::string AddrSpec(const std::string& localPart) {
        if (AtEnd() || Peek() != '@') {
            throw AddressError{AddressReason::NoAt};
        }
        ++pos_;
        const std::string domain = Domain();
        const std::string address = localPart + "@" + domain;
        if (!IsSevenBit(address)) {
            throw AddressError{AddressReason::NotAscii, address};
        }
        // Domain returns at least one character or throws, so front() is valid. A literal in
        // brackets was already checked by DomainLiteral and is no host name.
        if (domain.front() != '[' && !IsHostName(domain)) {
            throw AddressError{AddressReason::NotHostName, domain};
        }
        return address;
    }

    // Blanks and comments around the dots are dropped, so "example . org" becomes "example.org".
    std::string Domain() {
        SkipBlanksAndComments();
        if (!AtEnd() && Peek() == '[') {
            return DomainLiteral();
        }
        std::string domain;
        for (;;) {
            SkipBlanksAndComments();
            const std::string label = Atom();
            // What has been gathered tells the two cases apart: "a@" has nothing yet and gives
            // NoDomain, while "a@x." and "a@x..org" give EmptyLabel.
            if (label.empty()) {
                throw AddressError{domain.empty() ? AddressReason::NoDomain
                                                  : AddressReason::EmptyLabel};
            }
            domain += label;
            SkipBlanksAndComments();
            if (AtEnd() || Peek() != '.') {
                return domain;
            }
            ++pos_;
            domain += '.';
        }
    }

    // Entered at the "[". The result keeps both brackets, and callers recognise a literal by its
    // first character.
    std::string DomainLiteral() {
        const std::size_t start = pos_;
        const std::size_t close = text_.find(']', start);
        if (close == std::string_view::npos) {
            throw AddressError{AddressReason::LiteralNotClosed};
        }
        // SMTP's address literal holds printable characters only (RFC 5321 section 4.1.3):
        // the blanks RFC 5322 lets fold into one would leave it unusable on the wire.
        const std::string_view inside = text_.substr(start + 1, close - start - 1);
        const bool printable = std::all_of(inside.begin(), inside.end(), [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return byte > 0x20 && byte < 0x7F && c != '[' && c != '\\';
        });
        if (!printable) {
            throw AddressError{AddressReason::LiteralBadCharacter};
        }
        pos_ = close + 1;
        return std::string(text_.substr(start, close + 1 - start));
    }

    // local-part = dot-atom / quoted-string (RFC 5322 section 3.4.1), a quoted word keeping its
    // quotes on the wire. The obsolete word *("." word) would let quoted and unquoted words
    // mix, which SMTP's Local-part cannot carry (RFC 5321 section 4.1.2).
    static std::string LocalPart(const std::vector<Word>& words) {
        const bool quoted =
            std::any_of(words.begin(), words.end(), [](const Word& word) { return word.quoted; });
        if (quoted && words.size() > 1) {
            throw AddressError{AddressReason::MixedLocalPart};
        }
        std::string local;
        bool wantWord = true;
        for (const Word& word : words) {
            // Words and dots must alternate, beginning with a word. In "a..b" the second dot comes
            // where a word is wanted, and in "a b" a word comes where a dot is wanted; both are
            // refused.
            if (word.dot == wantWord) {
                throw AddressError{AddressReason::BadLocalPart};
            }
            // The scanner took the quotes and escapes away, so they are put back for the envelope.
            // The "::" is needed because the member QuotedString hides the free function.
            local += word.quoted ? ::QuotedString(word.text) : word.text;
            wantWord = !wantWord;
        }
        if (wantWord) {
            throw AddressError{words.empty() ? AddressReason::NothingBeforeAt
                                             : AddressReason::LocalPartEndsWithDot};
        }
        return local;
    }

    // The display name: words joined as typed, each run of blanks and comments one space.
    static std::string Phrase(const std::vector<Word>& words) {
        // Because "." is a word of its own, "J. Doe" comes out unchanged. Blanks before the first
        // word are dropped, and those after the last were never recorded.
        std::string name;
        for (const Word& word : words) {
            if (word.blankBefore && !name.empty()) {
                name += ' ';
            }
            name += word.text;
        }
        return name;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

// The whole sentence: the text as typed and why it cannot be used.
TMailboxParse Refused(int sentence, std::string_view text, AddressProblem problem) {
    TMailboxParse parse;
    // Both values go in with one arg call, so a "%1" or "%2" the user typed is not taken for a
    // placeholder. The problem is worded here, before the move below empties its detail.
    parse.Error = LoadQText(sentence)
                      .arg(Utf8(text), QString::fromStdString(AddressProblemText(problem)))
                      .toStdString();
    parse.Problem = std::move(problem);
    return parse;
}

}  // namespace

std::string AddressProblemText(const AddressProblem& problem) {
    const auto found =
        std::find_if(std::begin(kReasonTexts), std::end(kReasonTexts),
                     [&](const auto& entry) { return entry.reason == problem.reason; });
    QString text = LoadQText(found->text);
    // The wording decides whether the detail is shown: a text without "%1" is left alone, as
    // QString::arg expects a placeholder to fill.
    if (text.contains(QLatin1String("%1"))) {
        text = text.arg(Utf8(problem.detail));
    }
    return text.toStdString();
}

std::string TMailbox::Domain() const {
    // The last "@" is the one sought, since a quoted local part may hold its own: "a@b"@x.org
    // gives x.org.
    const std::size_t at = AddrSpec.rfind('@');
    return at == std::string::npos ? std::string() : AddrSpec.substr(at + 1);
}

TMailboxParse ParseMailboxList(std::string_view text) {
    try {
        TMailboxParse parse;
        // The scanner is built inside the try because its constructor throws too. Mailboxes is
        // assigned only once the whole list has parsed, so a refusal carries none of them.
        parse.Mailboxes = AddressScanner(text).MailboxList();
        return parse;
    } catch (const AddressError& error) {
        return Refused(texts::AddressUnusable, text, {error.reason, error.detail});
    }
}

TMailboxParse ParseMailbox(std::string_view text) {
    TMailboxParse parse = ParseMailboxList(text);
    // A parse that succeeded holds at least one mailbox, so any other count here means several.
    if (parse.Ok() && parse.Mailboxes.size() != 1) {
        return Refused(texts::AddressUnusable, text, {AddressReason::MoreThanOne, {}});
    }
    return parse;
}

std::optional<AddressProblem> AddressSettingProblem(std::string_view typed, AddressRole role) {
    const TMailboxParse parse = ParseMailbox(typed);
    if (!parse.Ok()) {
        return parse.Problem;
    }
    // ParseMailbox has ensured exactly one mailbox, so front() is valid. A sender at an address
    // literal is accepted.
    if (role == AddressRole::Recipient && parse.Mailboxes.front().Domain().starts_with('[')) {
        return AddressProblem{AddressReason::NoDomainName, {}};
    }
    return std::nullopt;
}

std::string AddressSettingError(std::string_view typed, AddressRole role) {
    const std::optional<AddressProblem> problem = AddressSettingProblem(typed, role);
    if (!problem) {
        return {};
    }
    // Only the reason is kept from the parse; the general sentence made there is replaced by one
    // for the role.
    return Refused(role == AddressRole::Sender ? texts::SenderAddressUnusable
                                               : texts::RecipientAddressUnusable,
                   typed, *problem)
        .Error;
}

// The reverse of what the scanner does when it reads a quoted string: a"b becomes "a\"b", and an
// empty text becomes a pair of quotes.
std::string QuotedString(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    return quoted + "\"";
}
