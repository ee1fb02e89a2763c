#pragma once

#include <QtGlobal>

// A connected socket's descriptor handed from one Qt socket to another (the plain connection
// going on under TLS): the first closes its own, the second takes a duplicate.

// A duplicate of |descriptor| that child processes do not inherit, or -1 when none can be made.
qintptr DuplicateSocketDescriptor(qintptr descriptor);

// Closes a descriptor that no socket took.
void CloseSocketDescriptor(qintptr descriptor);
