/*
 * install_log.cpp — InstallLog: one line per event appended to the install
 * log, opening and closing the file for every line.
 *
 * The log is appended to, never replaced, through the file writer's
 * append: opened without following a link that neither root nor this user
 * owns, created with mode 0644 whatever the umask.
 *
 * The process has at most one open log, named by _logFile. Lines are built
 * in a 1024-byte buffer; a longer line is built in a buffer of its own size
 * instead, so no line is ever cut or written past its buffer.
 */
#include "driver/install_log.h"

#include "conf/internal/file_writer.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

extern "C" {
const char *const FATAL = "Fatal";
const char *const START = "Start";
const char *const SUCCESS = "Success";
const char *const WARN = "Warning";
const char *const INFO = "Info";
}

char *InstallLog::_logFile = nullptr;

namespace {

/* Appends text and a newline to the log file in one write; a line that
 * cannot be written is simply lost, as the log never reports anything. */
void append_line(const char *path, const char *text, size_t len)
{
    char *line = static_cast<char *>(malloc(len + 1));
    if (!line)
        return;
    memcpy(line, text, len);
    line[len] = '\n';
    (void)ost_fs::append_file(path, line, len + 1, ost_fs::kDataMode);
    free(line);
}

} // namespace

InstallLog::InstallLog(const char *path) : valid(0)
{
    if (!path || _logFile)
        return;
    /* One empty line separates the runs that share the file. A log that
     * cannot take it (a full disk, a link planted in its place) counts as
     * one that cannot be opened. */
    if (ost_fs::append_file(path, "\n", 1, ost_fs::kDataMode) != 0)
        return;
    size_t n = strlen(path) + 1;
    _logFile = static_cast<char *>(malloc(n));
    if (!_logFile)
        return;
    memcpy(_logFile, path, n);
    valid = 1;
}

InstallLog::~InstallLog()
{
    free(_logFile);
    _logFile = nullptr;
}

void InstallLog::logTime(const char *source)
{
    time_t now = time(nullptr);
    char stamp[256];
    char *text = ctime(&now);
    if (!text)
        return;
    snprintf(stamp, sizeof stamp, "%s", text);
    size_t n = strlen(stamp);
    if (n > 0)
        stamp[n - 1] = '\0'; /* ctime's trailing newline */
    logMessage(INFO, source, "Log starts %s", stamp);
}

void InstallLog::logMessage(const char *level, const char *source, const char *format, ...)
{
    if (!_logFile || !format)
        return;
    char line[1024];
    int prefix = snprintf(line, sizeof line, "[%s] %s ", source ? source : "(null)",
                          level ? level : "(null)");
    if (prefix < 0)
        return;

    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int text = -1;
    if (static_cast<size_t>(prefix) < sizeof line)
        text = vsnprintf(line + prefix, sizeof line - static_cast<size_t>(prefix), format, args);
    va_end(args);

    if (text >= 0 && static_cast<size_t>(prefix) + static_cast<size_t>(text) < sizeof line) {
        append_line(_logFile, line, static_cast<size_t>(prefix + text));
        va_end(again);
        return;
    }

    /* The line does not fit the buffer: build it in one of its own size. */
    int text_len = vsnprintf(nullptr, 0, format, again);
    va_end(again);
    if (text_len < 0)
        return;
    size_t total = static_cast<size_t>(prefix) + static_cast<size_t>(text_len);
    char *big = static_cast<char *>(malloc(total + 1));
    if (!big)
        return;
    snprintf(big, total + 1, "[%s] %s ", source ? source : "(null)", level ? level : "(null)");
    va_list third;
    va_start(third, format);
    vsnprintf(big + prefix, total + 1 - static_cast<size_t>(prefix), format, third);
    va_end(third);
    append_line(_logFile, big, total);
    free(big);
}
