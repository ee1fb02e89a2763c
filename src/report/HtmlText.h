#pragma once

#include <QString>
#include <QStringView>
#include <string>
#include <string_view>

// Outside text for the Latin-1 report: HTML-escaped (& < > " '), characters Latin-1 cannot
// hold as numeric character references, control characters as U+FFFD, so no value can change
// the page's markup or the mail's lines and every name arrives intact.
std::string HtmlLatin1(const QString& text);
// The same, appended to |out|.
void AppendHtmlLatin1(std::string& out, QStringView text);

// Latin-1 bytes (one character each) the same way, appended to |out|.
void AppendHtmlLatin1Bytes(std::string& out, std::string_view latin1);

// Outside text for the UTF-8 plain-text report: control characters (a tab excepted) become
// U+FFFD, so no value can break the text's lines; every other character is kept.
std::string PlainUtf8(const QString& text);
// The same, appended to |out|.
void AppendPlainUtf8(std::string& out, QStringView text);

// A download name for the name field of an ed2k link, appended to |out|: its UTF-8 bytes,
// percent-encoded except for letters, digits and "-._~".
void AppendPercentEncodedEd2kName(std::string& out, QStringView name);
