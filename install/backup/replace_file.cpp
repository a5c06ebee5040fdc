/*
 * replace_file.cpp — write-beside-and-rename replacement of one file, used
 * for every file the backup tree writes. See internal/replace_file.h.
 *
 * The order of the steps matters: ownership is given before the mode
 * (chown may clear set-id bits), times are set on the descriptor so the
 * rename publishes content, mode, owner and times at once, and the data is
 * synced before the rename so a crash cannot publish an empty file.
 */
#include "install/backup/internal/replace_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostbackup {
namespace {

/* Where the new content goes: the resolved destination, whether it exists,
 * and what it is now. */
struct Target {
    std::string path;
    bool exists = false;
    struct stat st {};
};

int resolve_target(const char *dest, Target &target) {
    struct stat lst;
    if (lstat(dest, &lst) != 0) {
        if (errno != ENOENT)
            return errno;
        target.path = dest;
        target.exists = false;
        return 0;
    }
    if (S_ISLNK(lst.st_mode)) {
        char *resolved = realpath(dest, nullptr);
        if (!resolved)
            return errno;
        target.path = resolved;
        free(resolved);
        if (stat(target.path.c_str(), &target.st) != 0)
            return errno;
    } else {
        target.path = dest;
        target.st = lst;
    }
    target.exists = true;
    if (S_ISDIR(target.st.st_mode))
        return EISDIR;
    if (!S_ISREG(target.st.st_mode))
        return EINVAL;
    return 0;
}

/* Opens a new temporary file in the directory of path. */
int open_beside(const std::string &path, std::string &temp, int &fd) {
    std::string::size_type slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    if (dir.empty())
        dir = "/";
    temp = dir + (dir.back() == '/' ? "" : "/") + ".bktmpXXXXXX";
    fd = mkstemp(&temp[0]);
    return fd < 0 ? errno : 0;
}

int write_all(int fd, const char *data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return ENOSPC;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

int creation_mode(const ReplaceOptions &options) {
    if (options.creation_mode_given)
        return static_cast<int>(options.creation_mode & 07777);
    mode_t mask = umask(0);
    umask(mask);
    return static_cast<int>(0666 & ~mask);
}

/* Sets the access and modification times the options ask for on fd.
 * 0 or a system error number. */
int give_times(int fd, const ReplaceOptions &options) {
    if (!options.set_times)
        return 0;
    struct timespec times[2];
    times[0].tv_sec = static_cast<time_t>(options.time);
    times[0].tv_nsec = 0;
    times[1] = times[0];
    return futimens(fd, times) != 0 ? errno : 0;
}

/* Gives the temporary file its final attributes, syncs, closes and renames
 * it into place. Closes fd in every case. */
int publish(int fd, const std::string &temp, const Target &target, const ReplaceOptions &options) {
    int rc = 0;
    if (target.exists) {
        struct stat own;
        if (fstat(fd, &own) != 0)
            rc = errno;
        else if ((own.st_uid != target.st.st_uid || own.st_gid != target.st.st_gid) &&
                 fchown(fd, target.st.st_uid, target.st.st_gid) != 0)
            rc = errno;
        if (rc == 0 && fchmod(fd, target.st.st_mode & 07777) != 0)
            rc = errno;
    } else if (fchmod(fd, static_cast<mode_t>(creation_mode(options))) != 0) {
        rc = errno;
    }
    if (rc == 0)
        rc = give_times(fd, options);
    if (rc == 0 && fsync(fd) != 0)
        rc = errno;
    if (close(fd) != 0 && rc == 0)
        rc = errno;
    if (rc == 0 && rename(temp.c_str(), target.path.c_str()) != 0)
        rc = errno;
    if (rc != 0)
        unlink(temp.c_str());
    return rc;
}

} // namespace

int replace_with_copy(const char *src, const char *dest, const ReplaceOptions &options) {
    int in = open(src, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errno;
    struct stat sst;
    if (fstat(in, &sst) != 0) {
        int rc = errno;
        close(in);
        return rc;
    }
    if (!S_ISREG(sst.st_mode)) {
        close(in);
        return S_ISDIR(sst.st_mode) ? EISDIR : EINVAL;
    }
    Target target;
    int rc = resolve_target(dest, target);
    if (rc == 0 && target.exists && target.st.st_dev == sst.st_dev && target.st.st_ino == sst.st_ino) {
        // Copying a file onto itself: the content is already there, but the
        // times asked for are still given (a commit whose live path is the
        // working file itself records its modification time all the same).
        rc = give_times(in, options);
        close(in);
        return rc;
    }
    std::string temp;
    int out = -1;
    if (rc == 0)
        rc = open_beside(target.path, temp, out);
    if (rc != 0) {
        close(in);
        return rc;
    }
    char buffer[8192];
    for (;;) {
        ssize_t n = read(in, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            rc = errno;
            break;
        }
        if (n == 0)
            break;
        rc = write_all(out, buffer, static_cast<size_t>(n));
        if (rc != 0)
            break;
    }
    close(in);
    if (rc != 0) {
        close(out);
        unlink(temp.c_str());
        return rc;
    }
    return publish(out, temp, target, options);
}

int replace_with_text(const std::string &text, const char *dest, const ReplaceOptions &options) {
    Target target;
    int rc = resolve_target(dest, target);
    std::string temp;
    int out = -1;
    if (rc == 0)
        rc = open_beside(target.path, temp, out);
    if (rc != 0)
        return rc;
    rc = write_all(out, text.data(), text.size());
    if (rc != 0) {
        close(out);
        unlink(temp.c_str());
        return rc;
    }
    return publish(out, temp, target, options);
}

} // namespace ostbackup
