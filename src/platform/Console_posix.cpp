#include "platform/Console.h"

// A POSIX program always has the standard streams its parent gave it.
void AttachParentConsole() {}

void WriteStandardOutputAsIs() {}
