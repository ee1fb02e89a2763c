#pragma once

// A program of the window subsystem (Windows) starts without a console: started from one, it
// attaches to it, so that the modes that print (--once, --report, --help) print there. Standard
// streams already redirected to a file or a pipe are kept. Nothing to do on POSIX.
void AttachParentConsole();

// Standard output takes bytes as they are: a page written there is the page (Windows would
// otherwise turn each line end into CR LF). Nothing to do on POSIX.
void WriteStandardOutputAsIs();
