/*
 * install_log.h — InstallLog, the install log of a server root.
 *
 * Every install step appends one line per event to the log file (by default
 * setup/install.log below the server root):
 *     "[<source tag>] <level word> <text>\n"
 * Each line is appended by opening the file, writing and closing it, so that
 * programs the installer runs one after another can share the file. One log
 * is open per process at a time: the first object constructed for a path
 * opens it, and destroying any InstallLog closes it for the whole process.
 * Nothing is ever reported: a log that cannot be opened or appended to just
 * drops its lines. A new log gets mode 0644 whatever the umask, and a
 * symbolic link at its path is followed only when root or this user owns
 * it (any other log counts as one that cannot be opened).
 */
#ifndef OSTRAVELLE_DRIVER_INSTALL_LOG_H
#define OSTRAVELLE_DRIVER_INSTALL_LOG_H

#include "../ostravelle_export.h"

OST_EXPORT_BEGIN

/* File name of the install log inside the server root's setup directory. */
#define INSTALL_LOG "install.log"

extern "C" {
/* Level words passed to InstallLog::logMessage. */
extern const char *const FATAL;   /* "Fatal" */
extern const char *const START;   /* "Start" */
extern const char *const SUCCESS; /* "Success" */
extern const char *const WARN;    /* "Warning" */
extern const char *const INFO;    /* "Info" */
}

class InstallLog {
public:
    /* Opens the log at path for the process unless one is open already or
     * path is null; writes one empty line that separates runs. isValid()
     * tells whether this object opened it. */
    explicit InstallLog(const char *path);
    /* Closes the process's log, whichever object opened it. */
    ~InstallLog();
    InstallLog(const InstallLog &) = delete;
    InstallLog &operator=(const InstallLog &) = delete;

    int isValid() const { return valid; }

    /* Appends an Info line "Log starts <ctime text>". */
    void logTime(const char *source);
    /* Appends "[source] level " followed by the formatted text and "\n". */
    void logMessage(const char *level, const char *source, const char *format, ...)
        __attribute__((format(printf, 4, 5)));

private:
    int valid;
    static char *_logFile;
};

OST_EXPORT_END

#endif
