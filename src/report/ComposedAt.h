#pragma once

#include <QDateTime>

#include "platform/TextLines.h"

namespace statusreport {

// A report that leaves long after it was composed says when it was true: "Informe del
// 04/01/2027 a las 07:32" as the page's first line after its head (the page's first line) and
// as the first line of the plain text.
void MarkComposedAt(TextLines& page, TextLines* plainText, const QDateTime& composed);

}  // namespace statusreport
