#include "app/core/MailSender.h"

#include <gtest/gtest.h>

namespace {

// From's display name: the one written in the sender setting, else a nickname the user chose,
// else the program's name (eMule's and aMule's nicknames out of the box are nobody's name).
TEST(MailSenderTest, DefaultNicknamesGiveTheProgramsName) {
    struct Case {
        const char* sender;
        const char* nickname;
        const char* expected;
    };
    const Case cases[] = {
        {"me@example.org", "Pepe", "\"Pepe\" <me@example.org>"},
        {"me@example.org", "", "\"Tolvane\" <me@example.org>"},
        {"me@example.org", "https://emule-project.net", "\"Tolvane\" <me@example.org>"},
        {"me@example.org", "http://www.aMule.org", "\"Tolvane\" <me@example.org>"},
        {"me@example.org", "eMule User", "\"Tolvane\" <me@example.org>"},
        {"Yo <me@example.org>", "Pepe", "Yo <me@example.org>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SenderWithDisplayName(QString::fromUtf8(c.sender), QString::fromUtf8(c.nickname))
                      .toStdString(),
                  c.expected)
            << c.nickname;
    }
}

}  // namespace
