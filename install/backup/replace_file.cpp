/*
 * replace_file.cpp — the backup tree's whole-file replacement, through the
 * library's file writer. See internal/replace_file.h.
 */
#include "install/backup/internal/replace_file.h"

#include "conf/internal/file_writer.h"

namespace ost_backup {
namespace {

// Turns the tree's replacement options into the file writer's own and hands each copy or text to
// it, returning the writer's result unchanged.
ost_fs::WriteOptions write_options(const ReplaceOptions &options)
{
    ost_fs::WriteOptions out;
    // The mask drops file-type bits, so a whole st_mode can be given: 0100640 becomes 0640. Unless
    // creation_mode_given is set, creation_mode is ignored.
    out.mode = options.creation_mode_given ? (options.creation_mode & 07777) : ost_fs::kDataMode;
    out.set_times = options.set_times;
    out.time = options.time;
    return out;
}

} // namespace

int replace_with_copy(const char *src, const char *dest, const ReplaceOptions &options)
{
    return ost_fs::copy_file(src, dest, write_options(options), false, nullptr);
}

int replace_with_text(const std::string &text, const char *dest, const ReplaceOptions &options)
{
    // Destination comes first here, unlike copy_file, which takes the source first.
    return ost_fs::replace_file(dest, text, write_options(options));
}

} // namespace ost_backup
