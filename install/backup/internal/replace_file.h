/*
 * replace_file.h — whole-file replacement for the backup tree. Not part of
 * the exported API.
 *
 * Every file the tree writes over (a numbered copy, a working file being
 * restored, a live file being committed, backups.conf itself) goes through
 * these two routines, which hand it to the library's file writer
 * (conf/internal/file_writer.h): the new content is written to a temporary
 * file in the destination's directory, flushed to disk, given the
 * destination's mode and owner (or the mode for a new file), and only then
 * renamed over the destination. A failure at any step removes the
 * temporary file and leaves the destination exactly as it was, so a full
 * disk, a file-size limit or an I/O error never leaves a truncated
 * configuration file.
 *
 * A destination that is a symbolic link owned by root or by the process's
 * own user is followed, so the link stays and its target is replaced; any
 * other link is refused with ELOOP. A destination that exists but is not a
 * regular file is refused (EISDIR for a directory, EINVAL otherwise).
 *
 * Replacing by rename splits a destination that has a second hard link
 * (the other name keeps the old content), and needs write permission on
 * the destination's directory: a committer who owns a live file in a
 * directory it cannot write cannot commit to it.
 */
#ifndef OSTRAVELLE_INSTALL_BACKUP_INTERNAL_REPLACE_FILE_H
#define OSTRAVELLE_INSTALL_BACKUP_INTERNAL_REPLACE_FILE_H

#include <string>
#include <sys/types.h>

namespace ost_backup {

/* How a replacement treats what the destination had. */
struct ReplaceOptions {
    bool creation_mode_given = false; /* false: 0644 */
    mode_t creation_mode = 0;         /* mode of a destination that did not exist */
    bool set_times = false;           /* give the result these times */
    long time = 0;                    /* access and modification time */
};

/* Replaces dest by a copy of src, which must be a regular file.
 * 0 or a system error number. */
int replace_with_copy(const char *src, const char *dest, const ReplaceOptions &options);

/* Replaces dest by the bytes of text. 0 or a system error number. */
int replace_with_text(const std::string &text, const char *dest, const ReplaceOptions &options);

/* Longest path the tree composes (full paths, copy names, commit
 * destinations), terminating zero excluded. */
constexpr size_t kMaxComposedPath = 1023;

} // namespace ost_backup

#endif
