#include "app/core/MailSender.h"

#include "mail/message/SmtpHeader.h"
#include "report/StatusReport.h"
#include "texts/InterfaceTexts.h"

namespace {

// A quoted string: backslash and quote escaped, control characters (a header line break among
// them) left out.
QString QuotedName(const QString& name) {
    QString quoted = QStringLiteral("\"");
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
            continue;
        }
        if (c == u'"' || c == u'\\') {
            quoted.append(u'\\');
        }
        quoted.append(c);
    }
    return quoted + u'"';
}

}  // namespace

QString SenderWithDisplayName(const QString& sender, const QString& nickname) {
    TAddressParts parts;
    try {
        parts = SplitAddress(sender.toStdString());
    } catch (const SmtpException&) {
        return sender;  // the mail itself will say what is wrong with it
    }
    if (!parts.Name.empty() || parts.Address.empty()) {
        return sender;
    }
    const QString name = statusreport::IsDefaultNickname(nickname)
                             ? LoadQText(texts::DefaultFromName)
                             : nickname.trimmed();
    return QuotedName(name) + QStringLiteral(" <") + QString::fromStdString(parts.Address) + u'>';
}
