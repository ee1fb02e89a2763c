#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One mailbox (RFC 5322 section 3.4): an optional display name and the address proper.
struct TMailbox {
    // The name as typed (UTF-8), with its quotes, quoted pairs and comments taken away and
    // each run of blanks made one space.
    std::string DisplayName;
    // local-part@domain as it goes into the envelope: 7-bit only.
    std::string AddrSpec;

    // What follows the "@" of the address.
    std::string Domain() const;
};

// Why a text is not a usable address; the texts table words each in the chosen language.
enum class AddressReason {
    ControlCharacter,
    UnexpectedAfterAddress,  // detail: the character
    NoAddressAtAll,
    CommentNotClosed,
    QuoteNotClosed,
    AngleNotClosed,
    AddressMissing,
    UnexpectedCharacter,  // detail: the character
    NameWithoutAddress,   // detail: the name
    NoAt,
    NotAscii,     // detail: the address
    NotHostName,  // detail: the domain
    NoDomain,
    EmptyLabel,
    LiteralNotClosed,
    LiteralBadCharacter,
    BadLocalPart,
    NothingBeforeAt,
    LocalPartEndsWithDot,
    MoreThanOne,
    NoDomainName,    // a recipient at an address literal: no exchangers to look up
    MixedLocalPart,  // quoted and unquoted words before the "@" (cb."Doe"@example.org)
};

struct AddressProblem {
    AddressReason reason;
    std::string detail;  // UTF-8; what the reason names, empty when it names nothing

    bool operator==(const AddressProblem&) const = default;
};

// The reason alone, as a phrase in the chosen language (UTF-8).
std::string AddressProblemText(const AddressProblem& problem);

// The outcome of parsing: the mailboxes, or why the text is not what was asked for.
struct TMailboxParse {
    std::vector<TMailbox> Mailboxes;
    std::optional<AddressProblem> Problem;  // none when the text parsed
    std::string Error;  // empty when the text parsed; else a sentence naming the text (UTF-8)

    bool Ok() const { return !Problem; }
};

// mailbox-list: mailboxes separated by commas, each an addr-spec ("user@example.org") or a
// name-addr ("Name <user@example.org>", "\"Doe, J.\" <user@example.org>"), comments allowed
// wherever blanks are. Empty items between commas are skipped, as readers of the obsolete
// syntax must. Names may hold any UTF-8 text; addresses must be 7-bit (SMTPUTF8 is not
// offered), so an address with other characters is refused with a reason saying so.
// A pure function of its input: it never throws.
TMailboxParse ParseMailboxList(std::string_view text);

// Exactly one mailbox, as a mailbox-list of one.
TMailboxParse ParseMailbox(std::string_view text);

enum class AddressRole { Sender, Recipient };

// Why a sender or recipient setting, as the user typed it (UTF-8), cannot be used; empty when
// it can. Either must be exactly one mailbox with a 7-bit address; the recipient's domain must
// be a name, since its mail exchangers are looked up. Meant for the moment the settings are
// read, so the user learns of a bad address before any connection. Worded in the chosen
// language (UTF-8).
std::string AddressSettingError(std::string_view typed, AddressRole role);
// The same as a reason, for callers that word it themselves; none when usable.
std::optional<AddressProblem> AddressSettingProblem(std::string_view typed, AddressRole role);

// The text as an RFC 5322 quoted-string: in double quotes, with '"' and '\\' escaped.
std::string QuotedString(const std::string& text);
