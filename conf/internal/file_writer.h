/*
 * file_writer.h — the one way the install library puts a file on disk.
 * Internal to the library; every writer of every subsystem calls it.
 *
 * A replaced file never passes through a shortened state. The new content
 * goes into a temporary file created exclusively (O_EXCL|O_NOFOLLOW) in the
 * destination's directory; every write, the fsync and the close are
 * checked; the temporary gets the destination's owner and mode (or, for a
 * new file, the mode the caller names, never anything the process's umask
 * makes of it) and is renamed over the destination, all relative to one
 * descriptor of that directory, which is then fsync'ed so the new name
 * survives a power cut. Any failure removes the temporary and leaves the
 * destination exactly as it was.
 *
 * Links. The install library runs as root in trees where other users own
 * directories. A symbolic link met on the way to a file, or as the file
 * itself, is followed only when root or the process's own user owns it
 * (links an administrator made keep working); any other link makes the
 * operation fail with ELOOP, and it is neither followed nor replaced.
 * Directories are opened one component at a time with O_NOFOLLOW, so the
 * rule holds for every component of a path.
 *
 * Renaming has two consequences the callers accept: a destination with a
 * second hard link is split (the other name keeps the old content), and
 * replacing a file needs write permission on its directory, not on the
 * file.
 *
 * Results are 0 or a system error number; nothing throws.
 */
#ifndef OSTRAVELLE_CONF_INTERNAL_FILE_WRITER_H
#define OSTRAVELLE_CONF_INTERNAL_FILE_WRITER_H

#include <cstdarg>
#include <cstddef>
#include <string>
#include <sys/types.h>

#if defined(__GNUC__)
#define OST_FS_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define OST_FS_PRINTF(f, a)
#endif

namespace ost_fs {

/* Modes of new files: data and logs, scripts, secrets. */
constexpr mode_t kDataMode = 0644;
constexpr mode_t kScriptMode = 0755;
constexpr mode_t kSecretMode = 0600;

/* How a written file gets its attributes. */
struct WriteOptions {
    mode_t mode = kDataMode;  /* mode of a file that did not exist */
    bool force_mode = false;  /* give mode to an existing file as well */
    bool give_owner = false;  /* give uid and gid, existing file or not */
    uid_t uid = 0;
    gid_t gid = 0;
    bool set_times = false;   /* give access and modification time */
    long time = 0;
};

inline WriteOptions with_mode(mode_t mode, bool force = false)
{
    WriteOptions options;
    options.mode = mode;
    options.force_mode = force;
    return options;
}

/* A file being written: open() prepares the temporary beside the
 * destination, write() and print() add content, commit() puts it in
 * place. Destroyed uncommitted, it removes the temporary and the
 * destination keeps what it had. */
class FileWriter {
public:
    FileWriter() = default;
    FileWriter(const FileWriter &) = delete;
    FileWriter &operator=(const FileWriter &) = delete;
    ~FileWriter();

    /* 0, or the error number of finding the destination's directory or
     * creating the temporary (ELOOP for a link not to be followed, EISDIR
     * when the destination is a directory, EINVAL when it is some other
     * kind of file). */
    int open(const char *path, const WriteOptions &options = WriteOptions());
    /* Content; after the first failure nothing more is written. */
    void write(const char *data, size_t size);
    void put(const char *text);
    void put(const std::string &text) { write(text.data(), text.size()); }
    void print(const char *format, ...) OST_FS_PRINTF(2, 3);
    void vprint(const char *format, va_list args) OST_FS_PRINTF(2, 0);
    /* 0, or the first error number of the writes, the attributes, fsync,
     * close or rename. The writer is finished either way. */
    int commit();
    /* The first error number so far, 0 when none. */
    int error() const { return error_; }
    bool is_open() const { return fd_ >= 0; }

private:
    int flush();
    void discard();

    int dir_ = -1;
    int fd_ = -1;
    std::string name_;
    std::string temp_;
    bool exists_ = false;
    uid_t old_uid_ = 0;
    gid_t old_gid_ = 0;
    mode_t old_mode_ = 0;
    WriteOptions options_;
    std::string buffer_;
    int error_ = 0;
};

/* Writes content as the whole of path. 0 or an error number. */
int replace_file(const char *path, const std::string &content, const WriteOptions &options = WriteOptions());

/* Where a copy failed. */
enum class CopyStep { none, open_source, read_source, open_dest, write_dest };

/* Replaces dest by a copy of the regular file src: the bytes src holds when
 * it is examined when exact_size (a source that shrinks meanwhile ends the
 * copy with what it still had), else everything up to its end. A source
 * that is dest itself is left as it is (only the times asked for are
 * given). 0 or an error number, with *step saying where (may be null);
 * EISDIR/EINVAL at open_source for a source that is not a regular file. */
int copy_file(const char *src, const char *dest, const WriteOptions &options, bool exact_size, CopyStep *step);

/* Appends data to path (created with mode when missing, never through a
 * link the rules above refuse), checking the write and the close. 0 or an
 * error number. */
int append_file(const char *path, const char *data, size_t size, mode_t mode = kDataMode);

/* Opens the directory path for reading, under the link rules above (a
 * final link included). 0 and *fd set, or an error number. */
int open_directory(const char *path, int *fd);

/* Opens the directory that holds path's last component under the link
 * rules and gives that component (never empty: "." for "/", EISDIR for a
 * path ending in '/'). 0 and *dir set, or an error number. */
int open_parent(const char *path, int *dir, std::string *name);

/* Opens what path names, without opening a device or fifo for real use
 * (O_NONBLOCK) and under the link rules above, so its mode and owner can
 * be changed through the descriptor. 0 and *fd set, or an error number. */
int open_for_attributes(const char *path, int *fd);

/* Gives mode to what path names, through a descriptor opened under the
 * link rules above. 0 or an error number. */
int change_mode(const char *path, mode_t mode);

/* Creates directory path with exactly mode when it is missing, and gives
 * mode to it when it exists (set_mode_if_exists). 0 or an error number. */
int make_directory(const char *path, mode_t mode, bool set_mode_if_exists);

/* True when a link with this owner may be followed. */
bool link_is_trusted(uid_t owner);

} // namespace ost_fs

#endif
