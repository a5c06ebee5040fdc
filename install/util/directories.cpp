/*
 * directories.cpp — creating directories of a server root, and two small
 * tests (does a path exist, is a text all digits).
 */
#include "install/util/install_helpers.h"

#include <errno.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "conf/internal/file_writer.h"
#include "install/util/internal/helper_messages.h"

using namespace ost_util_msg;

namespace {
// The working copy of the path, and httpconf_mkdir_p's own message buffer:
// a prefix of that copy plus the system's error text.
constexpr size_t kPathMax = 1024;
char mkdir_p_message[kPathMax + 256];
}  // namespace

extern "C" int httpconf_mkdir(const char *path, mode_t mode) {
    // The mode is given also to a directory that existed, and past the
    // creation mask, through a descriptor: a link planted where the
    // directory should be is never followed (ELOOP) unless root or this
    // user owns it.
    int rc = path ? ost_fs::make_directory(path, mode, true) : EFAULT;
    if (rc == 0) return 0;
    // A mode that cannot be given to something that exists is not a
    // failure, as it never was; a refused link or a failed creation is.
    if (rc != ELOOP && httpconf_exists(path)) return 0;
    errno = rc;
    return -1;
}

extern "C" const char *httpconf_mkdir_p(const char *path, mode_t mode) {
    char copy[kPathMax];
    if (!path) {
        snprintf(mkdir_p_message, sizeof mkdir_p_message, kMkdirFailed, "(null)", strerror(EFAULT));
        return mkdir_p_message;
    }
    size_t len = strlen(path);
    if (len >= sizeof copy) {
        // Refused rather than cut: a cut path would create the wrong tree.
        snprintf(mkdir_p_message, sizeof mkdir_p_message, kMkdirFailed, "(path too long)", strerror(ENAMETOOLONG));
        return mkdir_p_message;
    }
    memcpy(copy, path, len + 1);
    struct stat st;
    // Each '/' after the first character ends a prefix; the whole path is
    // the last one.
    for (size_t i = 1; i <= len; ++i) {
        if (i < len && copy[i] != '/') continue;
        char saved = copy[i];
        copy[i] = '\0';
        if (stat(copy, &st) != 0 && httpconf_mkdir(copy, mode) != 0) {
            snprintf(mkdir_p_message, sizeof mkdir_p_message, kMkdirFailed, copy, strerror(errno));
            return mkdir_p_message;
        }
        copy[i] = saved;
    }
    return nullptr;
}

extern "C" int httpconf_exists(const char *path) {
    struct stat st;
    return path && stat(path, &st) == 0 ? 1 : 0;
}

extern "C" int httpconf_numbers(const char *s) {
    if (!s) return 0;
    for (; *s; ++s) {
        if (*s < '0' || *s > '9') return 0;
    }
    return 1;
}
