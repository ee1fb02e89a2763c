#include <gtest/gtest.h>

#include "mail/dispatch/Outcome.h"

// A provider that stopped taking passwords refuses the login, not the mail: the user must
// change how the program logs in, so the end is a setting to mend, whatever the reply code.
TEST(PasswordsRefused, TheProvidersRefusalsOfPasswordsAreSettingsToMend) {
    SubmissionSettings submission;
    submission.server = "smtp-mail.outlook.com";
    submission.user = "moi@outlook.com";
    const AttemptJudge judge(submission, 25);
    struct Case {
        TSmtpRequest step;
        const char* reply;
        OutcomeKind kind;
    };
    const Case cases[] = {
        {smtpAuth, "535 5.7.139 Authentication unsuccessful, basic authentication is disabled",
         OutcomeKind::Config},
        {smtpAuth, "550 5.7.30 Basic authentication is not supported for Client Submission",
         OutcomeKind::Config},
        {smtpAuth, "534 5.7.9 Application-specific password required", OutcomeKind::Config},
        // The same code for the mail itself stays what it was.
        {smtpRcptTo, "550 5.7.30 Basic authentication is not supported", OutcomeKind::Permanent},
        {smtpAuth, "550 5.7.1 Client does not have permissions", OutcomeKind::Permanent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        SessionEnd end;
        end.step = c.step;
        end.greeted = true;
        end.error = {ErrorKind::Reply, std::atoi(c.reply), c.reply};
        EXPECT_EQ(static_cast<int>(judge.KindOf(end, false)), static_cast<int>(c.kind));
    }
}
