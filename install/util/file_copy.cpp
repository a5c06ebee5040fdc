/*
 * file_copy.cpp — copying one product file into a server instance.
 *
 * copy_file and httpconf_copy share one copy routine and differ only in
 * how they report: a status, or a message naming the file and the reason.
 * Both set the process's file-creation mask to 022 and leave it so; later
 * files of the same install run rely on it.
 */
#include "install/util/install_helpers.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "install/util/internal/helper_messages.h"

using namespace ost_util_msg;

namespace {

enum CopyOutcome { kCopied, kNotRegular, kOpenSourceFailed, kOpenDestFailed, kReadFailed, kWriteFailed };

// Writes all of buf, continuing after a partial write; false with errno set
// when the file takes no more.
bool write_all(int fd, const char *buf, size_t len) {
    while (len > 0) {
        ssize_t n = write(fd, buf, len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        buf += n;
        len -= (size_t)n;
    }
    return true;
}

// Copies the bytes the source holds when it is examined, in chunks of at
// most 4096. A source that shrinks meanwhile ends the copy with what it
// still had. error receives errno of a failure.
CopyOutcome copy_regular_file(const char *src, const char *dst, mode_t mode, int &error) {
    umask(022);
    int in = open(src, O_RDONLY);
    if (in < 0) {
        error = errno;
        return kOpenSourceFailed;
    }
    struct stat st;
    if (fstat(in, &st) != 0) {
        error = errno;
        close(in);
        return kReadFailed;
    }
    if (!S_ISREG(st.st_mode)) {
        close(in);
        return kNotRegular;
    }
    int out = open(dst, O_RDWR | O_CREAT | O_TRUNC, mode);
    if (out < 0) {
        error = errno;
        close(in);
        return kOpenDestFailed;
    }
    CopyOutcome outcome = kCopied;
    off_t left = st.st_size;
    char buf[4096];
    while (left > 0) {
        size_t want = left < (off_t)sizeof buf ? (size_t)left : sizeof buf;
        ssize_t got = read(in, buf, want);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = errno;
            outcome = kReadFailed;
            break;
        }
        if (got == 0) break;  // the source shrank
        if (!write_all(out, buf, (size_t)got)) {
            error = errno;
            outcome = kWriteFailed;
            break;
        }
        left -= got;
    }
    close(in);
    // Some file systems report a failed write only when the file is closed.
    if (close(out) != 0 && outcome == kCopied) {
        error = errno;
        outcome = kWriteFailed;
    }
    return outcome;
}

}  // namespace

extern "C" int copy_file(const char *src, const char *dst, mode_t mode) {
    int error = 0;
    CopyOutcome outcome = copy_regular_file(src, dst, mode, error);
    return outcome == kCopied || outcome == kNotRegular ? 0 : -1;
}

extern "C" const char *httpconf_copy(const char *src, const char *dst, mode_t mode) {
    int error = 0;
    switch (copy_regular_file(src, dst, mode, error)) {
    case kCopied:
        return nullptr;
    case kNotRegular:
        return formatError(kCopyNotRegular, src);
    case kOpenSourceFailed:
        return formatError(kCopyOpenSource, src, strerror(error));
    case kOpenDestFailed:
        return formatError(kCopyOpenDest, dst, strerror(error));
    case kReadFailed:
        return formatError(kCopyRead, src, strerror(error));
    case kWriteFailed:
        return formatError(kCopyWrite, dst, src, strerror(error));
    }
    return nullptr;
}

extern "C" int copy_group_files_using_mode(const char *, const char *, const char *, mode_t) { return 0; }

extern "C" int copy_group_files(const char *a, const char *b, const char *c) {
    copy_group_files_using_mode(a, b, c, 0644);
    return 0;
}

extern "C" int copy_group_bins(const char *a, const char *b, const char *c, int) {
    copy_group_files_using_mode(a, b, c, 0755);
    return 0;
}
