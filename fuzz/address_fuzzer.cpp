// The address parser: it never throws, what it accepts is usable on the wire, and the mailboxes
// it found, written out again as name-addr, parse back to the same mailboxes.

#include "FuzzSupport.h"
#include "mail/message/MailAddress.h"

#include <algorithm>

namespace {

// Parses the input as a mailbox list, checks each mailbox found, writes them all out again as one
// list and parses that. A refused input ends the run early, and so does a name with a control
// character, since only printable names are held to the round trip. Bytes from 0x80 up count as
// printable, so UTF-8 names are compared too.
bool Printable(unsigned char c) {
    return c >= 0x20 && c != 0x7F;
}

// "Name" <addr-spec>, the name as a quoted string.
std::string NameAddr(const TMailbox& mailbox) {
    std::string text = "\"";
    for (const char c : mailbox.DisplayName) {
        // Unescaped, either character would end or alter the quoted string: a"b is written as
        // "a\"b".
        if (c == '"' || c == '\\') {
            text += '\\';
        }
        text += c;
    }
    return text + "\" <" + mailbox.AddrSpec + ">";
}

void CheckMailbox(const TMailbox& mailbox) {
    const std::string& address = mailbox.AddrSpec;
    fuzz::Check(address.find('@') != std::string::npos, "an address has an @", address);
    fuzz::Check(std::all_of(address.begin(), address.end(),
                            [](char c) {
                                // Where char is signed, bytes from 0x80 up would be negative
                                // without the cast.
                                const auto byte = static_cast<unsigned char>(c);
                                return byte > 0x20 && byte < 0x7F;
                            }) ||
                    address.front() == '"',
                "an address is 7-bit without blanks or controls (unless quoted)", address);
    fuzz::Check(!mailbox.Domain().empty(), "an address has a domain", address);
    fuzz::Check(mailbox.DisplayName.find_first_of("\r\n") == std::string::npos,
                "no line break in a name", mailbox.DisplayName);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = fuzz::Text(data, size);
    const TMailboxParse parsed = ParseMailboxList(text);
    if (!parsed.Ok()) {
        return 0;
    }
    std::string again;
    bool writable = true;
    for (const TMailbox& mailbox : parsed.Mailboxes) {
        CheckMailbox(mailbox);
        // Once false it stays false, but the remaining mailboxes still go through CheckMailbox.
        writable = writable &&
                   std::all_of(mailbox.DisplayName.begin(), mailbox.DisplayName.end(),
                               [](char c) { return Printable(static_cast<unsigned char>(c)); });
        again += (again.empty() ? "" : ", ") + NameAddr(mailbox);
    }
    if (!writable) {
        return 0;
    }
    const TMailboxParse reparsed = ParseMailboxList(again);
    fuzz::Check(reparsed.Ok(), "written mailboxes parse again", again);
    // Has to come before the loop, which indexes both lists by the first one's size. Order counts
    // as well: mailboxes are compared position by position.
    fuzz::Check(reparsed.Mailboxes.size() == parsed.Mailboxes.size(), "as many mailboxes", again);
    for (std::size_t i = 0; i < parsed.Mailboxes.size(); ++i) {
        fuzz::Check(reparsed.Mailboxes[i].AddrSpec == parsed.Mailboxes[i].AddrSpec, "same address",
                    again);
        fuzz::Check(reparsed.Mailboxes[i].DisplayName == parsed.Mailboxes[i].DisplayName,
                    "same name", again);
    }
    return 0;
}
