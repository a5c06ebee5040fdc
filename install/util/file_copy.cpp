/*
 * file_copy.cpp — copying one product file into a server instance.
 *
 * copy_file and httpconf_copy share one copy routine and differ only in
 * how they report: a status, or a message naming the file and the reason.
 * Both set the process's file-creation mask to 022 and leave it so, as
 * callers have always seen; the copy itself gets its mode explicitly. The
 * destination is written beside itself and renamed into place, so a failed
 * copy leaves it as it was, and a symbolic link at the destination is
 * followed only when root or the process's own user owns it (any other is
 * refused: "Cannot open file %s for writing" with ELOOP's text).
 */
#include "install/util/install_helpers.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "conf/internal/file_writer.h"
#include "install/util/internal/helper_messages.h"

using namespace ost_util_msg;

namespace {

enum CopyOutcome { kCopied, kNotRegular, kOpenSourceFailed, kOpenDestFailed, kReadFailed, kWriteFailed };

// Copies the bytes the source holds when it is examined, in chunks, through
// the library's file writer: the destination is replaced only by the whole
// copy, keeps its mode and owner when it exists and gets mode otherwise. A
// source that shrinks meanwhile ends the copy with what it still had.
// error receives the error number of a failure.
CopyOutcome copy_regular_file(const char *src, const char *dst, mode_t mode, int &error) {
    umask(022);
    // A new copy gets the caller's mode less 022, as a file created under
    // that mask would, and never more whatever mask the caller had.
    ost_fs::CopyStep step = ost_fs::CopyStep::none;
    error = ost_fs::copy_file(src, dst, ost_fs::with_mode(mode & ~(mode_t)022), true, &step);
    if (error == 0) return kCopied;
    switch (step) {
    case ost_fs::CopyStep::open_source:
        return error == EISDIR || error == EINVAL ? kNotRegular : kOpenSourceFailed;
    case ost_fs::CopyStep::read_source:
        return kReadFailed;
    case ost_fs::CopyStep::open_dest:
        return kOpenDestFailed;
    case ost_fs::CopyStep::none:
    case ost_fs::CopyStep::write_dest:
        break;
    }
    return kWriteFailed;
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
