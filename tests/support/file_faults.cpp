// The counting wrappers behind FileFaults (see file_faults.h).
#include "file_faults.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "conf/internal/file_system_calls.h"

namespace ost_test {
namespace {

// Puts counting wrappers in place of the library's table of system calls, so that a test can make
// a chosen call fail or slip work in before it. Constructing a FileFaults sets this pointer and
// swaps the table. Each wrapper then asks the object's step() for a planned error, and either sets
// errno and returns -1 or forwards to the real table. Opens and closes also keep a map of
// descriptors whose writes must fail, which w_write consults. The destructor restores the real
// table and clears the pointer.
FileFaults *active = nullptr;

// Fails the call with the planned error, or makes it through the real table.
#define OST_FAULT_POINT(kind)                                   \
    if (int planned = active ? active->step(FsCall::kind) : 0) { \
        errno = planned;                                        \
        return -1;                                              \
    }

// The wrappers must forward through this table and not through ost_fs::system_calls, which holds
// the wrappers themselves while a FileFaults lives and would recurse without end.
const ost_fs::SystemCalls &real() { return ost_fs::real_system_calls(); }

int w_open_at(int dir, const char *path, int flags, mode_t mode) {
    OST_FAULT_POINT(open_at)
    int fd = real().open_at(dir, path, flags, mode);
    // Only a successful open is recorded, since a failed one has no descriptor to mark.
    if (fd >= 0 && active) active->opened(fd, path);
    return fd;
}
ssize_t w_read(int fd, void *buffer, size_t size) {
    OST_FAULT_POINT(read)
    return real().read(fd, buffer, size);
}
ssize_t w_write(int fd, const void *data, size_t size) {
    OST_FAULT_POINT(write)
    if (int full = active ? active->write_error(fd) : 0) {
        errno = full;
        return -1;
    }
    return real().write(fd, data, size);
}
int w_fsync(int fd) {
    OST_FAULT_POINT(fsync)
    return real().fsync(fd);
}
int w_close(int fd) {
    // The mark goes before the descriptor is closed, because the system may give the same number
    // to the next file opened, which would then inherit the write error.
    if (active) active->closed(fd);
    if (int planned = active ? active->step(FsCall::close) : 0) {
        real().close(fd);
        // Set after the real close, which may change errno itself.
        errno = planned;
        return -1;
    }
    return real().close(fd);
}
int w_rename_at(int from_dir, const char *from, int to_dir, const char *to) {
    OST_FAULT_POINT(rename_at)
    return real().rename_at(from_dir, from, to_dir, to);
}
int w_unlink_at(int dir, const char *path, int flags) {
    OST_FAULT_POINT(unlink_at)
    return real().unlink_at(dir, path, flags);
}
int w_stat_at(int dir, const char *path, struct stat *st, int flags) {
    OST_FAULT_POINT(stat_at)
    return real().stat_at(dir, path, st, flags);
}
int w_fstat(int fd, struct stat *st) {
    OST_FAULT_POINT(fstat)
    return real().fstat(fd, st);
}
int w_fchown(int fd, uid_t uid, gid_t gid) {
    OST_FAULT_POINT(fchown)
    return real().fchown(fd, uid, gid);
}
int w_chown_at(int dir, const char *path, uid_t uid, gid_t gid, int flags) {
    OST_FAULT_POINT(chown_at)
    return real().chown_at(dir, path, uid, gid, flags);
}
int w_fchmod(int fd, mode_t mode) {
    OST_FAULT_POINT(fchmod)
    return real().fchmod(fd, mode);
}
int w_mkdir_at(int dir, const char *path, mode_t mode) {
    OST_FAULT_POINT(mkdir_at)
    return real().mkdir_at(dir, path, mode);
}
int w_futimens(int fd, const struct timespec times[2]) {
    OST_FAULT_POINT(futimens)
    return real().futimens(fd, times);
}

#undef OST_FAULT_POINT

}  // namespace

const char *call_name(FsCall call) {
    // Indexed by the value of FsCall, so the order must follow the enum. FsCall::count and values
    // outside the range give "?".
    static const char *const names[] = {"openat", "read",   "write",    "fsync",  "close",
                                        "renameat", "unlinkat", "fstatat", "fstat", "fchown",
                                        "fchownat", "fchmod", "mkdirat", "futimens"};
    int i = static_cast<int>(call);
    return i >= 0 && i < static_cast<int>(FsCall::count) ? names[i] : "?";
}

FileFaults::FileFaults() {
    if (active) abort();  // one at a time
    active = this;
    // The entries are positional. Some wrappers share a signature, w_fsync and w_close for
    // instance, so swapping those two would still compile.
    ost_fs::system_calls = ost_fs::SystemCalls{w_open_at, w_read,   w_write,    w_fsync,  w_close,
                                               w_rename_at, w_unlink_at, w_stat_at, w_fstat, w_fchown,
                                               w_chown_at, w_fchmod, w_mkdir_at, w_futimens};
}

FileFaults::~FileFaults() {
    ost_fs::system_calls = ost_fs::real_system_calls();
    active = nullptr;
}

FileFaults &FileFaults::fail(FsCall call, int nth, int error) {
    // Rules hold absolute call numbers: after 3 writes, fail(FsCall::write, 2, ENOSPC) stores 5,
    // and the fifth write counted since construction fails.
    rules_.push_back({call, counts_[static_cast<int>(call)] + nth, false, error, nullptr});
    return *this;
}

FileFaults &FileFaults::fail_from(FsCall call, int nth, int error) {
    rules_.push_back({call, counts_[static_cast<int>(call)] + nth, true, error, nullptr});
    return *this;
}

FileFaults &FileFaults::before(FsCall call, int nth, std::function<void()> hook) {
    rules_.push_back({call, counts_[static_cast<int>(call)] + nth, false, 0, std::move(hook)});
    return *this;
}

FileFaults &FileFaults::full_disk_for(const std::string &name, int error) {
    // Takes effect at the next matching open; descriptors already open stay unmarked.
    full_.emplace_back(name, error);
    return *this;
}

void FileFaults::opened(int fd, const char *path) {
    std::string base = path;
    std::string::size_type slash = base.rfind('/');
    if (slash != std::string::npos) base = base.substr(slash + 1);
    for (const auto &f : full_) {
        // With "app.conf" in the list, "etc/app.conf" and "etc/.app.conf.tmp-1" both match, but
        // "app.conf.tmp-1" doesn't, as the leading dot is missing. The rfind from position 0 is a
        // prefix test. If a name was added twice, the later error overwrites the earlier one.
        if (base == f.first || base.rfind("." + f.first + ".tmp-", 0) == 0) full_fds_[fd] = f.second;
    }
}

void FileFaults::closed(int fd) { full_fds_.erase(fd); }

int FileFaults::write_error(int fd) const {
    auto it = full_fds_.find(fd);
    return it == full_fds_.end() ? 0 : it->second;
}

FileFaults *FileFaults::current() { return active; }

int FileFaults::calls(FsCall call) const { return counts_[static_cast<int>(call)]; }

int FileFaults::step(FsCall call) {
    // The number is taken before any hook runs, so calls that a hook makes through the table get
    // later numbers and leave this one's unchanged.
    int n = ++counts_[static_cast<int>(call)];
    int error = 0;
    for (Rule &rule : rules_) {
        if (rule.call != call) continue;
        if (rule.hook && rule.nth == n) {
            std::function<void()> hook = rule.hook;
            // A hook doesn't end the search: a failure rule for the same number still applies,
            // whether it was added before or after the hook.
            hook();
        } else if (!rule.hook && (rule.nth == n || (rule.onwards && n >= rule.nth)) && error == 0) {
            // The first matching failure rule with a nonzero error wins, in the order the rules
            // were added.
            error = rule.error;
        }
    }
    return error;
}

}  // namespace ost_test
