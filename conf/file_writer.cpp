/*
 * file_writer.cpp — write-beside-and-rename replacement of a file, careful
 * appending, and the opening of directories under the link rules (see
 * internal/file_writer.h).
 *
 * Map of this file:
 *   1. descriptors and small helpers
 *   2. resolving a path: directories one component at a time, a final
 *      link followed only when trusted
 *   3. FileWriter: temporary, content, attributes, fsync, rename
 *   4. replace_file, copy_file, append_file
 *   5. directories and attribute changes
 *
 * The order of the steps that publish a file matters: the owner is given
 * before the mode (fchown may clear set-id bits), the times are set on the
 * descriptor so the rename publishes content, mode, owner and times at
 * once, and the data is synced before the rename so a crash cannot publish
 * an empty file. Every call goes through the table of
 * internal/file_system_calls.h.
 */
#include "conf/internal/file_writer.h"
#include "conf/internal/file_system_calls.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace ost_fs {
namespace {

/* ---- 1. descriptors and helpers ---- */

/* A descriptor closed when it goes out of scope. */
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor() { reset(); }
    int get() const { return fd_; }
    int release()
    {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1)
    {
        if (fd_ >= 0)
            system_calls.close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

/* Links followed while one path is resolved, as the kernel counts them. */
constexpr int kMaxLinks = 40;
/* Content is handed to write() in pieces of this size. */
constexpr size_t kChunk = 64 * 1024;

int error_or(int fallback) { return errno ? errno : fallback; }

/* The text of the link name in dir. 0 or an error number. */
int read_link(int dir, const char *name, std::string *target)
{
    std::string buffer(256, '\0');
    for (;;) {
        ssize_t n = readlinkat(dir, name, &buffer[0], buffer.size());
        if (n < 0)
            return errno;
        if (static_cast<size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<size_t>(n));
            *target = buffer;
            return 0;
        }
        if (buffer.size() > 65536)
            return ENAMETOOLONG;
        buffer.resize(buffer.size() * 2);
    }
}

/* Splits path at its last '/': the directory part ("/" or "." when there
 * is none) and the last component. */
void split(const std::string &path, std::string *dir, std::string *name)
{
    std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos) {
        *dir = ".";
        *name = path;
    } else {
        *dir = slash == 0 ? std::string("/") : path.substr(0, slash);
        *name = path.substr(slash + 1);
    }
}

/* ---- 2. resolving ---- */

/* Opens the directory path names, starting from start for a relative path,
 * one component at a time: a component is opened with O_NOFOLLOW, and a
 * link is followed only when its owner is trusted. */
int walk_directories(int start, const std::string &path, int *links, int *out)
{
    bool absolute = !path.empty() && path[0] == '/';
    Descriptor fd(system_calls.open_at(absolute ? AT_FDCWD : start, absolute ? "/" : ".",
                                       O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (fd.get() < 0)
        return error_or(EIO);
    std::string::size_type at = 0;
    while (at <= path.size()) {
        std::string::size_type end = path.find('/', at);
        if (end == std::string::npos)
            end = path.size();
        std::string part = path.substr(at, end - at);
        at = end + 1;
        if (part.empty() || part == ".")
            continue;
        int next = -1;
        if (part == "..") {
            next = system_calls.open_at(fd.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
            if (next < 0)
                return error_or(EIO);
        } else {
            struct stat st;
            if (system_calls.stat_at(fd.get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                return error_or(EIO);
            if (S_ISLNK(st.st_mode)) {
                if (!link_is_trusted(st.st_uid) || ++*links > kMaxLinks)
                    return ELOOP;
                std::string target;
                if (int rc = read_link(fd.get(), part.c_str(), &target))
                    return rc;
                if (int rc = walk_directories(fd.get(), target, links, &next))
                    return rc;
            } else {
                next = system_calls.open_at(fd.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
                if (next < 0)
                    return error_or(EIO);
            }
        }
        fd.reset(next);
    }
    *out = fd.release();
    return 0;
}

/* Where a file goes: the directory that holds it, its name there, and what
 * is there now. */
struct Place {
    Descriptor dir;
    std::string name;
    bool exists = false;
    bool through_link = false; /* the last component was a link followed */
    struct stat st {};
};

int parent_of(const char *path, int *links, Place *place)
{
    if (!path || !*path)
        return ENOENT;
    std::string dir, name;
    split(path, &dir, &name);
    if (name.empty()) {
        if (std::string(path).find_first_not_of('/') != std::string::npos)
            return EISDIR;
        name = "."; // "/" itself
    }
    int fd = -1;
    if (int rc = walk_directories(AT_FDCWD, dir, links, &fd))
        return rc;
    place->dir.reset(fd);
    place->name = name;
    return 0;
}

/* Finds the file path names: its directory and name after following
 * trusted links, and whether it exists. */
int locate(const char *path, Place *place)
{
    int links = 0;
    if (int rc = parent_of(path, &links, place))
        return rc;
    for (;;) {
        if (place->name == "." || place->name == "..")
            return EISDIR;
        if (system_calls.stat_at(place->dir.get(), place->name.c_str(), &place->st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                return error_or(EIO);
            place->exists = false;
            return 0;
        }
        if (!S_ISLNK(place->st.st_mode)) {
            place->exists = true;
            return 0;
        }
        if (!link_is_trusted(place->st.st_uid) || ++links > kMaxLinks)
            return ELOOP;
        std::string target, dir, name;
        if (int rc = read_link(place->dir.get(), place->name.c_str(), &target))
            return rc;
        split(target, &dir, &name);
        if (name.empty())
            return EISDIR;
        int fd = -1;
        if (int rc = walk_directories(place->dir.get(), dir, &links, &fd))
            return rc;
        place->dir.reset(fd);
        place->name = name;
        place->through_link = true;
    }
}

/* A fresh name for a temporary beside name. */
std::string temporary_name(const std::string &name)
{
    static unsigned long counter;
    unsigned long long bits = 0;
    if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits))
        bits = static_cast<unsigned long long>(time(nullptr)) ^ (static_cast<unsigned long long>(getpid()) << 20);
    bits += ++counter;
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string suffix;
    for (int i = 0; i < 8; ++i) {
        suffix += kLetters[bits % 62];
        bits /= 62;
    }
    // The name stays within NAME_MAX whatever the destination's length.
    return "." + name.substr(0, 200) + ".tmp-" + suffix;
}

} // namespace

bool link_is_trusted(uid_t owner) { return owner == 0 || owner == geteuid(); }

/* ---- 3. FileWriter ---- */

FileWriter::~FileWriter() { discard(); }

int FileWriter::open(const char *path, const WriteOptions &options)
{
    discard();
    error_ = 0;
    options_ = options;
    buffer_.clear();
    Place place;
    int rc = locate(path, &place);
    if (rc == 0 && place.exists && S_ISDIR(place.st.st_mode))
        rc = EISDIR;
    else if (rc == 0 && place.exists && !S_ISREG(place.st.st_mode))
        rc = EINVAL;
    if (rc != 0) {
        error_ = rc;
        return rc;
    }
    exists_ = place.exists;
    old_uid_ = place.st.st_uid;
    old_gid_ = place.st.st_gid;
    old_mode_ = place.st.st_mode & 07777;
    name_ = place.name;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temp = temporary_name(name_);
        int fd = system_calls.open_at(place.dir.get(), temp.c_str(),
                                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            fd_ = fd;
            temp_ = temp;
            dir_ = place.dir.release();
            return 0;
        }
        if (errno != EEXIST)
            break;
    }
    error_ = error_or(EEXIST);
    return error_;
}

int FileWriter::flush()
{
    const char *data = buffer_.data();
    size_t size = buffer_.size();
    while (size > 0 && error_ == 0) {
        ssize_t n = system_calls.write(fd_, data, size < kChunk ? size : kChunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error_ = error_or(EIO);
        } else if (n == 0) {
            error_ = ENOSPC;
        } else {
            data += n;
            size -= static_cast<size_t>(n);
        }
    }
    buffer_.clear();
    return error_;
}

void FileWriter::write(const char *data, size_t size)
{
    if (fd_ < 0 || error_ != 0 || size == 0)
        return;
    buffer_.append(data, size);
    if (buffer_.size() >= kChunk)
        flush();
}

void FileWriter::put(const char *text)
{
    if (text)
        write(text, std::strlen(text));
}

void FileWriter::vprint(const char *format, va_list args)
{
    if (fd_ < 0 || error_ != 0 || !format)
        return;
    va_list again;
    va_copy(again, args);
    char small[512];
    int n = std::vsnprintf(small, sizeof small, format, args);
    if (n < 0) {
        error_ = EINVAL;
    } else if (static_cast<size_t>(n) < sizeof small) {
        write(small, static_cast<size_t>(n));
    } else {
        std::string big(static_cast<size_t>(n) + 1, '\0');
        std::vsnprintf(&big[0], big.size(), format, again);
        write(big.data(), static_cast<size_t>(n));
    }
    va_end(again);
}

void FileWriter::print(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vprint(format, args);
    va_end(args);
}

int FileWriter::commit()
{
    if (fd_ < 0)
        return error_ ? error_ : EBADF;
    int rc = flush();
    if (rc == 0 && options_.give_owner) {
        if (system_calls.fchown(fd_, options_.uid, options_.gid) != 0)
            rc = error_or(EPERM);
    } else if (rc == 0 && exists_) {
        struct stat own;
        if (system_calls.fstat(fd_, &own) != 0)
            rc = error_or(EIO);
        else if ((own.st_uid != old_uid_ || own.st_gid != old_gid_) &&
                 system_calls.fchown(fd_, old_uid_, old_gid_) != 0)
            rc = error_or(EPERM);
    }
    if (rc == 0) {
        mode_t mode = exists_ && !options_.force_mode ? old_mode_ : (options_.mode & 07777);
        if (system_calls.fchmod(fd_, mode) != 0)
            rc = error_or(EIO);
    }
    if (rc == 0 && options_.set_times) {
        struct timespec times[2];
        times[0].tv_sec = static_cast<time_t>(options_.time);
        times[0].tv_nsec = 0;
        times[1] = times[0];
        if (system_calls.futimens(fd_, times) != 0)
            rc = error_or(EIO);
    }
    if (rc == 0 && system_calls.fsync(fd_) != 0)
        rc = error_or(EIO);
    // Some file systems report a lost write only when the file is closed.
    if (system_calls.close(fd_) != 0 && rc == 0)
        rc = error_or(EIO);
    fd_ = -1;
    if (rc == 0 && system_calls.rename_at(dir_, temp_.c_str(), dir_, name_.c_str()) != 0)
        rc = error_or(EIO);
    if (rc == 0) {
        temp_.clear();
        // The new name must survive a power cut as well as the content. A
        // file system that cannot sync a directory (EINVAL) has nothing to
        // flush.
        if (system_calls.fsync(dir_) != 0 && errno != EINVAL)
            rc = error_or(EIO);
    }
    error_ = rc;
    discard();
    return rc;
}

void FileWriter::discard()
{
    if (fd_ >= 0) {
        system_calls.close(fd_);
        fd_ = -1;
    }
    if (dir_ >= 0) {
        if (!temp_.empty())
            system_calls.unlink_at(dir_, temp_.c_str(), 0);
        system_calls.close(dir_);
        dir_ = -1;
    }
    temp_.clear();
    buffer_.clear();
}

/* ---- 4. whole files ---- */

int replace_file(const char *path, const std::string &content, const WriteOptions &options)
{
    FileWriter writer;
    if (int rc = writer.open(path, options))
        return rc;
    writer.put(content);
    return writer.commit();
}

int copy_file(const char *src, const char *dest, const WriteOptions &options, bool exact_size, CopyStep *step)
{
    CopyStep ignored;
    if (!step)
        step = &ignored;
    *step = CopyStep::open_source;
    if (!src || !dest)
        return EFAULT;
    Descriptor in(system_calls.open_at(AT_FDCWD, src, O_RDONLY | O_CLOEXEC, 0));
    if (in.get() < 0)
        return error_or(EIO);
    struct stat sst;
    if (system_calls.fstat(in.get(), &sst) != 0) {
        *step = CopyStep::read_source;
        return error_or(EIO);
    }
    if (!S_ISREG(sst.st_mode))
        return S_ISDIR(sst.st_mode) ? EISDIR : EINVAL;

    *step = CopyStep::open_dest;
    Place place;
    if (int rc = locate(dest, &place))
        return rc;
    if (place.exists && place.st.st_dev == sst.st_dev && place.st.st_ino == sst.st_ino) {
        // Copying a file onto itself: the content is already there; the
        // times asked for are still given.
        *step = CopyStep::none;
        if (!options.set_times)
            return 0;
        struct timespec times[2];
        times[0].tv_sec = static_cast<time_t>(options.time);
        times[0].tv_nsec = 0;
        times[1] = times[0];
        if (system_calls.futimens(in.get(), times) == 0)
            return 0;
        *step = CopyStep::write_dest;
        return error_or(EIO);
    }
    FileWriter writer;
    if (int rc = writer.open(dest, options))
        return rc;
    *step = CopyStep::write_dest;
    off_t left = sst.st_size;
    char buffer[8192];
    while (!exact_size || left > 0) {
        size_t want = sizeof buffer;
        if (exact_size && left < static_cast<off_t>(want))
            want = static_cast<size_t>(left);
        ssize_t got = system_calls.read(in.get(), buffer, want);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            *step = CopyStep::read_source;
            return error_or(EIO);
        }
        if (got == 0)
            break; // end of the source (or it shrank)
        writer.write(buffer, static_cast<size_t>(got));
        if (writer.error())
            break;
        left -= got;
    }
    int rc = writer.commit();
    if (rc == 0)
        *step = CopyStep::none;
    return rc;
}

int append_file(const char *path, const char *data, size_t size, mode_t mode)
{
    Place place;
    if (int rc = locate(path, &place))
        return rc;
    if (place.exists && !S_ISREG(place.st.st_mode))
        return S_ISDIR(place.st.st_mode) ? EISDIR : EINVAL;
    const int flags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC;
    bool created = false;
    int fd = system_calls.open_at(place.dir.get(), place.name.c_str(), flags, 0);
    if (fd < 0 && errno == ENOENT) {
        fd = system_calls.open_at(place.dir.get(), place.name.c_str(), flags | O_CREAT | O_EXCL, kSecretMode);
        created = fd >= 0;
    }
    if (fd < 0)
        return error_or(EIO);
    Descriptor file(fd);
    // A new file gets exactly its mode, whatever the umask.
    if (created && system_calls.fchmod(fd, mode & 07777) != 0)
        return error_or(EIO);
    while (size > 0) {
        ssize_t n = system_calls.write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n == 0 ? ENOSPC : error_or(EIO);
        data += n;
        size -= static_cast<size_t>(n);
    }
    if (system_calls.close(file.release()) != 0)
        return error_or(EIO);
    return 0;
}

/* ---- 5. directories and attributes ---- */

int open_directory(const char *path, int *fd)
{
    if (!path || !*path)
        return ENOENT;
    int links = 0;
    return walk_directories(AT_FDCWD, path, &links, fd);
}

int open_parent(const char *path, int *dir, std::string *name)
{
    int links = 0;
    Place place;
    if (int rc = parent_of(path, &links, &place))
        return rc;
    *name = place.name;
    *dir = place.dir.release();
    return 0;
}

int open_for_attributes(const char *path, int *fd)
{
    Place place;
    if (int rc = locate(path, &place))
        return rc;
    if (!place.exists)
        return ENOENT;
    int opened = system_calls.open_at(place.dir.get(), place.name.c_str(),
                                      O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (opened < 0)
        return error_or(EIO);
    *fd = opened;
    return 0;
}

int change_mode(const char *path, mode_t mode)
{
    int fd = -1;
    if (int rc = open_for_attributes(path, &fd))
        return rc;
    Descriptor file(fd);
    return system_calls.fchmod(fd, mode & 07777) != 0 ? error_or(EIO) : 0;
}

int make_directory(const char *path, mode_t mode, bool set_mode_if_exists)
{
    Place place;
    if (int rc = locate(path, &place)) {
        // A dangling link is in the way of a new directory, as mkdir sees it.
        Place parent;
        int links = 0;
        struct stat st;
        if (rc == ENOENT && parent_of(path, &links, &parent) == 0 &&
            system_calls.stat_at(parent.dir.get(), parent.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(st.st_mode))
            return EEXIST;
        return rc;
    }
    if (!place.exists && place.through_link)
        return EEXIST;
    bool created = false;
    if (!place.exists) {
        if (system_calls.mkdir_at(place.dir.get(), place.name.c_str(), 0700) != 0)
            return error_or(EIO);
        created = true;
    }
    if (!created && !set_mode_if_exists)
        return 0;
    Descriptor fd(system_calls.open_at(place.dir.get(), place.name.c_str(),
                                       O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0));
    if (fd.get() < 0)
        return error_or(EIO);
    if (system_calls.fchmod(fd.get(), mode & 07777) != 0)
        return error_or(EIO);
    return 0;
}

} // namespace ost_fs
