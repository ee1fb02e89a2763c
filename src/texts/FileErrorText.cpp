/*
 * Builds the message for a failed settings write in the current language: the kind picks a stock
 * reason or the error's own detail, and Worded puts that message in a new error with the same
 * kind, path and detail.
 */
#include "texts/FileErrorText.h"

#include "texts/InterfaceTexts.h"

QString IniWriteErrorText(const IniWriteError& error) {
    QString reason;
    switch (error.WhatKind()) {
        case IniWriteError::Kind::ReadOnly:
            reason = LoadQText(texts::FileIsReadOnly);
            break;
        case IniWriteError::Kind::Unreadable:
            reason = LoadQText(texts::FileUnreadableForRewrite);
            break;
        case IniWriteError::Kind::Refused:
        case IniWriteError::Kind::SaveFailed:
            reason = error.Detail();
            break;
    }
    if (error.Path().empty()) {
        return reason.isEmpty() ? QString::fromStdString(error.what()) : reason;
    }
    // The two-argument arg fills both markers in one pass, so a "%2" inside the path is left as it
    // is.
    return LoadQText(texts::CannotWriteFile)
        .arg(QString::fromStdString(error.Path().string()), reason);
}

IniWriteError Worded(const IniWriteError& error) {
    return IniWriteError(IniWriteErrorText(error).toStdString(), error.WhatKind(), error.Path(),
                         error.Detail());
}
