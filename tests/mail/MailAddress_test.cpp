/*
 * Feeds address text to ParseMailboxList, ParseMailbox and AddressSettingError and compares the
 * mailboxes or the error text they give. The list parser is the most lenient of the three: it
 * takes several mailboxes and skips empty items, while ParseMailbox refuses more than one.
 * AddressSettingError adds the role, which changes both the wording and what is acceptable. A
 * failed parse has to hand back no mailboxes, even if a valid one came before the fault. Non-ASCII
 * text is written as UTF-8 bytes.
 */
#include "mail/MailAddress.h"

#include <gtest/gtest.h>

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;  // display name, addr-spec

// Reduces a parse to plain pairs in their original order, so a whole list can be compared with one
// EXPECT_EQ.
Pairs PairsOf(const TMailboxParse& parse) {
    Pairs pairs;
    for (const TMailbox& mailbox : parse.Mailboxes) {
        pairs.emplace_back(mailbox.DisplayName, mailbox.AddrSpec);
    }
    return pairs;
}

TEST(MailAddress, ParsesMailboxLists) {
    struct Case {
        std::string text;
        Pairs mailboxes;
    };
    // Quotes and backslashes are removed from a display name but stay in a quoted local part,
    // where they belong to the address: "john doe"@example.org keeps its quotes.
    const Case cases[] = {
        {"user@example.org", {{"", "user@example.org"}}},
        {"<user@example.org>", {{"", "user@example.org"}}},
        {"Yo <user@pref.test>", {{"Yo", "user@pref.test"}}},
        {"Jos\xC3\xA9 P\xC3\xA9rez <sender@example.org>",
         {{"Jos\xC3\xA9 P\xC3\xA9rez", "sender@example.org"}}},
        // A comma inside a quoted name does not end the mailbox.
        {"a@b.c, \"Doe, J\xC3\xA9r\xC3\xB4me\" <c@d.e>",
         {{"", "a@b.c"}, {"Doe, J\xC3\xA9r\xC3\xB4me", "c@d.e"}}},
        {"\"say \\\"hi\\\" \\\\ bye\" <q@example.org>", {{"say \"hi\" \\ bye", "q@example.org"}}},
        // Comments go wherever blanks may; runs of blanks become one space.
        {"  J.  Doe (the boss)  <j@example.org> (work)", {{"J. Doe", "j@example.org"}}},
        {"Name <(c) user (c) @ (c) example . org>", {{"Name", "user@example.org"}}},
        {"\"john doe\"@example.org", {{"", "\"john doe\"@example.org"}}},
        {"first.last+tag@sub.example.org", {{"", "first.last+tag@sub.example.org"}}},
        {"postmaster@[192.0.2.1]", {{"", "postmaster@[192.0.2.1]"}}},
        // Empty list items are skipped (obsolete syntax).
        {",a@b.c,, d@e.f ,", {{"", "a@b.c"}, {"", "d@e.f"}}},
    };
    for (const Case& c : cases) {
        const TMailboxParse parse = ParseMailboxList(c.text);
        EXPECT_TRUE(parse.Ok()) << c.text << ": " << parse.Error;
        EXPECT_EQ(PairsOf(parse), c.mailboxes) << c.text;
    }
}

TEST(MailAddress, RefusesWhatIsNotAnAddressWithItsReason) {
    struct Case {
        std::string text;
        std::string reason;
    };
    // The literal with b\xC3\xBC is split before "cher.de" because a hex escape swallows the hex
    // digits that follow it, and c is one. In "user@exa mple.org" the blank ends the domain at
    // exa, so the complaint is about the m that follows.
    const Case cases[] = {
        {"J\xC3\xA9r\xC3\xB4me Dupont", "has no address; write it as Name <user@example.org>"},
        {"Jos\xC3\xA9", "has no address"},
        {"j\xC3\xA9@x.org", "holds non-ASCII characters, which cannot be sent"},
        {"Name <user@b\xC3\xBC"
         "cher.de>",
         "holds non-ASCII characters"},
        {"Yo <user@pref.test", "is not closed by '>'"},
        {"\"Doe, J <a@b.c>", "'\"' is not closed"},
        {"(note a@b.c", "comment '(' is not closed"},
        {"user@", "no domain after '@'"},
        {"@example.org", "nothing before '@'"},
        {"a..b@example.org", "not a valid local part"},
        {"a.@example.org", "ends with '.'"},
        {"user@example..org", "empty label"},
        {"user@-bad.example", "is not a host name"},
        {"user@exa_mple.org", "is not a host name"},
        {"user@exa mple.org", "unexpected 'm' after an address"},
        {"a@b.c d@e.f", "unexpected 'd' after an address"},
        {"Name <a@b.c> x@y.z", "unexpected 'x' after an address"},
        {"user@[1.2.3.4", "domain literal '[' is not closed"},
        {"a@b.c\x01", "control character"},
        {"", "holds no address"},
        {" , ", "holds no address"},
        {"Name <>", "nothing before '@'"},
        {"group: a@b.c;", "'group' has no address"},
    };
    for (const Case& c : cases) {
        const TMailboxParse parse = ParseMailboxList(c.text);
        EXPECT_FALSE(parse.Ok()) << c.text;
        EXPECT_TRUE(parse.Mailboxes.empty()) << c.text;
        // rfind with position 0 can match only at the start, so this is a prefix test. The whole
        // input is quoted back, which tells the user which text was meant.
        EXPECT_EQ(parse.Error.rfind("'" + c.text + "' is not a usable mail address: ", 0), 0u)
            << parse.Error;
        EXPECT_NE(parse.Error.find(c.reason), std::string::npos)
            << c.text << " gave: " << parse.Error;
    }
}

TEST(MailAddress, OneMailboxAndItsDomain) {
    const TMailboxParse one = ParseMailbox("Yo <user@pref.test>");
    ASSERT_TRUE(one.Ok()) << one.Error;
    EXPECT_EQ(one.Mailboxes.front().Domain(), "pref.test");
    // The @ inside the quotes belongs to the local part; the domain starts after the one that
    // follows the closing quote.
    EXPECT_EQ(ParseMailbox("\"a@b\"@quoted.example").Mailboxes.front().Domain(), "quoted.example");

    // Both addresses are valid and ParseMailboxList would take them; only their number is wrong
    // here.
    const TMailboxParse two = ParseMailbox("a@b.c, d@e.f");
    EXPECT_FALSE(two.Ok());
    EXPECT_NE(two.Error.find("more than one"), std::string::npos) << two.Error;
    EXPECT_TRUE(two.Mailboxes.empty());
}

TEST(MailAddress, SettingsAreCheckedWithTheirRole) {
    struct Case {
        std::string typed;
        AddressRole role;
        std::string error;  // "" when usable
    };
    const Case cases[] = {
        {"Jos\xC3\xA9 <sender@example.org>", AddressRole::Sender, ""},
        {"Yo <user@pref.test>", AddressRole::Recipient, ""},
        {"j\xC3\xA9@x.org", AddressRole::Sender,
         "The sender address 'j\xC3\xA9@x.org' is not a usable mail address: the address "
         "j\xC3\xA9@x.org holds non-ASCII characters, which cannot be sent (only the name may "
         "hold them)"},
        {"a@b.example, c@d.example", AddressRole::Recipient,
         "The recipient address 'a@b.example, c@d.example' is not a usable mail address: it holds "
         "more than one"},
        {"postmaster@[192.0.2.1]", AddressRole::Sender, ""},
        {"postmaster@[192.0.2.1]", AddressRole::Recipient,
         "The recipient address 'postmaster@[192.0.2.1]' has no domain name whose mail "
         "exchangers could be looked up"},
    };
    for (const Case& c : cases) {
        // Compares the complete message, so a change of wording in AddressSettingError has to be
        // repeated in the table.
        EXPECT_EQ(AddressSettingError(c.typed, c.role), c.error) << c.typed;
    }
}

}  // namespace
