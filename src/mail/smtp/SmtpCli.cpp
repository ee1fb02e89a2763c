/*
 * Feeds the base client's data pump from a copy of MailMessage, one line per DoGetData call, and
 * refuses Data while attachment names are set.
 */
#include "mail/smtp/SmtpCli.h"

#include "platform/TextCodec.h"

#include <QString>
#include <algorithm>
#include <filesystem>

TSmtpCli::TSmtpCli(QObject* owner) : TCustomSmtpClient(owner) {}

void TSmtpCli::SetEmailFiles(const TStrings& files) {
    TStrings kept;
    for (const std::string& file : files) {
        const std::string name(TrimBlanksAndControls(file));
        if (name.empty()) {
            continue;
        }
        // With an error code, a path that cannot be examined gives false instead of a filesystem
        // exception, so it too ends as "File not found".
        std::error_code error;
        const std::filesystem::path path(FromLatin1Bytes(name).toStdU16String());
        if (!std::filesystem::exists(path, error)) {
            throw SmtpException("File not found '" + name + "'");
        }
        kept.push_back(name);
    }
    // Replaced only after the whole list has passed, so a throw keeps the earlier names.
    emailFiles_ = std::move(kept);
}

void TSmtpCli::Data() {
    if (!emailFiles_.empty()) {
        throw SmtpException("Attachments are not supported");
    }
    PrepareMessage();
    TCustomSmtpClient::Data();
}

void TSmtpCli::PrepareMessage() {
    pendingLines_ = MailMessage;
}

// OnGetData, when assigned, supplies the body; otherwise MailMessage as it stood at Data.
void TSmtpCli::DoGetData(int LineNum, std::string& MsgLine, int MaxLen, bool& More) {
    if (OnGetData) {
        TCustomSmtpClient::DoGetData(LineNum, MsgLine, MaxLen, More);
        return;
    }
    // LineNum counts from 1: with three lines, 4 gives index 3 and ends the body.
    const auto index = static_cast<std::size_t>(LineNum - 1);
    if (LineNum < 1 || index >= pendingLines_.size()) {
        More = false;
        return;
    }
    MsgLine = pendingLines_[index];
}
