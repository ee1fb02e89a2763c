/*
 * Checks how typed mail addresses are parsed, refused and explained, with tables of input and
 * expected result. ParseMailboxList is tried first on lists it must accept and then on texts it
 * must refuse, each with a reason and a detail. ParseMailbox adds the demand for a single mailbox,
 * and the settings check adds what the address's role requires and the full sentence shown to the
 * user. Non-ASCII text is written as UTF-8 bytes in hex escapes, so the expected strings do not
 * depend on the source file's encoding.
 */
#include "mail/message/MailAddress.h"

#include <gtest/gtest.h>

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;  // display name, addr-spec

// Reduces the parse to plain pairs in list order, so one comparison covers the number of
// mailboxes, their order and both parts of each.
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
    // A display name loses its quotes and backslash escapes, while a quoted local part keeps its
    // quotes because they belong to the address: "john doe"@example.org comes back unchanged.
    // Comments vanish wherever they stand, so "J.  Doe (the boss)" gives "J. Doe".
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
    using R = AddressReason;
    struct Case {
        std::string text;
        // The detail is the piece of the text that the reason is about, or empty when the reason
        // says enough alone.
        AddressProblem problem;
    };
    // Some literals are split after a hex escape because the escape takes in every hex digit that
    // follows: "\xBC" joined to "cher" would read the c as part of the number. For text left over
    // after an address the detail is its first character, so "user@exa mple.org" gives "m": the
    // domain ended at the blank.
    const Case cases[] = {
        {"J\xC3\xA9r\xC3\xB4me Dupont", {R::NameWithoutAddress, "J\xC3\xA9r\xC3\xB4me Dupont"}},
        {"Jos\xC3\xA9", {R::NameWithoutAddress, "Jos\xC3\xA9"}},
        {"j\xC3\xA9@x.org", {R::NotAscii, "j\xC3\xA9@x.org"}},
        {"Name <user@b\xC3\xBC"
         "cher.de>",
         {R::NotAscii,
          "user@b\xC3\xBC"
          "cher.de"}},
        {"Yo <user@pref.test", {R::AngleNotClosed, ""}},
        {"\"Doe, J <a@b.c>", {R::QuoteNotClosed, ""}},
        {"(note a@b.c", {R::CommentNotClosed, ""}},
        {"user@", {R::NoDomain, ""}},
        {"@example.org", {R::NothingBeforeAt, ""}},
        {"a..b@example.org", {R::BadLocalPart, ""}},
        {"a.@example.org", {R::LocalPartEndsWithDot, ""}},
        // A local part is a dot-atom or one quoted string, never a mix of the two.
        {"cb.\"Doe,> x\"@example.test", {R::MixedLocalPart, ""}},
        {"\"Doe\".cb@example.test", {R::MixedLocalPart, ""}},
        {"\"a\".\"b\"@example.test", {R::MixedLocalPart, ""}},
        {"Name <cb.\"x y\"@example.test>", {R::MixedLocalPart, ""}},
        {"user@example..org", {R::EmptyLabel, ""}},
        {"user@-bad.example", {R::NotHostName, "-bad.example"}},
        {"user@exa_mple.org", {R::NotHostName, "exa_mple.org"}},
        {"user@exa mple.org", {R::UnexpectedAfterAddress, "m"}},
        {"a@b.c d@e.f", {R::UnexpectedAfterAddress, "d"}},
        {"Name <a@b.c> x@y.z", {R::UnexpectedAfterAddress, "x"}},
        {"user@[1.2.3.4", {R::LiteralNotClosed, ""}},
        {"user@[1.2[3]", {R::LiteralBadCharacter, ""}},
        {"%@[ ]", {R::LiteralBadCharacter, ""}},
        {"user@[1.2.3.4\t]", {R::LiteralBadCharacter, ""}},
        {"a@b.c\x01", {R::ControlCharacter, ""}},
        {"", {R::NoAddressAtAll, ""}},
        {" , ", {R::NoAddressAtAll, ""}},
        {"Name <>", {R::NothingBeforeAt, ""}},
        {"group: a@b.c;", {R::NameWithoutAddress, "group"}},
        {"Name <user>", {R::NoAt, ""}},
        {";", {R::UnexpectedCharacter, ";"}},
    };
    for (const Case& c : cases) {
        const TMailboxParse parse = ParseMailboxList(c.text);
        EXPECT_FALSE(parse.Ok()) << c.text;
        EXPECT_TRUE(parse.Mailboxes.empty()) << c.text;
        // Stops the test here, since the next lines dereference the optional.
        ASSERT_TRUE(parse.Problem.has_value()) << c.text;
        EXPECT_EQ(parse.Problem->reason, c.problem.reason) << c.text << " gave: " << parse.Error;
        EXPECT_EQ(parse.Problem->detail, c.problem.detail) << c.text;
        // The sentence names the text as typed and words the reason, detail included.
        const std::string reason = AddressProblemText(c.problem);
        // The escapes are the UTF-8 bytes of the quotation marks « and », which must enclose the
        // typed text unchanged.
        EXPECT_NE(parse.Error.find("\xC2\xAB" + c.text + "\xC2\xBB"), std::string::npos)
            << parse.Error;
        EXPECT_NE(parse.Error.find(reason), std::string::npos) << parse.Error;
        // An empty detail is found in any string, so this line tests only the cases that have one.
        EXPECT_NE(reason.find(c.problem.detail), std::string::npos) << reason;
    }
}

TEST(MailAddress, OneMailboxAndItsDomain) {
    const TMailboxParse one = ParseMailbox("Yo <user@pref.test>");
    ASSERT_TRUE(one.Ok()) << one.Error;
    EXPECT_EQ(one.Mailboxes.front().Domain(), "pref.test");
    // The domain starts after the @ outside the quotes. Cutting at the first @ would give
    // b"@quoted.example.
    EXPECT_EQ(ParseMailbox("\"a@b\"@quoted.example").Mailboxes.front().Domain(), "quoted.example");

    // Both addresses are valid and would pass as a list; what is refused is the second mailbox,
    // and then not even the first is returned.
    const TMailboxParse two = ParseMailbox("a@b.c, d@e.f");
    EXPECT_FALSE(two.Ok());
    ASSERT_TRUE(two.Problem.has_value());
    EXPECT_EQ(two.Problem->reason, AddressReason::MoreThanOne);
    EXPECT_NE(two.Error.find("m\xC3\xA1s de una"), std::string::npos) << two.Error;
    EXPECT_TRUE(two.Mailboxes.empty());
}

// The settings' check in the table's own language: these bytes are what --once and the window
// say (the other languages are checked in tests/texts).
TEST(MailAddress, SettingsAreCheckedWithTheirRole) {
    struct Case {
        std::string typed;
        AddressRole role;
        std::string error;  // "" when usable
    };
    // The same address literal is usable for a sender but not for a recipient, whose domain must
    // be a name with mail servers to look up. A non-ASCII display name is accepted, as only the
    // address itself must be ASCII.
    const Case cases[] = {
        {"Jos\xC3\xA9 <sender@example.org>", AddressRole::Sender, ""},
        {"Yo <user@pref.test>", AddressRole::Recipient, ""},
        {"j\xC3\xA9@x.org", AddressRole::Sender,
         "La direcci\xC3\xB3n del remitente \xC2\xABj\xC3\xA9@x.org\xC2\xBB no es utilizable: la "
         "direcci\xC3\xB3n j\xC3\xA9@x.org contiene caracteres que no son ASCII y no se pueden "
         "enviar (solo el nombre puede tenerlos)"},
        {"a@b.example, c@d.example", AddressRole::Recipient,
         "La direcci\xC3\xB3n del destinatario \xC2\xAB"
         "a@b.example, c@d.example\xC2\xBB no es utilizable: contiene m\xC3\xA1s de una"},
        {"postmaster@[192.0.2.1]", AddressRole::Sender, ""},
        {"postmaster@[192.0.2.1]", AddressRole::Recipient,
         "La direcci\xC3\xB3n del destinatario \xC2\xABpostmaster@[192.0.2.1]\xC2\xBB no es "
         "utilizable: no tiene un nombre de dominio cuyos servidores de correo se puedan buscar"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AddressSettingError(c.typed, c.role), c.error) << c.typed;
        // The two functions must agree: a problem is reported exactly when there is a sentence for
        // it.
        EXPECT_EQ(AddressSettingProblem(c.typed, c.role).has_value(), !c.error.empty()) << c.typed;
    }
}

}  // namespace
