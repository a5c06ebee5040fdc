/*
 * file_system_calls.h — the file-system calls of the install library's
 * writer and tree walks, reached through one table. Internal to the
 * library.
 *
 * Every call the file writer (internal/file_writer.h) and the ownership
 * walks make on the file system goes through ost_fs::system_calls, so a
 * test can replace an entry and make "the third write" fail with ENOSPC or
 * run a hook just before the fifth fstatat, and so prove what a full disk,
 * a failed rename or a swapped directory leaves behind. The table holds
 * the C library's functions unless a test has replaced one; a test puts
 * back what it replaced (real_system_calls()).
 *
 * The install library is single-threaded; the table is not guarded.
 */
#ifndef OSTRAVELLE_CONF_INTERNAL_FILE_SYSTEM_CALLS_H
#define OSTRAVELLE_CONF_INTERNAL_FILE_SYSTEM_CALLS_H

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

namespace ost_fs {

struct SystemCalls {
    int (*open_at)(int dir, const char *path, int flags, mode_t mode);
    ssize_t (*read)(int fd, void *buffer, size_t size);
    ssize_t (*write)(int fd, const void *data, size_t size);
    int (*fsync)(int fd);
    int (*close)(int fd);
    int (*rename_at)(int from_dir, const char *from, int to_dir, const char *to);
    int (*unlink_at)(int dir, const char *path, int flags);
    int (*stat_at)(int dir, const char *path, struct stat *st, int flags);
    int (*fstat)(int fd, struct stat *st);
    int (*fchown)(int fd, uid_t uid, gid_t gid);
    int (*chown_at)(int dir, const char *path, uid_t uid, gid_t gid, int flags);
    int (*fchmod)(int fd, mode_t mode);
    int (*mkdir_at)(int dir, const char *path, mode_t mode);
    int (*futimens)(int fd, const struct timespec times[2]);
};

/* The table every writer and walk calls through. */
extern SystemCalls system_calls;

/* The C library's functions, as the table holds them at start. */
const SystemCalls &real_system_calls();

} // namespace ost_fs

#endif
