/*
 * messages.cpp — the message buffer and the two standard-error writers of
 * the install library.
 *
 * formatError keeps one static buffer for the whole process: install
 * operations return its address as their result and callers pass it up
 * without copying, so it lives until the next message is formatted.
 */
#include "install/util/install_helpers.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {
char message_buffer[FORMAT_ERROR_BUFSIZE];
// A caller may wrap the previous message in a new one
// (formatError("%s (again)", message)): the text is formatted here first,
// so the buffer is never both source and destination of one vsnprintf.
char scratch_buffer[FORMAT_ERROR_BUFSIZE];
}  // namespace

extern "C" char *formatError(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    // vsnprintf cuts a longer message at the buffer's end and terminates it.
    int n = vsnprintf(scratch_buffer, sizeof scratch_buffer, fmt, ap);
    va_end(ap);
    if (n < 0) scratch_buffer[0] = '\0';
    memcpy(message_buffer, scratch_buffer, sizeof message_buffer);
    return message_buffer;
}

extern "C" void printWarning(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vfprintf(stderr, fmt, ap);
    va_end(ap);
}

extern "C" void printError(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vfprintf(stderr, fmt, ap);
    va_end(ap);
}
