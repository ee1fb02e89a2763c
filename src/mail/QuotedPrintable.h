#pragma once

// The encoder lives with the message model; this name stays for its older includers.
#include "mail/message/QuotedPrintable.h"
