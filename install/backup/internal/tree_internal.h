/*
 * tree_internal.h — pieces shared by the loading/saving half of the backup
 * tree (backup_tree.cpp) and its operations (backup_ops.cpp). Not part of
 * the exported API.
 *
 * The tree's strings and arrays are C allocations (the records are public C
 * structures freed by instADM_bk_done); std::string is used only while a
 * path or a line is being composed. Every exported function catches
 * std::bad_alloc at its boundary and answers ENOMEM (or null).
 */
#ifndef OSTRAVELLE_INSTALL_BACKUP_INTERNAL_TREE_INTERNAL_H
#define OSTRAVELLE_INSTALL_BACKUP_INTERNAL_TREE_INTERNAL_H

#include "install/backup/backup_tree.h"

#include <string>

namespace ost_backup {

/* path itself when it begins with '/', else "<root>/<path>". */
std::string full_path_of(const char *root, const char *path);

/* "<backup dir>/<name>.<version>": the numbered copy of a file. */
std::string copy_path_of(const ADM_bkTree *tree, const char *name, int version);

/* A comment as the tag line stores it: "\n" for none, otherwise the text
 * with a line end at its end and none inside (an inner one would start a
 * bogus tag line when the file is read back). Null when memory runs out. */
char *tag_comment(const char *comment);

/* Appends a tag at time t referring to the current version of every file
 * (with_refs) or to none yet. 0 or ENOMEM. Does not change the state. */
int append_tag(ADM_bkTree *tree, long t, const char *comment, bool with_refs = true);

/* Appends a file entry with copies of the first name_len bytes of name,
 * path_len of path and live_len of live (null for no live path; an empty
 * one or a lone line end is none, and a missing final line end is added).
 * The full path is derived from the path. 0 or ENOMEM; nothing is appended
 * on failure. Does not change the state. */
int append_file(ADM_bkTree *tree, const char *name, size_t name_len, const char *path, size_t path_len,
                int version, long mtime, const char *live, size_t live_len);

/* Frees what one tag owns. */
void free_tag(ADM_bkTag *tag);

} // namespace ost_backup

#endif
