/*
 * file_system_calls.cpp — the table of file-system calls the writer and the
 * walks go through (see internal/file_system_calls.h). Each entry is a
 * thin wrapper so that the table holds plain functions of one signature
 * whatever the C library makes of the call (variadic open, inline
 * wrappers of a hardened build).
 */
#include "conf/internal/file_system_calls.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace ost_fs {
namespace {

int call_open_at(int dir, const char *path, int flags, mode_t mode) { return ::openat(dir, path, flags, mode); }
ssize_t call_read(int fd, void *buffer, size_t size) { return ::read(fd, buffer, size); }
ssize_t call_write(int fd, const void *data, size_t size) { return ::write(fd, data, size); }
int call_fsync(int fd) { return ::fsync(fd); }
int call_close(int fd) { return ::close(fd); }
int call_rename_at(int from_dir, const char *from, int to_dir, const char *to)
{
    return ::renameat(from_dir, from, to_dir, to);
}
int call_unlink_at(int dir, const char *path, int flags) { return ::unlinkat(dir, path, flags); }
int call_stat_at(int dir, const char *path, struct stat *st, int flags) { return ::fstatat(dir, path, st, flags); }
int call_fstat(int fd, struct stat *st) { return ::fstat(fd, st); }
int call_fchown(int fd, uid_t uid, gid_t gid) { return ::fchown(fd, uid, gid); }
int call_chown_at(int dir, const char *path, uid_t uid, gid_t gid, int flags)
{
    return ::fchownat(dir, path, uid, gid, flags);
}
int call_fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
int call_mkdir_at(int dir, const char *path, mode_t mode) { return ::mkdirat(dir, path, mode); }
int call_futimens(int fd, const struct timespec times[2]) { return ::futimens(fd, times); }

constexpr SystemCalls kReal = {
    call_open_at, call_read,  call_write,    call_fsync,    call_close,  call_rename_at, call_unlink_at,
    call_stat_at, call_fstat, call_fchown,   call_chown_at, call_fchmod, call_mkdir_at,  call_futimens,
};

} // namespace

SystemCalls system_calls = kReal;

const SystemCalls &real_system_calls() { return kReal; }

} // namespace ost_fs
